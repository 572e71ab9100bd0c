/*
 * Turns one category's JSON into typed fields, keeping absent optional values distinct from false
 * or empty ones.
 */
#include "pipeline/ChannelCategory.h"

#include <cmath>

namespace lumidor {

CategoryType ChannelCategory::categoryTypeOf(const std::string& word) {
  if (word == "ALL") return CategoryType::all;
  if (word == "FAVORITES") return CategoryType::favorites;
  if (word == "STANDARD") return CategoryType::standard;
  return CategoryType::unknown;
}

std::optional<std::vector<std::int64_t>> ChannelCategory::channelIdsOf(const std::vector<JSON>& elements) {
  std::vector<std::int64_t> ids;
  ids.reserve(elements.size());
  for (const auto& element : elements) {
    // One bad element discards the whole list: [3, "4"] gives nothing rather than [3], while an
    // empty array gives an empty list.
    if (element.type() != JSON::Type::number) return std::nullopt;
    const double value = *element.number();
    auto whole = element.int64();
    // Comparing back as a double rejects fractions: 4.5 cannot equal a whole number.
    if (!whole || static_cast<double>(*whole) != value || !std::isfinite(value)) return std::nullopt;
    ids.push_back(*whole);
  }
  return ids;
}

void ChannelCategory::parse(const JSON& j) {
  id = j["id"].intValue();
  name = j["name"].string();
  if (auto list = j["channelIds"].array()) channelIds = channelIdsOf(*list);
  parentId = j["parentId"].int64();
  // A missing type word leaves the kind as it was, unknown on a new object.
  if (auto word = j["type"].string()) type = categoryTypeOf(*word);
  reordable = j["reordable"].boolean();
  resizable = j["resizable"].boolean();
  leaf = j["leaf"].boolean();
}

}  // namespace lumidor
