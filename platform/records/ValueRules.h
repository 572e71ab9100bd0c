#pragma once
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

// A predicate constant compared with an attribute of `type`, converted as
// SQLite's column affinity converts it: a text that is a whole number for a
// numeric attribute becomes that number, a number for a text attribute
// becomes its text. Anything else is kept.
base::Any normalizeConstant(const base::Any& value, AttributeType type);

// SQLite's order of values: Null, then numbers (integers and reals compared
// by value, booleans as 0 and 1), then texts (bytewise), then bytes.
int compareValues(const base::Any& a, const base::Any& b);

}  // namespace platform::records::detail
