/*
 * Turns parsed JSON values into the values record fields hold, and does the same for values read
 * back from an archive. The templates in the header loop over a record's fields and call in here
 * for each one: map looks a value up by key path, then resolve runs the transformation and convert
 * brings the result to the field's kind. Decoding skips the transformation and goes straight to
 * convert. No state is kept between calls; results go through out parameters, and a false return
 * leaves the output unwritten.
 */
#include "middleware/rest/KLJSONMapper.h"

#include <cmath>

#include "platform/base/Coerce.h"
#include "platform/base/Format.h"
#include "platform/foundation/KeyedArchive.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::Error;
using platform::base::ErrorPtr;

namespace {

const char* kindName(Any::Kind kind) {
  switch (kind) {
    case Any::Kind::Null: return "null";
    case Any::Kind::Bool: return "boolean";
    case Any::Kind::Int:
    case Any::Kind::Double: return "number";
    case Any::Kind::String: return "string";
    case Any::Kind::Array: return "array";
    case Any::Kind::Dictionary: return "dictionary";
    case Any::Kind::Data: return "data";
    case Any::Kind::Object: return "object";
  }
  return "value";
}

// A number written as text: an integer when it has no fraction or exponent.
Any numberFromText(const std::string& text) {
  // A '.', 'e' or 'E' anywhere selects the double: "12" becomes an integer, "12.0" and "1e3"
  // become doubles.
  if (text.find_first_of(".eE") != std::string::npos) return Any(platform::base::coerce::doubleValue(text));
  return Any(platform::base::coerce::integerValue(text));
}

}  // namespace

const Any* KLJSONMapper::valueForKeyPath(const Dictionary& dictionary, std::string_view keyPath) {
  const Dictionary* current = &dictionary;
  while (true) {
    const size_t dot = keyPath.find('.');
    // For "a.b" the first pass looks up "a" and the second "b"; without a dot, substr takes the
    // whole rest. A key that itself contains a dot can't be reached.
    const Any* value = current->find(keyPath.substr(0, dot));
    // A JSON null at the last step comes back as a pointer to a Null value, which keeps it
    // distinct from an absent key.
    if (!value || dot == std::string_view::npos) return value;
    current = value->getDictionary();
    if (!current) return nullptr;
    keyPath.remove_prefix(dot + 1);
  }
}

bool KLJSONMapper::convert(const Any& value, KLJSONKind kind, Any& out) {
  const bool scalar = value.isNumber() || value.isString();
  switch (kind) {
    case KLJSONKind::Text:
      if (!scalar) return false;
      out = Any(value.stringValue());
      return true;
    case KLJSONKind::Number:
      if (!scalar) return false;
      // Tested first so that a boolean is stored as the integer 1 or 0 and not kept as a boolean.
      if (value.isBool()) {
        out = Any(static_cast<std::int64_t>(*value.getBool() ? 1 : 0));
      } else if (value.isString()) {
        out = numberFromText(*value.getString());
      } else {
        out = value;
      }
      return true;
    case KLJSONKind::Integer:
      if (!scalar) return false;
      out = Any(value.intValue());
      return true;
    case KLJSONKind::Real:
      if (!scalar) return false;
      out = Any(value.doubleValue());
      return true;
    case KLJSONKind::Boolean:
      if (!scalar) return false;
      out = Any(value.boolValue());
      return true;
    case KLJSONKind::Array:
      if (!value.isArray()) return false;
      out = value;
      return true;
    case KLJSONKind::Dictionary:
      if (!value.isDictionary()) return false;
      out = value;
      return true;
    case KLJSONKind::Value:
      out = value;
      return true;
  }
  return false;
}

Any KLJSONMapper::emptyTextRule(const Any* value) {
  if (!value || value->isNull()) return Any(std::string());
  // The match is exact: "NULL" or a single space stays as it is.
  if (const std::string* text = value->getString(); text && (text->empty() || *text == "null")) {
    return Any(std::string());
  }
  return *value;
}

Any KLJSONMapper::noValueToZero(const Any* value) {
  if (!value || value->isNull()) return Any(0);
  return *value;
}

bool KLJSONMapper::resolve(const Any* found, KLJSONKind kind, const KLJSONTransform& transform, Any& out) {
  // Needs a non-null `found`; map has already skipped absent keys.
  const Any* input = found->isNull() ? nullptr : found;
  Any value = transform ? transform(input) : (input ? *input : Any());
  // Handled before convert, which has no way to turn Null into a text or a number. With
  // noValueToZero a JSON null arrives here as 0 and is converted like any other value.
  if (value.isNull()) {
    out = Any();
    return true;
  }
  return convert(value, kind, out);
}

ErrorPtr KLJSONMapper::invalidDataError(const Any& json) {
  return Error::make(kKLJSONMapperErrorDomain, KLJSONMapperErrorInvalidData,
                     platform::base::format("Invalid JSON data: expected a dictionary, got %@.", kindName(json.kind())));
}

// map passes the value as found in the JSON, so the kind named is the one before any
// transformation.
ErrorPtr KLJSONMapper::typeMismatchError(const std::string& property, const std::string& path, const Any& value) {
  return Error::make(kKLJSONMapperErrorDomain, KLJSONMapperErrorTypeMismatch,
                     platform::base::format("Type mismatch for property '%@' (key path '%@'): got %@.", property, path,
                                            kindName(value.kind())));
}

void KLJSONMapper::encodeValue(platform::foundation::Coder& coder, const Any& value, const std::string& key) {
  coder.encodeValue(value, key);
}

// False means either a missing key or a value that doesn't convert; decode treats both alike and
// leaves the property alone, where map would fail.
bool KLJSONMapper::decodeValue(const platform::foundation::Decoder& decoder, const std::string& key, KLJSONKind kind,
                               Any& out) {
  if (!decoder.containsValueForKey(key)) return false;
  const Any value = decoder.decodeValueForKey(key);
  // An archived Null counts as a value: the setter runs and clears the property.
  if (value.isNull()) {
    out = Any();
    return true;
  }
  return convert(value, kind, out);
}

namespace KLJSONValue {
// An empty string gives an engaged optional holding ""; only a value that isn't a string gives
// nullopt.
std::optional<std::string> text(const Any& value) {
  if (const std::string* s = value.getString()) return *s;
  return std::nullopt;
}
}  // namespace KLJSONValue

}  // namespace lumidor
