#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "model/DeviceType.h"
#include "model/FlingDeviceProtocol.h"
#include "platform/base/Any.h"

namespace lumidor {

// One entry of the subscriber's device list, and a possible fling target.
// Entries are shared by the cached device list and the screens; the fields
// the app changes (active and the casting state) are guarded by a lock.
class UserDevice : public FlingDeviceProtocol {
 public:
  using Any = platform::base::Any;

  // The only way to make one: reads each key of the middleware's device
  // object as an integer, text, real or truth value (a missing value reads
  // as 0, "", 0.0 or false; a number given as text is read as the number);
  // `consumerType` through deviceTypeForConsumerType. Not active, with no
  // casting state.
  explicit UserDevice(const Any& data);
  static std::shared_ptr<UserDevice> initWithData(const Any& data) { return std::make_shared<UserDevice>(data); }

  // The device type of a middleware consumer type ("IPHONE", "IPAD",
  // "ANDROID_PHONE", "ANDROID_TABLET", "ANDROID_STB", "STB",
  // "WEB_BROWSER_CAPABLE_DEVICE", exactly); unknown for anything else.
  static DeviceType deviceTypeForConsumerType(const std::string& consumerType);
  // The name the owner gave this phone or tablet.
  static std::string currentDeviceName();

  std::int64_t id() const { return id_; }
  std::int64_t userId() const { return userId_; }
  const std::string& userName() const { return userName_; }
  std::string deviceDescription() const override { return deviceDescription_; }
  DeviceType type() const override { return type_; }
  const std::string& model() const { return model_; }
  double registrationTimestamp() const { return registrationTimestamp_; }  // ms since 1970
  bool firstScreen() const { return firstScreen_; }
  const std::string& deviceUid() const { return deviceUid_; }

  // The entry of this device.
  bool active() const;
  void setActive(bool active);

  // The description; for this device's entry followed by a space and the
  // localised RAZIV_SETTINGS_ITEM_DEVICES_THIS_DEVICE when that text exists.
  std::string enhancedDeviceDescription() const;

  // FlingDeviceProtocol.
  std::string name() const override { return deviceDescription_; }
  std::string ipAddress() const override { return ""; }
  std::shared_ptr<KLFlingData> flingData() const override;
  void setFlingData(std::shared_ptr<KLFlingData> flingData) override;
  std::optional<std::string> mediaSessionId() const override;
  void setMediaSessionId(std::optional<std::string> mediaSessionId) override;
  Any volumeLevel() const override;
  void setVolumeLevel(Any volumeLevel) override;

 private:
  std::int64_t id_ = 0;
  std::int64_t userId_ = 0;
  std::string userName_;
  std::string deviceDescription_;
  DeviceType type_ = DeviceType::unknown;
  std::string model_;
  double registrationTimestamp_ = 0;
  bool firstScreen_ = false;
  std::string deviceUid_;

  mutable std::mutex mutex_;
  std::shared_ptr<KLFlingData> flingData_;
  std::optional<std::string> mediaSessionId_;
  Any volumeLevel_;
  bool active_ = false;
};

using UserDevicePtr = std::shared_ptr<UserDevice>;

}  // namespace lumidor
