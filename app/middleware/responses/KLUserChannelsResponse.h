#pragma once
#include <cstdint>
#include <mutex>
#include <optional>

#include "middleware/rest/KLServerResponse.h"
#include "middleware/records/KLUserChannelInfo.h"

namespace lumidor {

// The profile's channel settings, page by page:
// GET USER_CHANNELS_LIST_URL?language=L&page=N.
class KLUserChannelsResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // One page, keyed by each record's integer id; as KLChannelsResponse.
  std::optional<KLUserChannelInfoMap> processPage(const Any& response, bool* fetchNextPage);

  // Starts at 1.
  std::uint64_t page() const;
  void increasePageCounter();

 private:
  mutable std::mutex mutex_;
  std::uint64_t page_ = 1;
};

}  // namespace lumidor
