/*
 * Translates bookmark types to words and back, with the words written only in
 * bookmarkTypeToString: the reverse map is built by asking it for each type.
 */
#include "middleware/records/KLBookmarkTypesHelper.h"

namespace lumidor {

std::optional<std::string> KLBookmarkTypesHelper::bookmarkTypeToString(std::uint64_t type) {
  switch (type) {
    case KLBookmarkTypeManual: return "MANUAL";
    case KLBookmarkTypeAuto: return "AUTO";
    default: return std::nullopt;
  }
}

platform::base::Dictionary KLBookmarkTypesHelper::bookmarkTypeDictionaryStringMap() {
  platform::base::Dictionary map;
  // A new type needs an entry here as well as in the switch, or its word would read back as 0.
  for (std::uint64_t type : {KLBookmarkTypeAuto, KLBookmarkTypeManual}) {
    if (auto word = bookmarkTypeToString(type)) map.set(*word, platform::base::Any(type));
  }
  return map;
}

std::uint64_t KLBookmarkTypesHelper::bookmarkTypeForString(const std::string& word) {
  const platform::base::Dictionary map = bookmarkTypeDictionaryStringMap();
  const platform::base::Any* value = map.find(word);
  return value ? static_cast<std::uint64_t>(value->intValue()) : KLBookmarkTypeUndefined;
}

}  // namespace lumidor
