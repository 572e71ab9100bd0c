#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace lumidor {

// What a cast receiver is casting: the player's content type and id, and
// the image the cast summary shows.
class CastingContent {
 public:
  CastingContent(std::int64_t contentType, std::int64_t contentId) : contentType(contentType), contentId(contentId) {}
  std::int64_t contentType;
  std::int64_t contentId;
  std::optional<std::string> imageUrl;
  std::string description() const;
};

// The connection state a cast session reports.
enum class CastDeviceStatus : std::int64_t { disconnected = 0, connecting = 1, connected = 2, disconnecting = 3, unknown = 4 };
std::optional<CastDeviceStatus> castDeviceStatusFromRawValue(std::int64_t rawValue);
const char* castDeviceStatusName(CastDeviceStatus status);

// Which fling targets the theme offers.
enum class FeatureFling : std::int64_t { disabled = 0, stbOnly = 1, castOnly = 2, both = 3 };
std::optional<FeatureFling> featureFlingFromRawValue(std::int64_t rawValue);

}  // namespace lumidor
