/*
 * Builds the URL for the reminder on one programme and reports whether its deletion was accepted.
 */
#include "middleware/responses/KLDeleteUserReminderResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLDeleteUserReminderResponse::requestUrl() const {
  return KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().REMINDERS_PROGRAM_URL(),
                                             "{programId}", programId_);
}

std::optional<KLOAuthParameters> KLDeleteUserReminderResponse::requestParameters() const {
  return KLOAuthParameters{{"device_uid", deviceUid()}};
}

bool KLDeleteUserReminderResponse::processResponse(const Any& response, platform::base::ErrorPtr* error) {
  // Null skips the common check and goes straight to the failure path, so the error handed over
  // below is whatever the request already held, not one made from this answer.
  if (!response.isNull()) {
    didReceiveResponse(response);
    if (lastResponsePassed()) return true;
  }
  KLLog(3, "Failed to process deleteUserReminder response!");
  platform::base::setError(error, this->error());
  return false;
}

}  // namespace lumidor
