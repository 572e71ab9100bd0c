#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The number reads of the platform's string objects, which the app's code
// relies on: leading white space is skipped, then as much of a number as
// stands there is read and the rest ignored ("7abc" reads as 7, "abc" as 0).
namespace platform::base::coerce {

std::int64_t integerValue(std::string_view text);
int intValue(std::string_view text);  // clamps to the 32-bit range
double doubleValue(std::string_view text);
// True on a leading "Y", "y", "T", "t" or a digit 1-9, after white space,
// a sign and leading zeros; anything else is false.
bool boolValue(std::string_view text);
// A real as the platform's number object prints it ("%0.16g": 3 -> "3", 1.5 -> "1.5").
std::string stringFromDouble(double value);

}  // namespace platform::base::coerce
