#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace platform::cast {

struct Image {
  std::string url;
  int width = 0;
  int height = 0;
};

// The generic metadata of a media item (metadata type 0).
class MediaMetadata {
 public:
  static constexpr int kMetadataTypeGeneric = 0;
  std::string title;
  std::string subtitle;
  std::vector<Image> images;
  int metadataType = kMetadataTypeGeneric;
};

enum class MediaStreamType { None = 0, Buffered = 1, Live = 2 };

// What a media load hands the receiver. `customData` is a JSON text (empty
// when there is none), so the header does without a JSON type.
class MediaInformation {
 public:
  std::optional<std::string> contentID;
  MediaStreamType streamType = MediaStreamType::None;
  std::string contentType;
  std::shared_ptr<MediaMetadata> metadata;
  double streamDuration = 0;
  std::string customData;  // JSON text, "" for none
};

enum class MediaPlayerState { Unknown = 0, Idle = 1, Playing = 2, Paused = 3, Buffering = 4 };

// The receiver's last word on its media session.
class MediaStatus {
 public:
  long mediaSessionID = 0;
  MediaPlayerState playerState = MediaPlayerState::Unknown;
  std::string idleReason;
  double streamPosition = 0;
  double playbackRate = 0;
  std::shared_ptr<MediaInformation> mediaInformation;
  std::string customData;  // JSON text, "" for none
};

// JSON of the wire <-> the records above (used by the media channel; the
// simulated receiver writes its own).
nlohmann::json mediaInformationToJson(const MediaInformation& information);
std::shared_ptr<MediaInformation> mediaInformationFromJson(const nlohmann::json& media);
MediaPlayerState mediaPlayerStateFromString(const std::string& state);

}  // namespace platform::cast
