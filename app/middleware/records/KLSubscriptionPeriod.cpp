/*
 * Maps a subscription's "from" and "to" into dates and guards them with a mutex. For each key the
 * transformation first cuts milliseconds to whole seconds, then the setter turns the seconds into
 * a Date; the getter goes back to seconds, not milliseconds.
 */
#include "middleware/records/KLSubscriptionPeriod.h"

#include <vector>

#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLStoreRecordSupport.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Date;

namespace {

// 1700000000999 becomes 1700000000. Missing or unreadable input becomes Null, which dateOf turns
// into no date rather than into 1970.
Any seconds(const Any* value) {
  const auto s = KLStoreRecordSupport::secondsFromMilliseconds(value);
  return s ? Any(*s) : Any();
}

// Expects seconds, so the value must have passed through the transformation above.
std::optional<Date> dateOf(const Any& v) {
  if (v.isNull()) return std::nullopt;
  return Date::fromTimeIntervalSince1970(static_cast<double>(v.intValue()));
}

Any anyOf(const std::optional<Date>& d) {
  // The cast drops a fraction of a second that a date given to a setter may carry.
  return d ? Any(static_cast<std::int64_t>(d->timeIntervalSince1970())) : Any();
}

const std::vector<KLJSONField<KLSubscriptionPeriod>>& subscriptionPeriodFields() {
  static const std::vector<KLJSONField<KLSubscriptionPeriod>> table{
      {"from", "from", KLJSONKind::Integer, [](KLSubscriptionPeriod& p, const Any& v) { p.setFrom(dateOf(v)); },
       [](const KLSubscriptionPeriod& p) { return anyOf(p.from()); }, seconds},
      {"to", "to", KLJSONKind::Integer, [](KLSubscriptionPeriod& p, const Any& v) { p.setTo(dateOf(v)); },
       [](const KLSubscriptionPeriod& p) { return anyOf(p.to()); }, seconds},
  };
  return table;
}

}  // namespace

std::shared_ptr<KLSubscriptionPeriod> KLSubscriptionPeriod::initWithDictionary(const Any& dictionary,
                                                                               platform::base::ErrorPtr* error) {
  // The period is filled in place and is dropped when the mapping fails, so a caller does not see
  // a half-filled one.
  auto period = std::make_shared<KLSubscriptionPeriod>();
  if (!KLJSONMapper::map(dictionary, *period, subscriptionPeriodFields(), error)) return nullptr;
  return period;
}

std::optional<Date> KLSubscriptionPeriod::from() const {
  std::lock_guard lock(mutex_);
  return from_;
}
void KLSubscriptionPeriod::setFrom(std::optional<Date> from) {
  std::lock_guard lock(mutex_);
  from_ = from;
}
std::optional<Date> KLSubscriptionPeriod::to() const {
  std::lock_guard lock(mutex_);
  return to_;
}
void KLSubscriptionPeriod::setTo(std::optional<Date> to) {
  std::lock_guard lock(mutex_);
  to_ = to;
}

}  // namespace lumidor
