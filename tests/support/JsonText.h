#pragma once
// A dynamic value from JSON text written in a test. A typo in the text
// fails the test at once instead of handing an empty value to the code.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/JSON.h"

namespace lumidor_test {

inline platform::base::Any anyFromJson(const std::string& text) {
  auto value = platform::foundation::JSONSerialization::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : platform::base::Any();
}

}  // namespace lumidor_test
