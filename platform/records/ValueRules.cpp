/*
 * Brings values to the form an attribute keeps and puts them in order. normalizeValue is
 * normalizeInPlace on a copy; both refuse a value with no such form, while normalizeConstant hands
 * back what it can't convert. compareValues ranks two values by storageClass and looks at their
 * content only within one class.
 */
#include "platform/records/ValueRules.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/base/Coerce.h"

namespace platform::records::detail {

using base::Any;

namespace {

int storageClass(const Any& v) {
  switch (v.kind()) {
    case Any::Kind::Null: return 0;
    case Any::Kind::Bool:
    case Any::Kind::Int:
    case Any::Kind::Double: return 1;
    case Any::Kind::String: return 2;
    case Any::Kind::Data: return 3;
    default: return 4;  // arrays, dictionaries, objects: never stored
  }
}

bool isIntegral(const Any& v) { return v.isBool() || v.isInt(); }

// The whole text must be the number: 12 gives an integer, 1.5 a real, 12a nothing. Digits too
// large for 64 bits fail the first parse and come back as a real.
std::optional<Any> wholeNumber(const std::string& s) {
  std::int64_t i = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), i);
  if (ec == std::errc() && p == s.data() + s.size() && !s.empty()) return Any(i);
  double d = 0;
  auto [q, ec2] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec2 == std::errc() && q == s.data() + s.size() && !s.empty() && std::isfinite(d)) return Any(d);
  return std::nullopt;
}

// Keeps the low bits, so 40000 as Integer16 becomes 40000 - 65536 = -25536.
std::int64_t wrapTo(AttributeType type, std::int64_t v) {
  switch (type) {
    case AttributeType::Integer16: return static_cast<std::int16_t>(v);
    case AttributeType::Integer32: return static_cast<std::int32_t>(v);
    default: return v;
  }
}

}  // namespace

std::optional<Any> normalizeValue(const Any& value, AttributeType type) {
  Any out = value;
  if (!normalizeInPlace(out, type)) return std::nullopt;
  return out;
}

// Each refusal comes before any assignment, so a false result leaves the value untouched.
bool normalizeInPlace(Any& value, AttributeType type) {
  if (value.isNull()) return true;
  switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
      if (value.isBool() || value.isInt()) {
        if (type != AttributeType::Integer64 || !value.isInt()) value = Any(wrapTo(type, value.intValue()));
        return true;
      }
      if (value.isDouble()) {
        double d = *value.getDouble();
        // NaN and the infinities have no integer, so they are refused before intValue.
        if (!std::isfinite(d)) return false;
        value = Any(wrapTo(type, value.intValue()));
        return true;
      }
      return false;
    case AttributeType::Boolean:
      if (value.isBool()) return true;
      if (value.isNumber()) {
        value = Any(value.boolValue());
        return true;
      }
      return false;
    case AttributeType::Double:
    case AttributeType::Date:
      if (value.isDouble()) return true;
      if (value.isNumber()) {
        value = Any(value.doubleValue());
        return true;
      }
      return false;
    case AttributeType::String: return value.isString();
    case AttributeType::Binary: return value.isData();
  }
  return false;
}

// The width is not applied here: 70000 compared with an Integer16 attribute stays 70000, where
// wrapping would make it 4464 and match the wrong rows.
Any normalizeConstant(const Any& value, AttributeType type) {
  switch (type) {
    case AttributeType::String:
      if (value.isNumber()) return Any(value.stringValue());
      return value;
    case AttributeType::Binary: return value;
    default:
      if (value.isBool()) return Any(static_cast<std::int64_t>(*value.getBool() ? 1 : 0));
      if (value.isString()) {
        if (auto n = wholeNumber(*value.getString())) return *n;
      }
      return value;
  }
}

int compareValues(const Any& a, const Any& b) {
  int ca = storageClass(a), cb = storageClass(b);
  if (ca != cb) return ca < cb ? -1 : 1;
  switch (ca) {
    case 0: return 0;
    case 1: {
      // Integers skip the route through double, which would make 9007199254740993 equal to
      // 9007199254740992.
      if (isIntegral(a) && isIntegral(b)) {
        std::int64_t x = a.intValue(), y = b.intValue();
        return x < y ? -1 : (x > y ? 1 : 0);
      }
      double x = a.doubleValue(), y = b.doubleValue();
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 2: {
      int c = a.getString()->compare(*b.getString());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case 3: {
      const auto& x = *a.getData();
      const auto& y = *b.getData();
      std::size_t n = std::min(x.size(), y.size());
      // Empty bytes may have a null data pointer, which memcmp must not get. When the shared
      // length is equal the shorter comes first: 01 02 before 01 02 00.
      int c = n ? std::memcmp(x.data(), y.data(), n) : 0;
      if (c != 0) return c < 0 ? -1 : 1;
      return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    default: return 0;
  }
}

}  // namespace platform::records::detail
