#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/Parsable.h"

namespace lumidor {

// The kinds of channel category, from the "type" word (case counts).
enum class CategoryType : std::int64_t { unknown = 0, all = 1, favorites = 2, standard = 3 };

// One channel category of the newer road: the operator's (resource
// channelsCategories), or the user's own version of one (userChannelsCategories),
// whose name and channel list the categories store copies onto the operator's.
class ChannelCategory : public ParsableRecord<ChannelCategory> {
 public:
  std::int64_t id = -999;
  std::optional<std::string> name;
  std::optional<std::int64_t> parentId;
  CategoryType type = CategoryType::unknown;
  std::optional<bool> reordable;
  std::optional<bool> resizable;
  // Absent when the answer had none, or when one of its elements was not a
  // whole JSON number.
  std::optional<std::vector<std::int64_t>> channelIds;
  std::optional<bool> leaf;

  void parse(const JSON& json) override;

  // The type word's kind: "ALL", "FAVORITES", "STANDARD", anything else unknown.
  static CategoryType categoryTypeOf(const std::string& word);
  // The list of ids when every element is a whole number, else nothing.
  static std::optional<std::vector<std::int64_t>> channelIdsOf(const std::vector<JSON>& elements);
};

}  // namespace lumidor
