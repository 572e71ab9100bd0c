/*
 * Fetches the reminders and turns the JSON array into a map keyed by programme id, so that a
 * caller can find the reminder of a programme directly. Unlike an answer with a "list" field, the
 * array is the top level of the response itself.
 */
#include "middleware/responses/KLUserRemindersResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/records/KLUserReminder.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLUserRemindersResponse::requestUrl() const {
  return KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().REMINDERS_URL());
}

Any KLUserRemindersResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  const platform::base::Array* elements = response.getArray();
  if (!lastResponsePassed() || !elements) {
    KLLog(3, "Failed to process user reminders response!");
    return Any();
  }
  platform::base::Dictionary reminders;
  for (const Any& element : *elements) {
    platform::base::ErrorPtr error;
    auto reminder = KLUserReminder::initWithDictionary(element, &error);
    if (!reminder) {
      KLUserRequestsSupport::logMappingFailure("KLUserReminder", error);
      continue;
    }
    // The id is taken out before the reminder is moved into the map below. Reading it inside that
    // call would depend on the order in which the arguments are evaluated.
    const Any programId = reminder->programId();
    if (programId.isNull()) {
      KLLog(3, "Skipped a reminder without a program id: %@", reminder->title().value_or(""));
      continue;
    }
    reminders.set(programId.stringValue(), Any::object(std::move(reminder)));
  }
  return Any(std::move(reminders));
}

}  // namespace lumidor
