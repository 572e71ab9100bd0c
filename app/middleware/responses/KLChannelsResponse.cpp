/*
 * Requests the region's channels page by page and holds the map gathered from them. processPage()
 * returns just the channels of one answer; joining pages, storing the result with setChannels()
 * and choosing the next page with setPageNumber() are separate steps for the caller. The page
 * number and the gathered map share one mutex.
 */
#include "middleware/responses/KLChannelsResponse.h"

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLChannelRequestsSupport.h"
#include "middleware/rest/KLRequestURL.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;

std::string KLChannelsResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(KLConfigurationManager::sharedInstance().CHANNELS_LIST_URL(),
                                       {{"{regionId}", KLUserRequestsSupport::region()}});
  // The cast matches %li, and the language is encoded before it is placed in the query. Page 2
  // gives "?channel_type=all&page=2&language=" followed by the language.
  return url + platform::base::format("?channel_type=all&page=%li&language=%@", static_cast<long>(pageNumber()),
                                      KLRequestURL::queryValue(KLUserRequestsSupport::currentLanguage()));
}

std::optional<KLChannelInfoMap> KLChannelsResponse::processPage(const Any& response, bool* fetchNextPage) {
  return KLChannelRequestsSupport::parseListPage<KLChannelInfo>(
      *this, response, fetchNextPage, "KLChannelInfo",
      [](const KLChannelInfo& channel) -> std::optional<std::int64_t> {
        // A channel without an id cannot be keyed; it is dropped.
        const Any id = channel.id();
        if (id.isNull()) return std::nullopt;
        return id.intValue();
      },
      "Failed to process channels response!");
}

std::int64_t KLChannelsResponse::pageNumber() const {
  std::lock_guard lock(mutex_);
  return pageNumber_;
}
void KLChannelsResponse::setPageNumber(std::int64_t pageNumber) {
  std::lock_guard lock(mutex_);
  pageNumber_ = pageNumber;
}
// Returns a copy taken under the lock. An empty map differs from nullopt: it means channels were
// set but there were none.
std::optional<KLChannelInfoMap> KLChannelsResponse::channels() const {
  std::lock_guard lock(mutex_);
  return channels_;
}
// Replaces the stored map and does not merge, so pass all pages gathered so far.
void KLChannelsResponse::setChannels(std::optional<KLChannelInfoMap> channels) {
  std::lock_guard lock(mutex_);
  channels_ = std::move(channels);
}

}  // namespace lumidor
