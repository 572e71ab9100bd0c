#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/JSON.h"
#include "platform/base/Any.h"

// The two kinds of read the newer road's store records make of a JSON value
// (the keys are read as the wire spells them, words compared exactly):
//  - optional reads give nothing when the key is missing or holds another
//    kind of value (a number is not a text, a Boolean not a number);
//  - plain reads always give a value: the accessor's coercing read, its
//    empty value ("", 0, false) when the key is missing or unusable.
namespace lumidor::RecordReads {

inline std::optional<std::string> text(const JSON& value) { return value.string(); }
inline std::optional<double> number(const JSON& value) {
  return value.type() == JSON::Type::number ? value.number() : std::nullopt;
}
inline std::optional<std::int64_t> integer(const JSON& value) {
  return value.type() == JSON::Type::number ? value.int64() : std::nullopt;
}
inline std::optional<bool> flag(const JSON& value) {
  return value.type() == JSON::Type::boolean ? value.boolean() : std::nullopt;
}
// A JSON array whose elements are all texts; nothing otherwise.
inline std::optional<std::vector<std::string>> texts(const JSON& value) {
  auto elements = value.array();
  if (!elements) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(elements->size());
  for (const auto& element : *elements) {
    auto t = element.string();
    if (!t) return std::nullopt;
    out.push_back(std::move(*t));
  }
  return out;
}
// A text cut at every ",", nothing trimmed ("" gives one empty part).
inline std::vector<std::string> splitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// A list of texts as the content interfaces hand it out (an array of
// texts, Null when absent), and back (nothing unless every element is a text).
inline platform::base::Any textsAny(const std::optional<std::vector<std::string>>& texts) {
  if (!texts) return platform::base::Any();
  platform::base::Array out;
  for (const auto& t : *texts) out.push_back(platform::base::Any(t));
  return platform::base::Any(std::move(out));
}
inline std::optional<std::vector<std::string>> textsOf(const platform::base::Any& value) {
  const auto* list = value.getArray();
  if (!list) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& e : *list) {
    if (!e.isString()) return std::nullopt;
    out.push_back(*e.getString());
  }
  return out;
}

}  // namespace lumidor::RecordReads
