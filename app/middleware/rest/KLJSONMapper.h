#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace platform::foundation {
class Coder;
class Decoder;
}  // namespace platform::foundation

namespace lumidor {

// The JSON-to-record mapper the middleware records are filled with.
//
// A record declares one field per mapped property: the property's name, the
// JSON key path it is read from (a dotted path into nested dictionaries;
// empty means the property's own name, the same-name rule), the kind of
// value the property holds, an optional transformation and the record's
// setter and getter. Mapping a dictionary:
// - a key that is absent leaves the property at its initial value, and its
//   transformation is not run;
// - a JSON null reaches the transformation as no value (nullptr); without a
//   transformation it sets the property to nothing;
// - any other value goes through the transformation, if any, and is then
//   converted to the property's kind (a number given as text is read as a
//   number, a number for a text property as its text); a value that cannot
//   be converted (a dictionary for a text, say) fails the whole mapping.
// A mapping that fails leaves an error of kKLJSONMapperErrorDomain.
//
// The same field list archives and unarchives the mapped properties by
// their names, so a record's archive keeps every mapped property.
inline constexpr const char* kKLJSONMapperErrorDomain = "KLJSONMapperErrorDomain";
enum KLJSONMapperErrorCode : long {
  KLJSONMapperErrorInvalidData = 1,   // the input is not a dictionary
  KLJSONMapperErrorTypeMismatch = 2,  // a value cannot become its property's kind
};

// The kinds of value a mapped property holds.
enum class KLJSONKind {
  Text,        // std::string
  Number,      // an integer or a real, as given
  Integer,     // a 64-bit integer
  Real,        // a double
  Boolean,     // bool
  Array,       // platform::base::Array
  Dictionary,  // platform::base::Dictionary
  Value,       // any value as it is
};

// A transformation: the found value (nullptr for a JSON null) to the value
// to store; a Null result stores nothing.
using KLJSONTransform = std::function<platform::base::Any(const platform::base::Any* value)>;

template <class Record>
struct KLJSONField {
  std::string property;
  std::string keyPath;  // empty: the property's own name
  KLJSONKind kind;
  // Stores a value of the field's kind, or Null for nothing.
  std::function<void(Record&, const platform::base::Any&)> set;
  // The stored value (Null for nothing), for archives.
  std::function<platform::base::Any(const Record&)> get;
  KLJSONTransform transform;

  const std::string& path() const { return keyPath.empty() ? property : keyPath; }
};

class KLJSONMapper {
 public:
  KLJSONMapper() = delete;

  // The value at a dotted key path; nullptr when some step is missing or
  // not a dictionary.
  static const platform::base::Any* valueForKeyPath(const platform::base::Dictionary& dictionary,
                                                    std::string_view keyPath);
  // The value converted to the kind; false when it cannot be.
  static bool convert(const platform::base::Any& value, KLJSONKind kind, platform::base::Any& out);

  // The common transformations.
  // The empty-text rule: no value, "" and "null" become ""; other values stay.
  static platform::base::Any emptyTextRule(const platform::base::Any* value);
  // No value becomes 0; other values stay.
  static platform::base::Any noValueToZero(const platform::base::Any* value);

  // Fills `record` from `json` by its fields; false (and the error) when the
  // input is not a dictionary or a value has the wrong kind. Properties set
  // before a failure stay set; callers drop the record.
  template <class Record>
  static bool map(const platform::base::Any& json, Record& record, const std::vector<KLJSONField<Record>>& fields,
                  platform::base::ErrorPtr* error) {
    const platform::base::Dictionary* dictionary = json.getDictionary();
    if (!dictionary) {
      platform::base::setError(error, invalidDataError(json));
      return false;
    }
    for (const auto& field : fields) {
      const platform::base::Any* found = valueForKeyPath(*dictionary, field.path());
      if (!found) continue;
      platform::base::Any value;
      if (!resolve(found, field.kind, field.transform, value)) {
        platform::base::setError(error, typeMismatchError(field.property, field.path(), *found));
        return false;
      }
      field.set(record, value);
    }
    return true;
  }

  // Writes every field's value under its property name.
  template <class Record>
  static void encode(const Record& record, const std::vector<KLJSONField<Record>>& fields,
                     platform::foundation::Coder& coder) {
    for (const auto& field : fields) encodeValue(coder, field.get(record), field.property);
  }
  // Reads back what encode wrote; a missing key leaves the property as it is.
  template <class Record>
  static void decode(const platform::foundation::Decoder& decoder, const std::vector<KLJSONField<Record>>& fields,
                     Record& record) {
    for (const auto& field : fields) {
      platform::base::Any value;
      if (decodeValue(decoder, field.property, field.kind, value)) field.set(record, value);
    }
  }

 private:
  static bool resolve(const platform::base::Any* found, KLJSONKind kind, const KLJSONTransform& transform,
                      platform::base::Any& out);
  static platform::base::ErrorPtr invalidDataError(const platform::base::Any& json);
  static platform::base::ErrorPtr typeMismatchError(const std::string& property, const std::string& path,
                                                    const platform::base::Any& value);
  static void encodeValue(platform::foundation::Coder& coder, const platform::base::Any& value,
                          const std::string& key);
  static bool decodeValue(const platform::foundation::Decoder& decoder, const std::string& key, KLJSONKind kind,
                          platform::base::Any& out);
};

// Small readers for setters: a value of the field's kind, or Null.
namespace KLJSONValue {
std::optional<std::string> text(const platform::base::Any& value);
}  // namespace KLJSONValue

}  // namespace lumidor
