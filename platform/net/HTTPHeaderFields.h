#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::net {

// HTTP header fields in the order they were set, each name in the case it
// was given; names compare without regard to case.
class HTTPHeaderFields {
 public:
  using Field = std::pair<std::string, std::string>;

  HTTPHeaderFields() = default;
  HTTPHeaderFields(std::initializer_list<Field> fields);

  std::optional<std::string> get(std::string_view name) const;
  bool contains(std::string_view name) const { return get(name).has_value(); }
  // Replaces the value of a field of that name (taking the new name's case)
  // in its place, or appends a new field.
  void set(std::string_view name, std::string_view value);
  // Appends to an existing field's value after ", " (how the platform joins
  // repeated fields), or appends a new field.
  void add(std::string_view name, std::string_view value);
  void remove(std::string_view name);
  void clear() { fields_.clear(); }

  const std::vector<Field>& fields() const { return fields_; }
  std::size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }
  bool operator==(const HTTPHeaderFields& other) const { return fields_ == other.fields_; }

  static bool namesEqual(std::string_view a, std::string_view b);

 private:
  std::vector<Field> fields_;
  Field* find(std::string_view name);
};

}  // namespace platform::net
