#pragma once
#include <cstdint>
#include <mutex>
#include <optional>

#include "middleware/records/KLChannelInfo.h"
#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The region's channel list, page by page:
// GET CHANNELS_LIST_URL?channel_type=all&page=N&language=L.
class KLChannelsResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // One page: the channels of a valid answer's "list" by id (elements that
  // do not map are logged and skipped); *fetchNextPage set by the answer's
  // "nextPageLink". nullopt, logged, for an invalid answer or one without a
  // usable "list" (the flag is then left alone).
  std::optional<KLChannelInfoMap> processPage(const Any& response, bool* fetchNextPage);

  // The page the next request asks for; starts at 1.
  std::int64_t pageNumber() const;
  void setPageNumber(std::int64_t pageNumber);
  // Every channel gathered over the pages; nullopt until one arrived.
  std::optional<KLChannelInfoMap> channels() const;
  void setChannels(std::optional<KLChannelInfoMap> channels);

 private:
  mutable std::mutex mutex_;
  std::int64_t pageNumber_ = 1;
  std::optional<KLChannelInfoMap> channels_;
};

}  // namespace lumidor
