#pragma once
#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

namespace platform::base {

class Any;
class Dictionary;
using Array = std::vector<Any>;

// A reference to any shared object (a record, an error, a player item),
// kept with its exact type so it can be taken back out.
struct ObjectRef {
  std::shared_ptr<void> pointer;
  std::type_index type = typeid(void);
  bool operator==(const ObjectRef& o) const { return pointer == o.pointer; }
};

// A dynamic value, as the platform's property-list objects are: nothing,
// a boolean, an integer, a real, a text, an array, a dictionary, raw bytes or
// a shared object. Arrays and dictionaries are values (copied on copy).
class Any {
 public:
  enum class Kind { Null, Bool, Int, Double, String, Array, Dictionary, Data, Object };
  using Data = std::vector<std::uint8_t>;

  Any() = default;
  Any(std::nullptr_t) {}
  Any(bool b) : v_(b) {}
  Any(int i) : v_(static_cast<std::int64_t>(i)) {}
  Any(long i) : v_(static_cast<std::int64_t>(i)) {}
  Any(long long i) : v_(static_cast<std::int64_t>(i)) {}
  Any(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
  Any(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
  Any(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
  Any(double d) : v_(d) {}
  Any(float d) : v_(static_cast<double>(d)) {}
  Any(const char* s) : v_(std::string(s)) {}
  Any(std::string s) : v_(std::move(s)) {}
  Any(std::string_view s) : v_(std::in_place_type<std::string>, s) {}
  Any(Array a);
  Any(Dictionary d);
  Any(Data d);
  template <class T>
  static Any object(std::shared_ptr<T> p) {
    if (!p) return Any();
    Any a;
    a.v_ = ObjectRef{std::const_pointer_cast<void>(std::static_pointer_cast<const void>(p)), typeid(T)};
    return a;
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isInt() const { return kind() == Kind::Int; }
  bool isDouble() const { return kind() == Kind::Double; }
  bool isNumber() const { return isBool() || isInt() || isDouble(); }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isDictionary() const { return kind() == Kind::Dictionary; }
  bool isData() const { return kind() == Kind::Data; }
  bool isObject() const { return kind() == Kind::Object; }

  // Exact reads: nullptr when the value is of another kind.
  const bool* getBool() const { return std::get_if<bool>(&v_); }
  const std::int64_t* getInt() const { return std::get_if<std::int64_t>(&v_); }
  const double* getDouble() const { return std::get_if<double>(&v_); }
  const std::string* getString() const { return std::get_if<std::string>(&v_); }
  const Array* getArray() const;
  const Dictionary* getDictionary() const;
  const Data* getData() const;
  template <class T>
  std::shared_ptr<T> getObject() const {
    auto* o = std::get_if<ObjectRef>(&v_);
    if (!o || o->type != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<T>(o->pointer);
  }

  // The coercing reads of the platform's number and string objects
  // (intValue, doubleValue, boolValue, description): see Coerce.h.
  std::int64_t intValue() const;
  double doubleValue() const;
  bool boolValue() const;
  std::string stringValue() const;  // texts as they are, numbers as the platform prints them, else ""

  // Dictionary and array conveniences; a missing entry reads as Null.
  const Any& operator[](std::string_view key) const;
  const Any& operator[](std::size_t index) const;

  bool operator==(const Any& other) const;

 private:
  struct ArrayBox;
  struct DictBox;
  struct DataBox;
  std::variant<std::monostate, bool, std::int64_t, double, std::string, std::shared_ptr<ArrayBox>,
               std::shared_ptr<DictBox>, std::shared_ptr<DataBox>, ObjectRef>
      v_;
};

// A dictionary that keeps its keys in insertion order, so what it writes
// (query strings, files) is deterministic.
class Dictionary {
 public:
  using Entry = std::pair<std::string, Any>;
  Dictionary() = default;
  Dictionary(std::initializer_list<Entry> entries);

  bool contains(std::string_view key) const { return find(key) != nullptr; }
  const Any* find(std::string_view key) const;
  Any* find(std::string_view key);
  const Any& operator[](std::string_view key) const;  // Null when missing
  Any& operator[](std::string_view key);              // inserts Null when missing
  void set(std::string key, Any value);                // replaces in place or appends
  // Appends without looking for the key: only for a key the dictionary
  // cannot hold yet (a record read field by field), where a search for each
  // would cost more than the whole read.
  void appendNew(std::string key, Any value);
  // appendNew with the key and the value made in their place, the value
  // from what makes an Any (a text read as a view, a number): a row read
  // column by column moves and frees no temporary for each of its values.
  template <class Value>
  void emplaceNew(std::string_view key, Value&& value) {
    assert(!find(key) && "emplaceNew with a key the dictionary holds");
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<Value>(value)));
  }
  void reserve(std::size_t entries) { entries_.reserve(entries); }
  bool erase(std::string_view key);
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<std::string> keys() const;
  void merge(const Dictionary& other);  // other's values replace ours

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  bool operator==(const Dictionary& other) const;  // order-insensitive, as the platform compares

 private:
  std::vector<Entry> entries_;
};

}  // namespace platform::base
