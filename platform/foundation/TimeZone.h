#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Date.h"

namespace platform::foundation {

namespace detail {
struct ICUAccess;
}

// A time zone: its identifier and the offsets it applies over time. Copies
// share one immutable zone, so a TimeZone can be read from any thread.
class TimeZone {
 public:
  static TimeZone utc();  // named "UTC"
  static TimeZone gmt();  // named "GMT", same offset
  // The default zone: the one given to setDefault, else the process's zone.
  static TimeZone local();
  // The process's zone from TZ or /etc/localtime (UTC when neither names one).
  static TimeZone system();
  // Replaces what local() answers (tests pin a zone); nullopt restores it.
  static void setDefault(std::optional<TimeZone> zone);

  static std::optional<TimeZone> named(const std::string& name);
  // "UTC", "GMT" and the zone identifiers ICU knows by a short name ("CET").
  static std::optional<TimeZone> withAbbreviation(const std::string& abbreviation);
  // A fixed offset, named like "GMT+0100".
  static TimeZone forSecondsFromGMT(int seconds);

  const std::string& name() const;
  int secondsFromGMT(base::Date date) const;
  int secondsFromGMT() const;  // at the current time of base::Clock
  bool isDaylightSavingTime(base::Date date) const;

  bool operator==(const TimeZone& other) const { return name() == other.name(); }

 private:
  struct Impl;
  explicit TimeZone(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  static std::optional<TimeZone> make(const std::string& id);
  std::shared_ptr<const Impl> impl_;
  friend struct detail::ICUAccess;
};

}  // namespace platform::foundation
