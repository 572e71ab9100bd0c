// Media times: made from seconds at a timescale, read back as seconds.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/media/Time.h"

namespace platform::media {
namespace {

// A time is a whole number of units: 12.5 s at a billion units a second is 12500000000, more than
// 32 bits hold. A coarser scale rounds to the nearest unit, so 1.26 s at 10 is 12.6 and becomes
// 13.
TEST(MediaTime, SecondsRoundTripAtTheNanosecondTimescale) {
  Time t = Time::makeWithSeconds(12.5);
  EXPECT_EQ(t.timescale(), Time::kNanosecondTimescale);
  EXPECT_EQ(t.value(), 12500000000LL);
  EXPECT_DOUBLE_EQ(t.seconds(), 12.5);
  EXPECT_TRUE(t.isNumeric());
  // Rounded to the timescale.
  EXPECT_EQ(Time::makeWithSeconds(1.26, 10).value(), 13);
}

// Valid and numeric are separate questions: an indefinite time is valid yet has no number, and
// reads as NaN. NaN seconds or a zero timescale make an invalid time.
TEST(MediaTime, NonNumericTimes) {
  EXPECT_FALSE(Time().isValid());
  EXPECT_TRUE(std::isnan(Time::invalid().seconds()));
  EXPECT_TRUE(std::isnan(Time::indefinite().seconds()));
  EXPECT_TRUE(Time::indefinite().isValid());
  EXPECT_FALSE(Time::indefinite().isNumeric());
  EXPECT_FALSE(Time::makeWithSeconds(NAN).isValid());
  EXPECT_FALSE(Time::make(5, 0).isValid());
  EXPECT_TRUE(Time::makeWithSeconds(INFINITY).isPositiveInfinity());
  EXPECT_EQ(Time::negativeInfinity().seconds(), -INFINITY);
  EXPECT_EQ(Time::zero().seconds(), 0.0);
}

TEST(MediaTime, EqualityIgnoresTheTimescale) {
  EXPECT_EQ(Time::make(1, 2), Time::make(500000000, Time::kNanosecondTimescale));
  EXPECT_EQ(Time::zero(), Time::makeWithSeconds(0));
  EXPECT_FALSE(Time::zero() == Time::invalid());
  // Neither is numeric, but they remain different values.
  EXPECT_FALSE(Time::indefinite() == Time::positiveInfinity());
}

}  // namespace
}  // namespace platform::media
