/*
 * Builds the URL for one recording of the user, and turns the common check's verdict into a bool
 * with an error for the caller.
 */
#include "middleware/responses/KLDeleteUserRecordingResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLDeleteUserRecordingResponse::requestUrl() const {
  return KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().DELETE_RECORDING_URL(),
                                             "{recordingId}", Any(recordingId_));
}

std::optional<KLOAuthParameters> KLDeleteUserRecordingResponse::requestParameters() const {
  return KLOAuthParameters{{"device_uid", deviceUid()}};
}

bool KLDeleteUserRecordingResponse::processResponse(const Any& response, platform::base::ErrorPtr* error) {
  // The check has to run before lastResponsePassed() is read. Null is passed to it as well, not
  // sorted out beforehand.
  didReceiveResponse(response);
  if (lastResponsePassed()) return true;
  KLLog(3, "Failed to process deleteUserRecording response!");
  // The parameter hides the method of the same name, hence this->.
  platform::base::setError(error, this->error());
  return false;
}

}  // namespace lumidor
