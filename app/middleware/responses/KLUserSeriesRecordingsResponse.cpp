/*
 * Fetches series recordings and builds a map with one KLSeriesRecordingsInfo for each pair of
 * series and channel. Episode records are moved out to the memory cache, leaving their ids in the
 * series. The filter, the page and the gathered result are shared state behind one mutex, so the
 * code here reads them through the locking accessors. The filter and the page must be set before
 * requestUrl is called.
 */
#include "middleware/responses/KLUserSeriesRecordingsResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLRecordingInfo.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/records/KLSeriesRecordingsInfo.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;

std::string KLUserSeriesRecordingsResponse::requestUrl() const {
  std::string url = KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().SERIES_RECORDINGS_URL());
  // The accessors are called without holding stateMutex_, because a std::mutex must not be locked
  // again by the thread that holds it.
  const auto uid = seriesUID();
  const Any channel = channelId();
  // One of the two alone is not sent, and the request then covers the whole list.
  if (uid && !channel.isNull()) {
    url += "?series_uid=" + KLRequestURL::queryValue(*uid) + "&channel_id=" + KLRequestURL::queryValue(channel);
  }
  // The separator depends on whether a query has begun: series s1 on channel 7 at page 3 ends in
  // "?series_uid=s1&channel_id=7&page=3", without the filter it is "?page=3".
  if (const auto page = pageNumber(); page >= 2) {
    url += KLRecordingRequestsSupport::querySeparator(url) + "page=" + std::to_string(page);
  }
  return url;
}

Any KLUserSeriesRecordingsResponse::processResponse(const Any& response, bool* fetchNextPage) {
  didReceiveResponse(response);
  const platform::base::Array* list = response["list"].getArray();
  if (!lastResponsePassed() || !list) {
    KLLog(3, "Failed to process userRecording response!");
    return Any();
  }
  platform::base::Dictionary result;
  for (const Any& element : *list) {
    platform::base::ErrorPtr error;
    auto series = KLSeriesRecordingsInfo::initWithDictionary(element, &error);
    if (!series) {
      KLUserRequestsSupport::logMappingFailure("KLSeriesRecordingsInfo", error);
      continue;
    }
    platform::base::Array ids;
    for (const auto& episode : series->episodeRecords()) {
      KLRecordingRequestsSupport::cacheRecording(episode);
      ids.push_back(Any(episode->id().value_or("")));
    }
    series->setEpisodes(std::move(ids));
    // The key is finished before the series is moved into the map. Series s1 on channel 7 is filed
    // under "s1-7", and a later element with the same pair replaces the earlier one.
    const auto uid = series->seriesUid();
    const std::string key = platform::base::format("%@-%@", uid ? Any(*uid) : Any(), series->channelId().stringValue());
    result.set(key, Any::object(std::move(series)));
  }
  if (fetchNextPage) *fetchNextPage = nextPageFlag(response);
  // This is the map of one page. It is not written to series_, which changes only through
  // setSeries.
  return Any(std::move(result));
}

std::int64_t KLUserSeriesRecordingsResponse::pageNumber() const {
  // The getters return copies, made while the lock is held, so a caller can go on using the value
  // while another thread sets a new one.
  std::lock_guard lock(stateMutex_);
  return pageNumber_;
}
void KLUserSeriesRecordingsResponse::setPageNumber(std::int64_t pageNumber) {
  std::lock_guard lock(stateMutex_);
  pageNumber_ = pageNumber;
}
std::optional<std::string> KLUserSeriesRecordingsResponse::seriesUID() const {
  std::lock_guard lock(stateMutex_);
  return seriesUID_;
}
void KLUserSeriesRecordingsResponse::setSeriesUID(std::optional<std::string> seriesUID) {
  std::lock_guard lock(stateMutex_);
  seriesUID_ = std::move(seriesUID);
}
Any KLUserSeriesRecordingsResponse::channelId() const {
  std::lock_guard lock(stateMutex_);
  return channelId_;
}
void KLUserSeriesRecordingsResponse::setChannelId(Any channelId) {
  std::lock_guard lock(stateMutex_);
  channelId_ = std::move(channelId);
}
std::optional<platform::base::Dictionary> KLUserSeriesRecordingsResponse::series() const {
  std::lock_guard lock(stateMutex_);
  return series_;
}
void KLUserSeriesRecordingsResponse::setSeries(std::optional<platform::base::Dictionary> series) {
  std::lock_guard lock(stateMutex_);
  series_ = std::move(series);
}

}  // namespace lumidor
