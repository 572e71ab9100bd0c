/*
 * Builds the reminder request for one programme and turns its answer into true or false. Only a
 * non-null answer that passes the base class's check gives true.
 */
#include "middleware/responses/KLSetUserReminderResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLSetUserReminderResponse::requestUrl() const {
  return KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().REMINDERS_PROGRAM_URL(),
                                             "{programId}", programId_);
}

std::optional<KLOAuthParameters> KLSetUserReminderResponse::requestParameters() const {
  return KLOAuthParameters{
      {"device_uid", deviceUid()}, {"reminder_offset", offset_.stringValue()}, {"reminder_type", "normal"}};
}

Any KLSetUserReminderResponse::processResponse(const Any& response) {
  // Null never reaches didReceiveResponse, so lastResponsePassed() is not consulted for it and
  // control drops to the log line.
  if (!response.isNull()) {
    didReceiveResponse(response);
    if (lastResponsePassed()) return Any(true);
  }
  KLLog(3, "Failed to process setUserReminder response!");
  return Any(false);
}

}  // namespace lumidor
