#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Any.h"

namespace lumidor {

// A reminder's kind: "AUTOSWITCH" 1 (the player's automatic channel
// switch), "NORMAL" 2; any other word, or none, 0.
enum KLReminderType : std::uint64_t {
  KLReminderTypeUndefined = 0,
  KLReminderTypeAutoswitch = 1,
  KLReminderTypeNormal = 2,
};

// Translates reminder types and their words; no state.
class KLReminderTypesHelper {
 public:
  KLReminderTypesHelper() = delete;

  // "NORMAL" for 2, "AUTOSWITCH" for 1, nothing otherwise.
  static std::optional<std::string> reminderTypeToString(std::uint64_t type);
  // The word → value map of types 1 and 2, built from reminderTypeToString.
  static platform::base::Dictionary reminderTypeDictionaryStringMap();
  // The value of a word by that map; 0 for any other word.
  static std::uint64_t reminderTypeForString(const std::string& word);
};

}  // namespace lumidor
