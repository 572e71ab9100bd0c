/*
 * Stores the description of one selectable option, moved in at construction, and answers whether
 * it carries a given characteristic.
 */
#include "platform/media/MediaSelectionOption.h"

#include <algorithm>

namespace platform::media {

MediaSelectionOption::MediaSelectionOption(std::string mediaType, std::vector<std::string> characteristics,
                                           std::string displayName, std::optional<std::string> extendedLanguageTag,
                                           bool playable, std::vector<MetadataItem> commonMetadata)
    : mediaType_(std::move(mediaType)),
      characteristics_(std::move(characteristics)),
      displayName_(std::move(displayName)),
      extendedLanguageTag_(std::move(extendedLanguageTag)),
      playable_(playable),
      commonMetadata_(std::move(commonMetadata)) {}

bool MediaSelectionOption::hasMediaCharacteristic(std::string_view characteristic) const {
  // Matches whole strings, case included: with only "ab" stored, both "a" and "AB" answer false.
  // An empty list answers false.
  return std::find(characteristics_.begin(), characteristics_.end(), characteristic) != characteristics_.end();
}

}  // namespace platform::media
