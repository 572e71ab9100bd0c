#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace platform::foundation {

struct JSONReadingOptions {
  // Accept a top-level value that is not an array or a dictionary.
  bool allowFragments = false;
};
struct JSONWritingOptions {
  bool prettyPrinted = false;  // two-space indentation, "key" : value
  bool sortedKeys = false;
  bool escapeSlashes = true;
};

// JSON text to and from dynamic values, as the platform's JSON serialisation
// does it:
// - integers stay integers, reals stay reals (a real with no fraction is
//   written as "3.0" so it reads back as a real), booleans stay booleans;
// - dictionaries keep their key order both ways;
// - a failed read reports NSCocoaErrorDomain code 3840 with a description;
// - raw bytes (Data), shared objects, NaN and infinities have no JSON form:
//   write() fails on them (code 3852) rather than guessing a form.
// Slashes are written escaped ("\/") as the platform writes them; both forms
// read the same. Empty arrays and dictionaries are written as [] and {}.
class JSONSerialization {
 public:
  using ReadingOptions = JSONReadingOptions;
  using WritingOptions = JSONWritingOptions;

  // Nesting deeper than this is refused on reading, as the platform does.
  static constexpr int kMaxDepth = 512;

  static std::optional<base::Any> parse(std::string_view text, base::ErrorPtr* error = nullptr,
                                        ReadingOptions options = {});

  // The text of `value` (any kind with a JSON form, also a bare string or
  // number); "" with `error` set when some part has no JSON form.
  static std::string write(const base::Any& value, bool pretty = false, base::ErrorPtr* error = nullptr);
  static std::string write(const base::Any& value, const WritingOptions& options, base::ErrorPtr* error = nullptr);

  // True for an array or dictionary whose every part has a JSON form.
  static bool isValidJSONObject(const base::Any& value);

  // Conversions for code that works with the JSON library directly. Parts
  // with no JSON form become null. Unsigned integers beyond the signed
  // 64-bit range become reals.
  static nlohmann::ordered_json toOrderedJson(const base::Any& value);
  static nlohmann::json toJson(const base::Any& value);  // keys sorted, as that type keeps them
  static base::Any fromJson(const nlohmann::ordered_json& json);
  static base::Any fromJson(const nlohmann::json& json);
};

// How our own files (user defaults, keyed archives) store dynamic values in
// JSON: like toOrderedJson, but raw bytes are kept as {"$data": "<base64>"},
// and a dictionary key that starts with "$" is written with one more "$", so
// such tags can never be mistaken for a dictionary's own keys. Shared objects
// and non-finite reals are still dropped (written as null).
namespace propertylist {
nlohmann::ordered_json toJson(const base::Any& value);
base::Any fromJson(const nlohmann::ordered_json& json);
// The key as written and as read back.
std::string escapeKey(std::string_view key);
std::string unescapeKey(std::string_view key);
// True when the value holds something that cannot be stored (a shared object
// or a non-finite real) anywhere inside it.
bool containsUnstorable(const base::Any& value);
}  // namespace propertylist

}  // namespace platform::foundation
