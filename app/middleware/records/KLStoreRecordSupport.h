#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

// What the price, purchase, product and subscription records share: their
// word tables, the reading of numbers the middleware may send as text, and
// the mapping of nested lists whose failing elements are left out.
namespace lumidor::KLStoreRecordSupport {

using WordTable = std::vector<std::pair<std::string_view, std::uint64_t>>;

// The code of an exact, case-sensitive match of the value's word; 0 for no
// match, no value or a value that is not a word.
std::uint64_t codeForWord(const platform::base::Any* value, const WordTable& table);

// A number or numeric text read as a real; nothing otherwise.
std::optional<double> realValue(const platform::base::Any* value);
// A number or numeric text read as a 64-bit integer (a fraction is dropped,
// a value beyond the range clamped to it); nothing otherwise.
std::optional<std::int64_t> integerValue(const platform::base::Any* value);
// Milliseconds since 1970 to whole seconds, truncated towards zero.
std::optional<std::int64_t> secondsFromMilliseconds(const platform::base::Any* value);

// Maps each element of `value` (when it is an array) with `make`; an element
// that fails is left out and `failureFormat` ("... Error: %@") is written to
// the system log with the error's description.
template <class T>
std::vector<std::shared_ptr<T>> mapList(
    const platform::base::Any* value,
    const std::function<std::shared_ptr<T>(const platform::base::Any&, platform::base::ErrorPtr*)>& make,
    std::string_view failureFormat);

// Writes a mapping failure to the system log.
void logMappingFailure(std::string_view failureFormat, const platform::base::ErrorPtr& error);

template <class T>
std::vector<std::shared_ptr<T>> mapList(
    const platform::base::Any* value,
    const std::function<std::shared_ptr<T>(const platform::base::Any&, platform::base::ErrorPtr*)>& make,
    std::string_view failureFormat) {
  std::vector<std::shared_ptr<T>> out;
  const platform::base::Array* elements = value ? value->getArray() : nullptr;
  if (!elements) return out;
  for (const platform::base::Any& element : *elements) {
    platform::base::ErrorPtr error;
    if (auto record = make(element, &error)) {
      out.push_back(std::move(record));
    } else {
      logMappingFailure(failureFormat, error);
    }
  }
  return out;
}

// A list of records kept in an Any (for the mapper's Value fields).
template <class T>
platform::base::Any listAny(std::vector<std::shared_ptr<T>> list) {
  return platform::base::Any::object(std::make_shared<std::vector<std::shared_ptr<T>>>(std::move(list)));
}
template <class T>
std::vector<std::shared_ptr<T>> listFrom(const platform::base::Any& value) {
  if (auto list = value.getObject<std::vector<std::shared_ptr<T>>>()) return *list;
  return {};
}

}  // namespace lumidor::KLStoreRecordSupport

// A getter and a setter of a property kept under the record's mutex_.
#define KL_LOCKED_PROPERTY(Class, Type, getter, setter, member) \
  Type Class::getter() const {                                  \
    std::lock_guard lock_(mutex_);                              \
    return member;                                              \
  }                                                             \
  void Class::setter(Type value) {                              \
    std::lock_guard lock_(mutex_);                              \
    member = std::move(value);                                  \
  }
