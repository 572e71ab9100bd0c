#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Any.h"

namespace lumidor {

// A bookmark's kind: "AUTO" 1 (set by the player), "MANUAL" 2 (set by the
// user); any other word, or none, 0.
enum KLBookmarkType : std::uint64_t {
  KLBookmarkTypeUndefined = 0,
  KLBookmarkTypeAuto = 1,
  KLBookmarkTypeManual = 2,
};

// Translates bookmark types and their words; no state.
class KLBookmarkTypesHelper {
 public:
  KLBookmarkTypesHelper() = delete;

  // "MANUAL" for 2, "AUTO" for 1, nothing otherwise.
  static std::optional<std::string> bookmarkTypeToString(std::uint64_t type);
  // The word → value map of types 1 and 2, built from bookmarkTypeToString.
  static platform::base::Dictionary bookmarkTypeDictionaryStringMap();
  // The value of a word by that map; 0 for any other word.
  static std::uint64_t bookmarkTypeForString(const std::string& word);
};

}  // namespace lumidor
