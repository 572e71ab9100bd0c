#pragma once
#include <atomic>
#include <cstdint>

namespace lumidor {

// The owner of this device's id and of the subscriber's device list. Least
// form for now: the device type the configuration sets at launch (1 phone,
// 2 tablet); the device id, the device list and renaming come with the
// device requests.
class KLDeviceManager {
 public:
  static KLDeviceManager& sharedInstance();

  void setDeviceType(std::int64_t deviceType) { deviceType_.store(deviceType); }
  std::int64_t deviceType() const { return deviceType_.load(); }

 private:
  KLDeviceManager() = default;
  std::atomic<std::int64_t> deviceType_{0};
};

}  // namespace lumidor
