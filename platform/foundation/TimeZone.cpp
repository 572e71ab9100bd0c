/*
 * Builds time zones on ICU, by name or by fixed offset, and answers offset questions about them.
 * Named lookups end in make, which rejects ids ICU doesn't know. The current zone is an override
 * set by the app or, without one, the host's zone, detected once. The override is the only state
 * that changes, and a mutex guards it.
 */
#include "platform/foundation/TimeZone.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <unicode/simpletz.h>

#include "platform/base/Clock.h"
#include "platform/foundation/ICUSupport.h"

namespace platform::foundation {

struct TimeZone::Impl {
  std::string name;
  std::unique_ptr<const icu::TimeZone> zone;
};

namespace {

// A local static is built on first use, so it is ready even for calls made during static
// initialisation.
std::mutex& defaultMutex() {
  static std::mutex m;
  return m;
}

std::optional<TimeZone>& defaultOverride() {
  static std::optional<TimeZone> zone;
  return zone;
}

// For an id it doesn't know, ICU returns a zone called Etc/Unknown rather than null, so a null
// check alone would let bad names through.
bool isUnknown(const icu::TimeZone& zone) {
  icu::UnicodeString id;
  return zone.getID(id) == UNICODE_STRING_SIMPLE("Etc/Unknown");
}

}  // namespace

std::optional<TimeZone> TimeZone::make(const std::string& id) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(detail::toUnicode(id)));
  if (!zone || isUnknown(*zone)) return std::nullopt;
  auto impl = std::make_shared<Impl>();
  impl->name = id;
  impl->zone = std::move(zone);
  return TimeZone(std::move(impl));
}

TimeZone TimeZone::utc() {
  static const TimeZone zone = *make("UTC");
  return zone;
}

TimeZone TimeZone::gmt() {
  static const TimeZone zone = *make("GMT");
  return zone;
}

TimeZone TimeZone::system() {
  // Read once: the process's zone does not change under a running app.
  static const TimeZone zone = [] {
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    if (host && !isUnknown(*host)) {
      icu::UnicodeString id;
      // Only the host's id is used; make builds the zone afresh from it, so it carries a name like
      // any other.
      host->getID(id);
      if (auto named = make(detail::toUTF8(id))) return *named;
    }
    return utc();
  }();
  return zone;
}

TimeZone TimeZone::local() {
  {
    // The block ends the lock before system() runs, so host detection never holds up other
    // callers. The override is copied while the lock is held.
    std::lock_guard lock(defaultMutex());
    if (defaultOverride()) return *defaultOverride();
  }
  return system();
}

// Passing nullopt removes the override and brings back the system zone.
void TimeZone::setDefault(std::optional<TimeZone> zone) {
  std::lock_guard lock(defaultMutex());
  defaultOverride() = std::move(zone);
}

std::optional<TimeZone> TimeZone::named(const std::string& name) {
  if (name.empty()) return std::nullopt;
  return make(name);
}

std::optional<TimeZone> TimeZone::withAbbreviation(const std::string& abbreviation) {
  if (abbreviation == "UTC") return utc();
  if (abbreviation == "GMT") return gmt();
  return named(abbreviation);
}

// The name shows whole minutes, but the offset keeps the seconds: 5430 gives "GMT+0130" with
// 5,430,000 ms. For -12600, 210 minutes give "GMT-0330". The zone has no daylight saving.
TimeZone TimeZone::forSecondsFromGMT(int seconds) {
  int minutes = (seconds < 0 ? -seconds : seconds) / 60;
  char name[16];
  std::snprintf(name, sizeof name, "GMT%c%02d%02d", seconds < 0 ? '-' : '+', minutes / 60 % 100, minutes % 60);
  auto impl = std::make_shared<Impl>();
  impl->name = name;
  impl->zone = std::make_unique<icu::SimpleTimeZone>(seconds * 1000, detail::toUnicode(name));
  return TimeZone(std::move(impl));
}

const std::string& TimeZone::name() const { return impl_->name; }

int TimeZone::secondsFromGMT(base::Date date) const {
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // ICU takes and returns milliseconds; false says the date is in UTC, not local time. New York in
  // summer gives raw -18,000,000 and dst 3,600,000, so -14400 seconds. A failure reads as 0.
  impl_->zone->getOffset(date.timeIntervalSince1970() * 1000.0, false, raw, dst, status);
  return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

int TimeZone::secondsFromGMT() const { return secondsFromGMT(base::Clock::currentDate()); }

bool TimeZone::isDaylightSavingTime(base::Date date) const {
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  impl_->zone->getOffset(date.timeIntervalSince1970() * 1000.0, false, raw, dst, status);
  return U_SUCCESS(status) && dst != 0;
}

// Lends the ICU zone without passing ownership: the caller must keep the TimeZone alive while
// using the reference.
const icu::TimeZone& detail::ICUAccess::zone(const TimeZone& zone) { return *zone.impl_->zone; }

}  // namespace platform::foundation
