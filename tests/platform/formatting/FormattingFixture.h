#pragma once
#include <gtest/gtest.h>

#include "platform/base/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

// Pins the default zone and the current locale, so a table's expectations do
// not depend on the machine running it.
class FormattingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::foundation::TimeZone::setDefault(*platform::foundation::TimeZone::named("Europe/Ljubljana"));
    platform::foundation::Locale::setCurrent(platform::foundation::Locale("en_US"));
  }
  void TearDown() override {
    platform::foundation::TimeZone::setDefault(std::nullopt);
    platform::foundation::Locale::setCurrent(std::nullopt);
    platform::foundation::Locale::setPreferredLanguages(std::nullopt);
  }
};

// A moment given in seconds since 1970.
inline platform::base::Date at(double t) { return platform::base::Date::fromTimeIntervalSince1970(t); }
