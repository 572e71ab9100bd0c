/*
 * Converts between seconds in floating point and a value over a timescale, and compares such
 * times. Input that has no finite value becomes one of the non-numeric kinds, which carry no
 * meaningful value or timescale.
 */
#include "platform/media/Time.h"

#include <cmath>
#include <limits>

namespace platform::media {

Time Time::makeWithSeconds(double seconds, std::int32_t timescale) {
  if (std::isnan(seconds) || timescale <= 0) return invalid();
  if (std::isinf(seconds)) return seconds > 0 ? positiveInfinity() : negativeInfinity();
  // Rounds to the nearest tick: 1.5 s at timescale 600 gives 900.
  double value = std::round(seconds * timescale);
  // Beyond what the value can hold the platform answers an infinite time.
  if (value >= 9.2e18) return positiveInfinity();
  // 9.2e18 lies just inside the 64-bit range (about 9.223e18), so the cast below can't overflow.
  if (value <= -9.2e18) return negativeInfinity();
  return Time(static_cast<std::int64_t>(value), timescale, Kind::Numeric);
}

Time Time::make(std::int64_t value, std::int32_t timescale) {
  if (timescale <= 0) return invalid();
  return Time(value, timescale, Kind::Numeric);
}

double Time::seconds() const {
  switch (kind_) {
    case Kind::Numeric:
      return static_cast<double>(value_) / timescale_;
    case Kind::PositiveInfinity:
      return std::numeric_limits<double>::infinity();
    case Kind::NegativeInfinity:
      return -std::numeric_limits<double>::infinity();
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

// Non-numeric times are equal when their kinds match, so invalid equals invalid although both read
// as NaN. 1/2 equals 500/1000, as 1 * 1000 == 500 * 2.
bool Time::operator==(const Time& other) const {
  if (kind_ != other.kind_) return false;
  if (kind_ != Kind::Numeric) return true;
  // Cross-multiplied in long double so different timescales compare exactly enough.
  return static_cast<long double>(value_) * other.timescale_ == static_cast<long double>(other.value_) * timescale_;
}

}  // namespace platform::media
