#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Any.h"

namespace lumidor {

// The middleware's words for content types.
class KLContentTypesHelper {
 public:
  KLContentTypesHelper() = delete;
  // 1 "PROGRAM", 2 "MOVIE", 3 "RECORDING", 7 "INSTANT"; nothing otherwise.
  static std::optional<std::string> contentTypeToString(std::uint64_t contentType);
  // The reverse map, word → number, with exactly those four entries.
  static const platform::base::Dictionary& contentTypeDictionaryStringMap();
};

}  // namespace lumidor
