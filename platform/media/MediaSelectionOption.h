#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::media {

// One entry of an option's common metadata.
struct MetadataItem {
  std::string commonKey;                   // AVMetadataCommonKeyTitle, ...
  std::optional<std::string> stringValue;  // none when the value is not a text
};

// One choice of a media-selection group: an audio language, a subtitle.
// Immutable; options are told apart by identity.
class MediaSelectionOption {
 public:
  MediaSelectionOption(std::string mediaType, std::vector<std::string> characteristics, std::string displayName,
                       std::optional<std::string> extendedLanguageTag, bool playable,
                       std::vector<MetadataItem> commonMetadata);

  const std::string& mediaType() const { return mediaType_; }
  bool hasMediaCharacteristic(std::string_view characteristic) const;
  const std::string& displayName() const { return displayName_; }
  const std::optional<std::string>& extendedLanguageTag() const { return extendedLanguageTag_; }
  bool isPlayable() const { return playable_; }
  const std::vector<MetadataItem>& commonMetadata() const { return commonMetadata_; }

 private:
  std::string mediaType_;
  std::vector<std::string> characteristics_;
  std::string displayName_;
  std::optional<std::string> extendedLanguageTag_;
  bool playable_;
  std::vector<MetadataItem> commonMetadata_;
};
using MediaSelectionOptionPtr = std::shared_ptr<const MediaSelectionOption>;

}  // namespace platform::media
