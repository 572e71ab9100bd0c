/*
 * Implements the dynamic value and its insertion-ordered dictionary. Arrays, dictionaries and
 * bytes sit in boxes behind shared pointers, so copying an Any shares the box, and since the
 * contents are handed out only as const, one copy cannot change another through it. A failed
 * lookup yields one shared Null, which can itself be indexed, so reads chain without checks.
 * Dictionary is a vector of entries searched from the front, and its equality relies on each key
 * being held once.
 */
#include "platform/base/Any.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/base/Coerce.h"

namespace platform::base {

// The boxes exist because Any is still incomplete where its variant is declared: a shared_ptr may
// name an incomplete type, while a container of Any could not be held there directly.
struct Any::ArrayBox {
  Array value;
};
struct Any::DictBox {
  Dictionary value;
};
struct Any::DataBox {
  Data value;
};

namespace {
// Static, so the reference stays valid after the lookup that returned it.
const Any& nullAny() {
  static const Any n;
  return n;
}
}  // namespace

Any::Any(Array a) : v_(std::make_shared<ArrayBox>(ArrayBox{std::move(a)})) {}
Any::Any(Dictionary d) : v_(std::make_shared<DictBox>(DictBox{std::move(d)})) {}
Any::Any(Data d) : v_(std::make_shared<DataBox>(DataBox{std::move(d)})) {}

const Array* Any::getArray() const {
  auto* b = std::get_if<std::shared_ptr<ArrayBox>>(&v_);
  return b ? &(*b)->value : nullptr;
}
const Dictionary* Any::getDictionary() const {
  auto* b = std::get_if<std::shared_ptr<DictBox>>(&v_);
  return b ? &(*b)->value : nullptr;
}
const Any::Data* Any::getData() const {
  auto* b = std::get_if<std::shared_ptr<DataBox>>(&v_);
  return b ? &(*b)->value : nullptr;
}

std::int64_t Any::intValue() const {
  // kind() is the variant's index cast to Kind, so the enumerators and the alternatives of v_ must
  // keep the same order, or this and the other switches take the wrong case.
  switch (kind()) {
    case Kind::Bool: return *getBool() ? 1 : 0;
    case Kind::Int: return *getInt();
    case Kind::Double: {
      double d = *getDouble();
      // Casting NaN or a real outside the integer's range is undefined in C++, so both are settled
      // before the cast. The bounds lie slightly inside the real limits of about 9.223e18, and
      // values between them saturate as well. The cast itself drops the fraction: -2.7 gives -2.
      if (std::isnan(d)) return 0;
      if (d >= 9.2e18) return INT64_MAX;
      if (d <= -9.2e18) return INT64_MIN;
      return static_cast<std::int64_t>(d);
    }
    case Kind::String: return coerce::integerValue(*getString());
    default: return 0;
  }
}

double Any::doubleValue() const {
  switch (kind()) {
    case Kind::Bool: return *getBool() ? 1.0 : 0.0;
    case Kind::Int: return static_cast<double>(*getInt());
    case Kind::Double: return *getDouble();
    case Kind::String: return coerce::doubleValue(*getString());
    default: return 0.0;
  }
}

bool Any::boolValue() const {
  switch (kind()) {
    case Kind::Bool: return *getBool();
    case Kind::Int: return *getInt() != 0;
    case Kind::Double: return *getDouble() != 0.0;
    case Kind::String: return coerce::boolValue(*getString());
    default: return false;
  }
}

std::string Any::stringValue() const {
  switch (kind()) {
    case Kind::Bool: return *getBool() ? "1" : "0";
    case Kind::Int: return std::to_string(*getInt());
    case Kind::Double: return coerce::stringFromDouble(*getDouble());
    case Kind::String: return *getString();
    default: return "";
  }
}

const Any& Any::operator[](std::string_view key) const {
  // The dictionary is const here, which selects the lookup that does not insert.
  if (auto* d = getDictionary()) return (*d)[key];
  return nullAny();
}

const Any& Any::operator[](std::size_t index) const {
  if (auto* a = getArray(); a && index < a->size()) return (*a)[index];
  return nullAny();
}

bool Any::operator==(const Any& o) const {
  // Numbers compare by value across kinds, as the platform's number objects do.
  if (isNumber() && o.isNumber()) {
    // One real is enough to compare as reals, so Int 1 equals Double 1.0. Two values without a
    // real compare as integers, which keeps neighbours above 2^53 apart where a double would merge
    // them.
    if ((isDouble() || o.isDouble())) return doubleValue() == o.doubleValue();
    return intValue() == o.intValue();
  }
  if (kind() != o.kind()) return false;
  switch (kind()) {
    case Kind::Null: return true;
    case Kind::String: return *getString() == *o.getString();
    case Kind::Array: return *getArray() == *o.getArray();
    case Kind::Dictionary: return *getDictionary() == *o.getDictionary();
    case Kind::Data: return *getData() == *o.getData();
    // Objects are equal by identity: ObjectRef compares the pointers, not what they point to.
    case Kind::Object: return std::get<ObjectRef>(v_) == std::get<ObjectRef>(o.v_);
    // Number kinds do not get this far, as two numbers were compared above.
    default: return false;
  }
}

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
  // Going through set gives a repeated key its first position and its last value.
  for (auto& e : entries) set(e.first, e.second);
}

const Any* Dictionary::find(std::string_view key) const {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  return it == entries_.end() ? nullptr : &it->second;
}

Any* Dictionary::find(std::string_view key) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  return it == entries_.end() ? nullptr : &it->second;
}

const Any& Dictionary::operator[](std::string_view key) const {
  const Any* v = find(key);
  return v ? *v : nullAny();
}

Any& Dictionary::operator[](std::string_view key) {
  if (Any* v = find(key)) return *v;
  // Growing the vector may move its entries, so pointers and references taken from this dictionary
  // earlier must not be used after an insertion.
  entries_.emplace_back(std::string(key), Any());
  return entries_.back().second;
}

void Dictionary::set(std::string key, Any value) {
  if (Any* v = find(key)) {
    *v = std::move(value);
  } else {
    entries_.emplace_back(std::move(key), std::move(value));
  }
}

void Dictionary::appendNew(std::string key, Any value) {
  // With asserts compiled out a repeated key would be appended unnoticed, and find, which stops at
  // the first match, would not reach it.
  assert(!find(key) && "appendNew with a key the dictionary holds");
  entries_.emplace_back(std::move(key), std::move(value));
}

bool Dictionary::erase(std::string_view key) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  if (it == entries_.end()) return false;
  // Later entries move down one place, so the order of the rest is kept.
  entries_.erase(it);
  return true;
}

std::vector<std::string> Dictionary::keys() const {
  std::vector<std::string> k;
  k.reserve(entries_.size());
  for (auto& e : entries_) k.push_back(e.first);
  return k;
}

void Dictionary::merge(const Dictionary& other) {
  // Keys held already keep their place and new ones follow: {a:1, b:2} merged with {b:3, c:4}
  // gives {a:1, b:3, c:4}.
  for (auto& e : other.entries_) set(e.first, e.second);
}

bool Dictionary::operator==(const Dictionary& o) const {
  // With equal sizes and unique keys, finding each of our entries in the other is enough; no
  // search the other way is needed.
  if (size() != o.size()) return false;
  for (auto& e : entries_) {
    const Any* v = o.find(e.first);
    if (!v || !(*v == e.second)) return false;
  }
  return true;
}

}  // namespace platform::base
