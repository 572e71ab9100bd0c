/*
 * Translates reminder types to words and back, with reminderTypeToString as the one source of the
 * words: the map is built from it, and the reverse lookup searches that map.
 */
#include "middleware/records/KLReminderTypesHelper.h"

namespace lumidor {

std::optional<std::string> KLReminderTypesHelper::reminderTypeToString(std::uint64_t type) {
  switch (type) {
    case KLReminderTypeNormal: return "NORMAL";
    case KLReminderTypeAutoswitch: return "AUTOSWITCH";
    default: return std::nullopt;
  }
}

platform::base::Dictionary KLReminderTypesHelper::reminderTypeDictionaryStringMap() {
  platform::base::Dictionary map;
  // A new type must join this list as well as the switch, or its word would read back as 0.
  for (std::uint64_t type : {KLReminderTypeAutoswitch, KLReminderTypeNormal}) {
    if (auto word = reminderTypeToString(type)) map.set(*word, platform::base::Any(type));
  }
  return map;
}

std::uint64_t KLReminderTypesHelper::reminderTypeForString(const std::string& word) {
  const platform::base::Dictionary map = reminderTypeDictionaryStringMap();
  const platform::base::Any* value = map.find(word);
  return value ? static_cast<std::uint64_t>(value->intValue()) : KLReminderTypeUndefined;
}

}  // namespace lumidor
