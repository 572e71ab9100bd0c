/*
 * Fetches recordings, either a page of them or a single one, and hands back just their ids. The
 * records themselves go to the memory cache, so a caller looks them up there by id.
 */
#include "middleware/responses/KLUserRecordingsResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLRecordingInfo.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLUserRecordingsResponse::requestUrl() const {
  std::string url = KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().PROGRAM_RECORDING_URL());
  // A recording id takes precedence over the page number, so the two are not sent together. Page 1
  // goes without a parameter, and page 3 gives "?page=3".
  if (recordingUid_) {
    url += "?recording_id=" + KLRequestURL::queryValue(*recordingUid_);
  } else if (pageNumber_ >= 2) {
    url += "?page=" + std::to_string(pageNumber_);
  }
  return url;
}

Any KLUserRecordingsResponse::processResponse(const Any& response, bool* fetchNextPage) {
  didReceiveResponse(response);
  const platform::base::Array* list = response["list"].getArray();
  if (!lastResponsePassed() || !list) {
    KLLog(3, "Failed to process userRecording response!");
    return Any();
  }
  platform::base::Array ids;
  for (const Any& element : *list) {
    platform::base::ErrorPtr error;
    auto recording = KLRecordingInfo::initWithDictionary(element, &error);
    if (!recording) {
      KLUserRequestsSupport::logMappingFailure("KLRecordingInfo", error);
      continue;
    }
    KLRecordingRequestsSupport::cacheRecording(recording);
    // A record without an id adds an empty text, so the array has one entry for each element that
    // mapped.
    ids.push_back(Any(recording->id().value_or("")));
  }
  if (fetchNextPage) *fetchNextPage = nextPageFlag(response);
  return Any(std::move(ids));
}

}  // namespace lumidor
