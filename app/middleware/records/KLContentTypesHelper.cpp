/*
 * Translates content type numbers into the middleware's words and back. The switch and the map
 * hold the same four pairs, so a new type has to go into both.
 */
#include "middleware/records/KLContentTypesHelper.h"

namespace lumidor {

std::optional<std::string> KLContentTypesHelper::contentTypeToString(std::uint64_t contentType) {
  switch (contentType) {
    case 1: return std::string("PROGRAM");
    case 2: return std::string("MOVIE");
    case 3: return std::string("RECORDING");
    case 7: return std::string("INSTANT");
    default: return std::nullopt;
  }
}

const platform::base::Dictionary& KLContentTypesHelper::contentTypeDictionaryStringMap() {
  static const platform::base::Dictionary map{{"PROGRAM", 1}, {"MOVIE", 2}, {"RECORDING", 3}, {"INSTANT", 7}};
  return map;
}

}  // namespace lumidor
