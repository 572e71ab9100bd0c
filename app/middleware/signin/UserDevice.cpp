/*
 * Turns one device object from the middleware into an entry whose identity fields are set once in
 * the constructor and then read without a lock. The accessors below convert each field, so a
 * missing or mistyped value becomes an empty one instead of failing the entry. The active flag and
 * the casting state change later, from several threads, so each getter and setter takes the
 * entry's mutex for a single copy or assignment.
 */
#include "middleware/signin/UserDevice.h"

#include <utility>

#include "core/KLLocalizationManager.h"
#include "platform/ui/Device.h"

namespace lumidor {

using platform::base::Any;

namespace {

// The JSON value accessor: missing values (and containers) read as the
// kind's empty value; numbers and texts convert as the platform's number
// and string objects do.
std::int64_t integerOf(const Any& value) { return value.isNumber() || value.isString() ? value.intValue() : 0; }
double realOf(const Any& value) { return value.isNumber() || value.isString() ? value.doubleValue() : 0.0; }
bool boolOf(const Any& value) { return value.isNumber() || value.isString() ? value.boolValue() : false; }
std::string textOf(const Any& value) { return value.isNumber() || value.isString() ? value.stringValue() : ""; }

// Serves both as the lookup key and as the value that marks a missing translation, so both uses
// must share this constant.
constexpr const char* kThisDeviceKey = "RAZIV_SETTINGS_ITEM_DEVICES_THIS_DEVICE";

}  // namespace

UserDevice::UserDevice(const Any& data)
    : id_(integerOf(data["deviceId"])),
      userId_(integerOf(data["userId"])),
      userName_(textOf(data["userName"])),
      deviceDescription_(textOf(data["deviceDescription"])),
      type_(deviceTypeForConsumerType(textOf(data["consumerType"]))),
      model_(textOf(data["deviceModel"])),
      registrationTimestamp_(realOf(data["registrationTimestamp"])),
      firstScreen_(boolOf(data["firstScreen"])),
      deviceUid_(textOf(data["deviceUid"])) {}

DeviceType UserDevice::deviceTypeForConsumerType(const std::string& consumerType) {
  // There is no row for chromeCast, so a consumer type never maps to it.
  static const std::pair<const char*, DeviceType> table[] = {
      {"IPHONE", DeviceType::iphone},
      {"IPAD", DeviceType::ipad},
      {"ANDROID_PHONE", DeviceType::androidPhone},
      {"ANDROID_TABLET", DeviceType::androidTablet},
      {"ANDROID_STB", DeviceType::androidStb},
      {"STB", DeviceType::stb},
      {"WEB_BROWSER_CAPABLE_DEVICE", DeviceType::webBrowserCapableDevice},
  };
  for (const auto& [text, type] : table) {
    // The std::string operand makes this compare characters, not pointers; case counts, so
    // "iphone" falls through to unknown.
    if (consumerType == text) return type;
  }
  return DeviceType::unknown;
}

std::string UserDevice::currentDeviceName() { return platform::ui::Device::currentDevice().name(); }

bool UserDevice::active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

void UserDevice::setActive(bool active) {
  std::lock_guard lock(mutex_);
  active_ = active;
}

std::string UserDevice::enhancedDeviceDescription() const {
  // active() locks and releases the mutex itself. Holding the mutex here would deadlock, as
  // std::mutex is not recursive.
  if (!active()) return deviceDescription_;
  const std::string thisDevice = KLLocalizationManager::sharedInstance().getLocalisationForKey(kThisDeviceKey, std::nullopt);
  // A missing text comes back as its key.
  if (thisDevice.empty() || thisDevice == kThisDeviceKey) return deviceDescription_;
  // With description "Kitchen" and localised text "(this one)" the result is "Kitchen (this one)".
  return deviceDescription_ + " " + thisDevice;
}

// The lock covers the pointer only: callers share the payload, and changes to its fields are not
// guarded here.
std::shared_ptr<KLFlingData> UserDevice::flingData() const {
  std::lock_guard lock(mutex_);
  return flingData_;
}

void UserDevice::setFlingData(std::shared_ptr<KLFlingData> flingData) {
  std::lock_guard lock(mutex_);
  flingData_ = std::move(flingData);
}

std::optional<std::string> UserDevice::mediaSessionId() const {
  std::lock_guard lock(mutex_);
  return mediaSessionId_;
}

void UserDevice::setMediaSessionId(std::optional<std::string> mediaSessionId) {
  std::lock_guard lock(mutex_);
  mediaSessionId_ = std::move(mediaSessionId);
}

Any UserDevice::volumeLevel() const {
  std::lock_guard lock(mutex_);
  return volumeLevel_;
}

void UserDevice::setVolumeLevel(Any volumeLevel) {
  std::lock_guard lock(mutex_);
  volumeLevel_ = std::move(volumeLevel);
}

}  // namespace lumidor
