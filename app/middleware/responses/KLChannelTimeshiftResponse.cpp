/*
 * Requests the time-shift limits of channels one page at a time and maps each page by channel id.
 * requestUrl() reads the current page and size, and the caller moves on with increasePageCounter()
 * before building the next address. Both numbers are guarded by one mutex, which the accessors
 * take themselves.
 */
#include "middleware/responses/KLChannelTimeshiftResponse.h"

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLChannelRequestsSupport.h"
#include "middleware/rest/KLRequestURL.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;

std::string KLChannelTimeshiftResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(
      KLConfigurationManager::sharedInstance().TIMESHIFT_RECORDINGS_URL(),
      {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", KLUserRequestsSupport::activeUserId()}});
  // The casts match %lu, since std::uint64_t is not unsigned long on every platform. With the
  // starting values this gives "?page=1&page_size=100".
  return url + platform::base::format("?page=%lu&page_size=%lu", static_cast<unsigned long>(page()),
                                      static_cast<unsigned long>(pageSize()));
}

std::optional<KLChannelTimeshiftInfoMap> KLChannelTimeshiftResponse::processPage(const Any& response,
                                                                                    bool* fetchNextPage) {
  return KLChannelRequestsSupport::parseListPage<KLChannelTimeshiftInfo>(
      *this, response, fetchNextPage, "KLChannelTimeshiftInfo",
      [](const KLChannelTimeshiftInfo& info) -> std::optional<std::int64_t> {
        // The record's channelId() is the key, so an entry without one yields no key.
        if (info.channelId().isNull()) return std::nullopt;
        return info.channelId().intValue();
      },
      "Failed to process channelTimeshift response!");
}

// The mutex is not recursive, so this must not be called with mutex_ already held.
std::uint64_t KLChannelTimeshiftResponse::page() const {
  std::lock_guard lock(mutex_);
  return page_;
}
void KLChannelTimeshiftResponse::increasePageCounter() {
  std::lock_guard lock(mutex_);
  ++page_;
}
std::uint64_t KLChannelTimeshiftResponse::pageSize() const {
  std::lock_guard lock(mutex_);
  return pageSize_;
}
void KLChannelTimeshiftResponse::setPageSize(std::uint64_t pageSize) {
  std::lock_guard lock(mutex_);
  pageSize_ = pageSize;
}

}  // namespace lumidor
