#pragma once
#include <cstdint>
#include <string>

namespace platform::media {

// One track of an asset: its id and media type (AVMediaTypeVideo, AVMediaTypeAudio...).
class AssetTrack {
 public:
  AssetTrack(std::int32_t trackID, std::string mediaType) : trackID_(trackID), mediaType_(std::move(mediaType)) {}
  std::int32_t trackID() const { return trackID_; }
  const std::string& mediaType() const { return mediaType_; }

 private:
  std::int32_t trackID_;
  std::string mediaType_;
};

}  // namespace platform::media
