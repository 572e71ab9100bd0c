#pragma once
#include <cstdint>
#include <optional>

#include "platform/base/Any.h"
#include "platform/records/Model.h"

// How values of attributes are kept and compared. Stored values, pending
// values and predicate constants all follow SQLite's rules, so a fetch gives
// the same answer whether an object is still pending or already stored.
namespace platform::records::detail {

// The value as an attribute of `type` keeps it: integers wrapped to their
// width, booleans as booleans, reals and dates as reals, texts and bytes as
// they are; Null stays Null. nullopt when the value has no form of that type
// (a text for a number, a number for a text, a real that is not finite for
// an integer).
std::optional<base::Any> normalizeValue(const base::Any& value, AttributeType type);
// The same, changing `value` itself: false, leaving it as it was, when it
// has no form of that type. A value already in its form is not copied.
bool normalizeInPlace(base::Any& value, AttributeType type);
// Whether the value is already as an attribute of `type` keeps it, as most
// values set are: normalizeInPlace would leave it. False does not mean it
// has no such form.
inline bool inKeptForm(const base::Any& value, AttributeType type) {
  using Kind = base::Any::Kind;
  switch (value.kind()) {
    case Kind::Null: return true;
    case Kind::Int: {
      // A narrower integer attribute keeps an integer within its width as it is.
      if (type == AttributeType::Integer64) return true;
      const std::int64_t i = *value.getInt();
      if (type == AttributeType::Integer32) return i == static_cast<std::int32_t>(i);
      return type == AttributeType::Integer16 && i == static_cast<std::int16_t>(i);
    }
    case Kind::Bool: return type == AttributeType::Boolean;
    case Kind::Double: return type == AttributeType::Double || type == AttributeType::Date;
    case Kind::String: return type == AttributeType::String;
    case Kind::Data: return type == AttributeType::Binary;
    default: return false;
  }
}

// A predicate constant compared with an attribute of `type`, converted as
// SQLite's column affinity converts it: a text that is a whole number for a
// numeric attribute becomes that number, a number for a text attribute
// becomes its text. Anything else is kept.
base::Any normalizeConstant(const base::Any& value, AttributeType type);

// SQLite's order of values: Null, then numbers (integers and reals compared
// by value, booleans as 0 and 1), then texts (bytewise), then bytes.
int compareValues(const base::Any& a, const base::Any& b);

}  // namespace platform::records::detail
