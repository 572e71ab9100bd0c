#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumidor {

// A read-only view of one JSON value with the reads the newer road's
// records use: keyed and indexed access that never fails (a missing key
// gives a null view), exact reads that may be absent, and fallback reads
// that coerce:
//   intValue:    a number (truncated), a numeric text, true/false as 1/0, else 0
//   doubleValue: the same, as a double
//   boolValue:   a boolean, a non-zero number, a text "true"/"yes"/"y"/"t"/"1" (any case), else false
//   stringValue: a text, a number's text, "true"/"false", else ""
// A view shares ownership of the document, so it may outlive its parent.
//
// The document is parsed once into one flat table of values, its texts
// unescaped in place in one copy of the bytes: a channel list of a
// megabyte is a few allocations, not a hundred thousand. An object with a
// key twice reads as its last value.
class JSON {
 public:
  enum class Type : std::uint8_t { null, boolean, number, string, array, object };

  JSON();  // null
  // The value parsed from bytes; nothing when they are not JSON (strict:
  // one value, valid UTF-8, no trailing bytes but white space), with what
  // is wrong and where in `error`.
  static std::optional<JSON> parse(const void* data, std::size_t size, std::string* error = nullptr);
  static std::optional<JSON> parse(std::string_view text, std::string* error = nullptr);

  Type type() const;
  bool exists() const { return document_ != nullptr; }  // false for a missing key or index
  bool isNull() const { return type() == Type::null; }

  // A number written without fraction or exponent that fits 64 bits.
  bool isInteger() const;
  // How deep the value nests: 1 for a scalar or an empty container, else
  // one more than its deepest value.
  std::size_t depth() const;
  // Each member of an object in written order (a key written twice comes
  // twice); nothing for any other value.
  void forEachMember(const std::function<void(std::string_view key, const JSON& value)>& visit) const;

  // The members named `names[0..count)` into `out` (by the same index), the
  // last of a key written twice; `out` keeps what it held for a name the
  // object does not have. One pass, for a record read from many objects.
  void members(const std::string_view* names, std::size_t count, JSON* out) const;
  // Each element of an array in order (one view moved along: copy it to
  // keep it); nothing for any other value.
  void forEachElement(const std::function<void(const JSON& element)>& visit) const;

  JSON operator[](std::string_view key) const;
  JSON operator[](std::size_t index) const;
  bool has(std::string_view key) const;

  std::optional<std::vector<JSON>> array() const;
  std::optional<std::string> string() const;
  std::optional<std::int64_t> int64() const;
  std::optional<double> number() const;
  std::optional<bool> boolean() const;

  std::vector<JSON> arrayValue() const { return array().value_or(std::vector<JSON>{}); }
  std::string stringValue() const;
  std::int64_t intValue() const;
  double doubleValue() const;
  bool boolValue() const;

  // The value as compact JSON text.
  std::string rawString() const;

  // The same value through a handle of its own: the document lives as long
  // as any handle to it, but the values read through this one count on this
  // one's counter alone. Threads that read one large document side by side
  // then do not fight over a single counter for every value they touch.
  JSON ownHandle() const;

  struct Document;

 private:
  JSON(std::shared_ptr<const Document> document, std::uint32_t node) : document_(std::move(document)), node_(node) {}
  // The text of a string value, empty for any other.
  std::string_view text() const;
  std::optional<std::uint32_t> member(std::string_view key) const;

  std::shared_ptr<const Document> document_;
  std::uint32_t node_ = 0;
};

}  // namespace lumidor
