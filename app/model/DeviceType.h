#pragma once
#include <cstdint>
#include <optional>

namespace lumidor {

// The kind of a fling or cast target. The middleware reports 0 to 7 for the
// subscriber's registered devices; 8 marks every cast receiver.
enum class DeviceType : std::int64_t {
  unknown = 0,
  iphone = 1,
  ipad = 2,
  androidPhone = 3,
  androidTablet = 4,
  androidStb = 5,
  stb = 6,
  webBrowserCapableDevice = 7,
  chromeCast = 8,
};

// The case of a raw value; nothing outside 0 to 8.
inline std::optional<DeviceType> deviceTypeFromRawValue(std::int64_t rawValue) {
  if (rawValue < 0 || rawValue > 8) return std::nullopt;
  return static_cast<DeviceType>(rawValue);
}

}  // namespace lumidor
