/*
 * Turns cast content into log text and maps raw integers to the casting enums and status names,
 * yielding no value for integers outside an enum's range.
 */
#include "casting/CastingContent.h"

namespace lumidor {

std::string CastingContent::description() const {
  return "<CastingContent>: contentType: " + std::to_string(contentType) + ", contentId: " + std::to_string(contentId) +
         ", imageUrl: " + imageUrl.value_or("nil");
}

std::optional<CastDeviceStatus> castDeviceStatusFromRawValue(std::int64_t rawValue) {
  // The cast below would accept any integer, so the range is checked first: 4 gives unknown, 5
  // gives nullopt.
  if (rawValue < 0 || rawValue > 4) return std::nullopt;
  return static_cast<CastDeviceStatus>(rawValue);
}

const char* castDeviceStatusName(CastDeviceStatus status) {
  switch (status) {
    case CastDeviceStatus::disconnected: return "disconnected";
    case CastDeviceStatus::connecting: return "connecting";
    case CastDeviceStatus::connected: return "connected";
    case CastDeviceStatus::disconnecting: return "disconnecting";
    // Leaves the switch for the shared return below, which also serves values outside the
    // enumerators.
    case CastDeviceStatus::unknown: break;
  }
  return "unknown";
}

std::optional<FeatureFling> featureFlingFromRawValue(std::int64_t rawValue) {
  if (rawValue < 0 || rawValue > 3) return std::nullopt;
  return static_cast<FeatureFling>(rawValue);
}

}  // namespace lumidor
