// The programme guide by channel and day, and the profile's reminders.
#pragma once
#include <memory>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLUserReminder;

class KLEpgManager {
 public:
  static KLEpgManager& sharedInstance();

  // ---- Reminders (defined in KLEpgManager+Reminders.cpp) ----
  // The profile's reminders live in the memory cache under
  // "<region>-<user id>" and USER_REMINDERS: programme id (as text) →
  // Any::object<KLUserReminder>.

  // The reminders that have not expired, by start date ascending.
  static std::vector<std::shared_ptr<KLUserReminder>> getReminders(platform::base::ErrorPtr* error);
  // The reminder of the programme from the reminders map (expired or not),
  // or nullptr.
  static std::shared_ptr<KLUserReminder> getReminderByProgramId(const platform::base::Any& programId);
  // The reminders map: the fresh cached one; else the middleware's (status
  // 200, then cached); else, on 408, 500 or 503, an expired cached one with
  // its life extended by half; else empty, logged, with error 10000.
  static platform::base::Dictionary p_getReminders(platform::base::ErrorPtr* error);
  // Drops the cached map of the region and user of this moment, so the next
  // read fetches.
  void invalidateReminders();

 private:
  KLEpgManager();
};

}  // namespace lumidor
