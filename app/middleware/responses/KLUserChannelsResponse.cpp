/*
 * Requests the active user's channel settings one page at a time. requestUrl() reads the page
 * counter, so increasePageCounter() must run before the URL of the next page is built: the first
 * request has "&page=1", the one after an increase "&page=2". The counter is guarded by a mutex.
 */
#include "middleware/responses/KLUserChannelsResponse.h"

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLChannelRequestsSupport.h"
#include "middleware/rest/KLRequestURL.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;

std::string KLUserChannelsResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(
      KLConfigurationManager::sharedInstance().USER_CHANNELS_LIST_URL(),
      {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", KLUserRequestsSupport::activeUserId()}});
  // The encoded language is passed as an argument, so its percent signs are not read as format
  // specifiers.
  url += platform::base::format("?language=%@", KLRequestURL::queryValue(KLUserRequestsSupport::currentLanguage()));
  return url + platform::base::format("&page=%lu", static_cast<unsigned long>(page()));
}

std::optional<KLUserChannelInfoMap> KLUserChannelsResponse::processPage(const Any& response,
                                                                           bool* fetchNextPage) {
  return KLChannelRequestsSupport::parseListPage<KLUserChannelInfo>(
      *this, response, fetchNextPage, "KLUserChannelInfo",
      [](const KLUserChannelInfo& info) -> std::optional<std::int64_t> { return info.id(); },
      "Failed to process user channels response!");
}

std::uint64_t KLUserChannelsResponse::page() const {
  std::lock_guard lock(mutex_);
  return page_;
}
void KLUserChannelsResponse::increasePageCounter() {
  std::lock_guard lock(mutex_);
  ++page_;
}

}  // namespace lumidor
