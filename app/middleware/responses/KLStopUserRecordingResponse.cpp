/*
 * Builds the address that stops a recording and turns the answer into true or false. The device
 * uid goes into the query, as this class defines no form fields.
 */
#include "middleware/responses/KLStopUserRecordingResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/rest/KLRequestURL.h"

namespace lumidor {

using platform::base::Any;

std::string KLStopUserRecordingResponse::requestUrl() const {
  return KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().STOP_RECORDING_URL(),
                                             "{recordingId}", Any(recordingId_)) +
         "?device_uid=" + KLRequestURL::queryValue(deviceUid());
}

Any KLStopUserRecordingResponse::processResponse(const Any& response) {
  // Null skips the base class's check and ends in the failure below.
  if (!response.isNull()) {
    didReceiveResponse(response);
    if (lastResponsePassed()) return Any(true);
  }
  KLLog(3, "Failed to process stopUserRecording response!");
  return Any(false);
}

}  // namespace lumidor
