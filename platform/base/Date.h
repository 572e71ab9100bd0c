/*
 * Wraps one double of seconds so that points in time can be compared, shifted and subtracted, also
 * in constant expressions. The constructor from a number is private and explicit, so an interval
 * does not silently become a date; a default date is the epoch itself.
 */
#pragma once
#include <compare>

namespace platform::base {

// Seconds, as the platform's time intervals are.
using TimeInterval = double;

// A point in time: seconds since 1 January 1970 UTC, with fractions.
class Date {
 public:
  constexpr Date() = default;
  static constexpr Date fromTimeIntervalSince1970(TimeInterval t) { return Date(t); }
  static constexpr Date fromMilliseconds(long long ms) { return Date(static_cast<double>(ms) / 1000.0); }
  static constexpr Date distantPast() { return Date(-62135596800.0); }
  static constexpr Date distantFuture() { return Date(64092211200.0); }

  constexpr TimeInterval timeIntervalSince1970() const { return t_; }
  // The cast cuts towards zero: 1.9999 seconds give 1999, and -0.0015 give -1.
  constexpr long long milliseconds() const { return static_cast<long long>(t_ * 1000.0); }
  constexpr TimeInterval timeIntervalSinceDate(Date other) const { return t_ - other.t_; }
  constexpr Date dateByAddingTimeInterval(TimeInterval d) const { return Date(t_ + d); }

  constexpr auto operator<=>(const Date&) const = default;
  constexpr bool operator==(const Date&) const = default;

 private:
  constexpr explicit Date(TimeInterval t) : t_(t) {}
  TimeInterval t_ = 0;
};

}  // namespace platform::base
