#pragma once
#include <cstdint>
#include <mutex>
#include <optional>

#include "middleware/records/KLChannelTimeshiftInfo.h"
#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The time-shift limits of the region's channels, page by page:
// GET TIMESHIFT_RECORDINGS_URL?page=N&page_size=S.
class KLChannelTimeshiftResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // One page, keyed by channelId; as KLChannelsResponse.
  std::optional<KLChannelTimeshiftInfoMap> processPage(const Any& response, bool* fetchNextPage);

  // Starts at 1.
  std::uint64_t page() const;
  void increasePageCounter();
  // 100.
  std::uint64_t pageSize() const;
  void setPageSize(std::uint64_t pageSize);

 private:
  mutable std::mutex mutex_;
  std::uint64_t page_ = 1;
  std::uint64_t pageSize_ = 100;
};

}  // namespace lumidor
