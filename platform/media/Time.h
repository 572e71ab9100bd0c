#pragma once
#include <cstdint>

// A point on a media timeline, as the platform's rational media times are:
// a value over a timescale, or one of the non-numeric times (invalid,
// indefinite, plus or minus infinity). The app makes times from seconds at a
// timescale of 1,000,000,000 and reads them back as seconds.
namespace platform::media {

class Time {
 public:
  static constexpr std::int32_t kNanosecondTimescale = 1000000000;

  // The invalid time.
  constexpr Time() = default;

  // Seconds rounded to the timescale; NaN gives the invalid time and an
  // infinity the matching infinite time.
  static Time makeWithSeconds(double seconds, std::int32_t timescale = kNanosecondTimescale);
  // A timescale of 0 or less makes no valid time.
  static Time make(std::int64_t value, std::int32_t timescale);
  static constexpr Time zero() { return Time(0, 1, Kind::Numeric); }
  static constexpr Time invalid() { return Time(); }
  // The duration of a live stream and of an item not yet ready.
  static constexpr Time indefinite() { return Time(0, 0, Kind::Indefinite); }
  static constexpr Time positiveInfinity() { return Time(0, 0, Kind::PositiveInfinity); }
  static constexpr Time negativeInfinity() { return Time(0, 0, Kind::NegativeInfinity); }

  // NaN for the invalid and the indefinite time, +/-infinity for the infinite ones.
  double seconds() const;
  std::int64_t value() const { return value_; }
  std::int32_t timescale() const { return timescale_; }
  bool isValid() const { return kind_ != Kind::Invalid; }
  bool isNumeric() const { return kind_ == Kind::Numeric; }
  bool isIndefinite() const { return kind_ == Kind::Indefinite; }
  bool isPositiveInfinity() const { return kind_ == Kind::PositiveInfinity; }
  bool isNegativeInfinity() const { return kind_ == Kind::NegativeInfinity; }

  // Equal when they stand for the same moment, whatever their timescales.
  bool operator==(const Time& other) const;

 private:
  enum class Kind : std::uint8_t { Invalid, Numeric, Indefinite, PositiveInfinity, NegativeInfinity };
  constexpr Time(std::int64_t value, std::int32_t timescale, Kind kind)
      : value_(value), timescale_(timescale), kind_(kind) {}

  std::int64_t value_ = 0;
  std::int32_t timescale_ = 0;
  Kind kind_ = Kind::Invalid;
};

}  // namespace platform::media
