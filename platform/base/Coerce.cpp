/*
 * Reads integers, reals and booleans from the front of a text and prints a real back. No reader
 * reports failure: text with nothing to read gives 0 or false, and integers out of range are
 * clamped. All of them skip white space through one helper and accept a sign; intValue narrows
 * integerValue's result, while doubleValue selects the decimal characters before strtod sees them.
 */
#include "platform/base/Coerce.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace platform::base::coerce {
namespace {

std::size_t skipSpace(std::string_view t, std::size_t i = 0) {
  while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
  return i;
}

}  // namespace

std::int64_t integerValue(std::string_view t) {
  std::size_t i = skipSpace(t);
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // Accumulate as a negative number so INT64_MIN fits; clamp on overflow.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  bool overflow = false;
  for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
    int d = t[i] - '0';
    // Tests before multiplying, since signed overflow is undefined. At -922337203685477580 a
    // further 8 still fits and gives INT64_MIN, but a 9 does not.
    if (value < (kMin + d) / 10) {
      overflow = true;
      continue;
    }
    value = value * 10 - d;
  }
  if (overflow) return negative ? kMin : std::numeric_limits<std::int64_t>::max();
  if (negative) return value;
  // INT64_MIN has no positive counterpart, so "9223372036854775808" gives INT64_MAX.
  return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

int intValue(std::string_view t) {
  std::int64_t v = integerValue(t);
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

double doubleValue(std::string_view t) {
  std::size_t i = skipSpace(t);
  // Take only a decimal number (sign, digits, point, exponent): hexadecimal,
  // "inf" and "nan" are not read by the platform's string objects.
  std::size_t start = i;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < t.size() && (t[e] == '+' || t[e] == '-')) ++e;
    // An exponent counts only if a digit follows, so "2e+" reads as 2.
    if (e < t.size() && std::isdigit(static_cast<unsigned char>(t[e]))) {
      while (e < t.size() && std::isdigit(static_cast<unsigned char>(t[e]))) ++e;
      i = e;
    }
  }
  // strtod needs a terminated string, which a string_view does not promise.
  std::string number(t.substr(start, i - start));
  return std::strtod(number.c_str(), nullptr);
}

bool boolValue(std::string_view t) {
  std::size_t i = skipSpace(t);
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  while (i < t.size() && t[i] == '0') ++i;
  if (i >= t.size()) return false;
  char c = t[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string stringFromDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%0.16g", value);
  return buf;
}

}  // namespace platform::base::coerce
