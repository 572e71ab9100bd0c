#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Date.h"

namespace platform::foundation {
class DateFormatter;
}

namespace lumidor {

// Shared helpers for dates, times and texts.
class Util {
 public:
  static Util& sharedUtil();

  // Formats with an explicit pattern, in UTC or in the device's zone.
  std::string stringFromDate(platform::base::Date date, bool utc, const std::string& format);

 private:
  Util();
  // One formatter shared by every thread (the logger formats its stamps
  // here too), so each use holds the lock from setting to formatting.
  std::mutex formatterMutex_;
  std::shared_ptr<platform::foundation::DateFormatter> dateFormatter_;
};

}  // namespace lumidor
