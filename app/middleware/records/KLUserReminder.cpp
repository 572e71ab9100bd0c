/*
 * Holds one programme reminder, built from a middleware dictionary through a field table or from a
 * programme record, and decides when it is out of date. On the dictionary path the mapper walks
 * the table, lets a row's transform convert the raw JSON value and hands the result to the row's
 * setter. The expiry check combines the start date with the activation offset. One mutex guards
 * the fields, and the accessors and the expiry check each take it for themselves.
 */
#include "middleware/records/KLUserReminder.h"

#include <vector>

#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLReminderTypesHelper.h"
#include "platform/base/Clock.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Date;

namespace {

// Numbers and numeric strings are divided by 1000, so 1700000000500 becomes 1700000000.5. A
// missing value gives Null, and a value of another kind passes through unchanged.
Any millisecondsToSeconds(const Any* value) {
  if (!value) return Any();
  if (value->isNumber() || value->isString()) return Any(value->doubleValue() / 1000.0);
  return *value;
}

// A row names the property, the JSON key, the expected kind, the setter, the getter (none here)
// and, where needed, a transform of the raw value.
const std::vector<KLJSONField<KLUserReminder>>& userReminderFields() {
  using Field = KLJSONField<KLUserReminder>;
  // Built on the first call and shared by later ones; the language makes this initialisation
  // thread-safe.
  static const std::vector<Field> table = {
      {"type", "type", KLJSONKind::Integer,
       [](KLUserReminder& r, const Any& v) { r.setType(static_cast<std::uint64_t>(v.intValue())); }, nullptr,
       [](const Any* value) -> Any {
         // A missing value or one that is not a string leaves no word to look up, and the type
         // becomes 0.
         const std::string* word = value ? value->getString() : nullptr;
         return Any(word ? KLReminderTypesHelper::reminderTypeForString(*word) : std::uint64_t{0});
       }},
      {"title", "title", KLJSONKind::Text, [](KLUserReminder& r, const Any& v) { r.setTitle(KLJSONValue::text(v)); },
       nullptr},
      {"channelId", "idChannel", KLJSONKind::Number, [](KLUserReminder& r, const Any& v) { r.setChannelId(v); },
       nullptr},
      {"programId", "idProgram", KLJSONKind::Number, [](KLUserReminder& r, const Any& v) { r.setProgramId(v); },
       nullptr},
      {"activationTime", "activationTime", KLJSONKind::Number,
       [](KLUserReminder& r, const Any& v) { r.setActivationTime(v); }, nullptr},
      {"startDate", "start", KLJSONKind::Real,
       [](KLUserReminder& r, const Any& v) {
         // Null clears the date, and a reminder without a date does not expire. The value is
         // already in seconds here, because the transform below has converted it.
         r.setStartDate(v.isNull() ? std::nullopt : std::optional<Date>(Date::fromTimeIntervalSince1970(v.doubleValue())));
       },
       nullptr, millisecondsToSeconds},
  };
  return table;
}

}  // namespace

std::shared_ptr<KLUserReminder> KLUserReminder::initWithDictionary(const Any& dictionary,
                                                                   platform::base::ErrorPtr* error) {
  auto reminder = std::make_shared<KLUserReminder>();
  // On failure the partly filled reminder is dropped, so the caller gets a whole record or
  // nullptr.
  if (!KLJSONMapper::map(dictionary, *reminder, userReminderFields(), error)) return nullptr;
  return reminder;
}

std::shared_ptr<KLUserReminder> KLUserReminder::initWithData(const std::shared_ptr<KLProgram>& program,
                                                             const Any& andActivationTime) {
  auto reminder = std::make_shared<KLUserReminder>();
  // The members are written without the lock because no other thread can see the new object yet.
  reminder->type_ = KLReminderTypeNormal;
  reminder->activationTime_ = andActivationTime;
  // Without a programme the reminder still has its type and activation time, but no title, ids or
  // start date.
  if (program) {
    reminder->title_ = program->title();
    reminder->channelId_ = program->channelId();
    reminder->programId_ = program->id();
    reminder->startDate_ = program->startDate();
  }
  return reminder;
}

bool KLUserReminder::hasExpired() const {
  // Held over both fields so that they are read as one state. Do not call the public getters from
  // here: they lock the same non-recursive mutex.
  std::lock_guard lock(mutex_);
  if (!startDate_) return false;
  // The stored offset is divided by 3, not by 60: a 300-second offset keeps
  // the reminder for 100 minutes after the start, as the middleware's other
  // clients do.
  const std::int64_t minutes = activationTime_.intValue() / 3;
  // The integer division comes first, so fractions of a minute are lost: an offset of 100 gives 33
  // minutes, that is 1980 seconds after the start.
  const Date end = startDate_->dateByAddingTimeInterval(static_cast<double>(minutes) * 60.0);
  return end < platform::base::Clock::currentDate();
}

// Getters return a copy made under the lock, never a reference into the record. Each setter locks
// separately, so a reader may see a state between two set calls. A type containing a comma would
// split the macro's arguments and needs an alias.
#define KL_REMINDER_ACCESSORS(Type, getter, setter, member) \
  Type KLUserReminder::getter() const {                     \
    std::lock_guard lock(mutex_);                           \
    return member;                                          \
  }                                                         \
  void KLUserReminder::setter(Type value) {                 \
    std::lock_guard lock(mutex_);                           \
    member = std::move(value);                              \
  }

KL_REMINDER_ACCESSORS(std::uint64_t, type, setType, type_)
KL_REMINDER_ACCESSORS(KLUserReminder::Text, title, setTitle, title_)
KL_REMINDER_ACCESSORS(Any, channelId, setChannelId, channelId_)
KL_REMINDER_ACCESSORS(Any, programId, setProgramId, programId_)
KL_REMINDER_ACCESSORS(Any, activationTime, setActivationTime, activationTime_)
KL_REMINDER_ACCESSORS(std::optional<Date>, startDate, setStartDate, startDate_)

#undef KL_REMINDER_ACCESSORS

}  // namespace lumidor
