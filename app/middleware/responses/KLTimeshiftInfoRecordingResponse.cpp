/*
 * Asks for the recordings of one programme and returns them keyed by recording id. Elements that
 * do not map are logged and skipped, so a partly readable list still gives a Dictionary, while a
 * failed check or a missing "list" gives Null.
 */
#include "middleware/responses/KLTimeshiftInfoRecordingResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLRecordingInfo.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLTimeshiftInfoRecordingResponse::requestUrl() const {
  std::string url = KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().PROGRAM_RECORDING_URL());
  // Both ids are needed; if either is Null the URL goes out with no query at all.
  if (!channelId_.isNull() && !programId_.isNull()) {
    url += "?channel_id=" + std::to_string(channelId_.intValue()) + "&program_id=" + std::to_string(programId_.intValue());
  }
  return url;
}

Any KLTimeshiftInfoRecordingResponse::processResponse(const Any& response, bool* fetchNextPage) {
  didReceiveResponse(response);
  const platform::base::Array* list = response["list"].getArray();
  if (!lastResponsePassed() || !list) {
    KLLog(3, "Failed to process userRecording response!");
    return Any();
  }
  platform::base::Dictionary recordings;
  for (const Any& element : *list) {
    platform::base::ErrorPtr error;
    auto recording = KLRecordingInfo::initWithDictionary(element, &error);
    if (!recording) {
      KLUserRequestsSupport::logMappingFailure("KLRecordingInfo", error);
      continue;
    }
    // The id is copied out before the record is moved into the Dictionary on the next line.
    // Records without an id share the key "".
    const std::string id = recording->id().value_or("");
    recordings.set(id, Any::object(std::move(recording)));
  }
  if (fetchNextPage) *fetchNextPage = nextPageFlag(response);
  return Any(std::move(recordings));
}

}  // namespace lumidor
