#include "core/Util.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"

namespace lumidor {

namespace fn = platform::foundation;

Util& Util::sharedUtil() {
  static Util* instance = new Util();
  return *instance;
}

Util::Util() : dateFormatter_(std::make_shared<fn::DateFormatter>()) {}

std::string Util::stringFromDate(platform::base::Date date, bool utc, const std::string& format) {
  static const fn::TimeZone kUTC = fn::TimeZone::utc();
  std::lock_guard lock(formatterMutex_);
  dateFormatter_->setTimeZone(utc ? kUTC : fn::TimeZone::local());
  dateFormatter_->setDateFormat(format);
  return dateFormatter_->stringFromDate(date);
}

}  // namespace lumidor
