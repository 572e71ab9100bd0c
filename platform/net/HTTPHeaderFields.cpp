/*
 * Keeps name and value pairs in a flat list and finds them by a linear scan that ignores ASCII
 * case. Both ways of writing a field run the same search first, so a name holds at most one entry
 * and a lookup can stop at its first match.
 */
#include "platform/net/HTTPHeaderFields.h"

namespace platform::net {

HTTPHeaderFields::HTTPHeaderFields(std::initializer_list<Field> fields) {
  // A name repeated in the list keeps its first position but takes the last spelling and value.
  for (const auto& [name, value] : fields) set(name, value);
}

bool HTTPHeaderFields::namesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

HTTPHeaderFields::Field* HTTPHeaderFields::find(std::string_view name) {
  for (auto& f : fields_)
    if (namesEqual(f.first, name)) return &f;
  return nullptr;
}

std::optional<std::string> HTTPHeaderFields::get(std::string_view name) const {
  for (const auto& f : fields_)
    if (namesEqual(f.first, name)) return f.second;
  return std::nullopt;
}

void HTTPHeaderFields::set(std::string_view name, std::string_view value) {
  if (Field* f = find(name)) {
    f->first = std::string(name);
    f->second = std::string(value);
  } else {
    fields_.emplace_back(std::string(name), std::string(value));
  }
}

void HTTPHeaderFields::add(std::string_view name, std::string_view value) {
  // Unlike set, this leaves the first spelling in place: "A: 1" and then "a: 2" gives "A: 1, 2".
  if (Field* f = find(name)) {
    f->second += ", ";
    f->second += value;
  } else {
    fields_.emplace_back(std::string(name), std::string(value));
  }
}

void HTTPHeaderFields::remove(std::string_view name) {
  std::erase_if(fields_, [&](const Field& f) { return namesEqual(f.first, name); });
}

}  // namespace platform::net
