/*
 * Builds the request that starts a recording and takes the new recording's id from the answer. The
 * recording type chooses the field the content id is sent in, and the base class's verdict and
 * error decide what the caller gets back.
 */
#include "middleware/responses/KLStartUserRecordingResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLRecordingInfo.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLStartUserRecordingResponse::requestUrl() const {
  return KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().PROGRAM_RECORDING_URL());
}

std::optional<KLOAuthParameters> KLStartUserRecordingResponse::requestParameters() const {
  KLOAuthParameters parameters{{"device_uid", deviceUid()}};
  const std::string content = std::to_string(contentId_.intValue());
  // The content id names a programme or a channel depending on the type: 42 goes out as program_id
  // or as channel_id. Another type adds neither field.
  if (recordingType_ == KLRecordingTypeProgram) {
    parameters.push_back({"recording_type", "EPG"});
    parameters.push_back({"program_id", content});
  } else if (recordingType_ == KLRecordingTypeInstant) {
    parameters.push_back({"recording_type", "IN"});
    parameters.push_back({"channel_id", content});
  }
  return parameters;
}

std::optional<std::string> KLStartUserRecordingResponse::processResponse(const Any& response,
                                                                         platform::base::ErrorPtr* error) {
  didReceiveResponse(response);
  if (lastResponsePassed()) {
    const Any& id = response["idRecording"];
    // A passing answer without a usable id falls through to the log line and leaves error
    // untouched.
    if (id.isString() || id.isNumber()) return id.stringValue();
  } else {
    platform::base::setError(error, this->error());
  }
  KLLog(3, "Failed to process startUserRecording response!");
  return std::nullopt;
}

}  // namespace lumidor
