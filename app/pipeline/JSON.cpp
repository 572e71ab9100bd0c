/*
 * Presents a parsed nlohmann document as read-only views. A view pairs shared ownership of the
 * root with a pointer to one node inside it, so a child taken by subscript, array or dictionary
 * stays valid after its parent view is gone. A failed lookup gives an empty view instead of
 * throwing, so lookups can be chained and tested at the end. The optional readers answer nothing
 * when the type doesn't fit, while those ending in Value convert what they can and fall back to an
 * empty text, 0 or false.
 */
#include "pipeline/JSON.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace lumidor {

namespace {
const nlohmann::json& nullValue() {
  static const nlohmann::json value;
  return value;
}
}  // namespace

JSON::JSON() : JSON(nullptr, nullptr, false) {}

// node_ points into the shared tree, which is const so that the pointer stays good. A JSON null
// passed here still counts as existing.
JSON::JSON(nlohmann::json value) {
  root_ = std::make_shared<const nlohmann::json>(std::move(value));
  node_ = root_.get();
  exists_ = true;
}

JSON::JSON(std::shared_ptr<const nlohmann::json> root, const nlohmann::json* node, bool exists)
    : root_(std::move(root)), node_(node), exists_(exists) {}

std::optional<JSON> JSON::parse(const void* data, std::size_t size, std::string* error) {
  const char* begin = static_cast<const char*>(data);
  return parse(std::string_view(begin, size), error);
}

std::optional<JSON> JSON::parse(std::string_view text, std::string* error) {
  try {
    return JSON(nlohmann::json::parse(text.begin(), text.end()));
  } catch (const nlohmann::json::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

// A view without a node reads as JSON null, so the readers need no pointer check of their own.
const nlohmann::json& JSON::raw() const { return node_ ? *node_ : nullValue(); }

JSON::Type JSON::type() const {
  const auto& j = raw();
  if (j.is_boolean()) return Type::boolean;
  if (j.is_number()) return Type::number;
  if (j.is_string()) return Type::string;
  if (j.is_array()) return Type::array;
  if (j.is_object()) return Type::object;
  return Type::null;
}

bool JSON::exists() const { return exists_; }

// A key holding null gives a view that exists; an absent key, or a node that is no object, gives
// one that doesn't.
JSON JSON::operator[](std::string_view key) const {
  const auto& j = raw();
  if (!j.is_object()) return JSON();
  auto it = j.find(key);
  if (it == j.end()) return JSON();
  return JSON(root_, &*it, true);
}

JSON JSON::operator[](std::size_t index) const {
  const auto& j = raw();
  if (!j.is_array() || index >= j.size()) return JSON();
  return JSON(root_, &j[index], true);
}

bool JSON::has(std::string_view key) const {
  const auto& j = raw();
  return j.is_object() && j.find(key) != j.end();
}

std::optional<std::vector<JSON>> JSON::array() const {
  const auto& j = raw();
  if (!j.is_array()) return std::nullopt;
  std::vector<JSON> out;
  out.reserve(j.size());
  for (const auto& element : j) out.push_back(JSON(root_, &element, true));
  return out;
}

std::optional<std::vector<std::pair<std::string, JSON>>> JSON::dictionary() const {
  const auto& j = raw();
  if (!j.is_object()) return std::nullopt;
  std::vector<std::pair<std::string, JSON>> out;
  // nlohmann::json keeps members sorted by key, so {"b":1,"a":2} comes out as a, then b.
  for (auto it = j.begin(); it != j.end(); ++it) out.emplace_back(it.key(), JSON(root_, &it.value(), true));
  return out;
}

std::optional<std::string> JSON::string() const {
  const auto& j = raw();
  if (!j.is_string()) return std::nullopt;
  return j.get<std::string>();
}

std::optional<double> JSON::number() const {
  const auto& j = raw();
  if (j.is_number()) return j.get<double>();
  if (j.is_boolean()) return j.get<bool>() ? 1.0 : 0.0;
  return std::nullopt;
}

std::optional<std::int64_t> JSON::int64() const {
  const auto& j = raw();
  if (j.is_number_integer()) return j.get<std::int64_t>();
  if (j.is_number_float()) {
    const double d = j.get<double>();
    // Casting a double beyond the int64 range is undefined, so the limit sits just under 2^63
    // (about 9.22e18). The cast drops the fraction: -2.7 gives -2.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
  return std::nullopt;
}

std::optional<bool> JSON::boolean() const {
  const auto& j = raw();
  if (j.is_boolean()) return j.get<bool>();
  if (j.is_number()) return j.get<double>() != 0;
  return std::nullopt;
}

std::string JSON::stringValue() const {
  const auto& j = raw();
  if (j.is_string()) return j.get<std::string>();
  if (j.is_boolean()) return j.get<bool>() ? "true" : "false";
  if (j.is_number_integer()) return j.dump();
  if (j.is_number_float()) {
    const double d = j.get<double>();
    // Whole floats are written without a fraction, 3.0 as "3", while 2.5 goes through dump.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
    return j.dump();
  }
  return "";
}

double JSON::doubleValue() const {
  const auto& j = raw();
  if (auto n = number()) return *n;
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    // strtod leaves end at the start when it finds no number: "12abc" gives 12, "abc" gives 0.
    if (end != s.c_str()) return d;
  }
  return 0;
}

std::int64_t JSON::intValue() const {
  if (auto n = int64()) return *n;
  const auto& j = raw();
  if (j.is_string()) {
    const double d = doubleValue();
    // strtod also accepts "inf" and "nan", which must not reach the cast.
    if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
  }
  return 0;
}

bool JSON::boolValue() const {
  if (auto b = boolean()) return *b;
  const auto& j = raw();
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    // "TRUE" counts as true but the text "2" does not, although the number 2 does.
    return s == "true" || s == "yes" || s == "y" || s == "t" || s == "1";
  }
  return false;
}

std::string JSON::rawString() const { return raw().dump(); }

}  // namespace lumidor
