#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"

namespace lumidor {

class UserDevice;

// The owner of this device's id and of the subscriber's device list: it
// makes and keeps the id, fetches and caches the list (marking this
// device's entry), removes a device and renames this device on the
// middleware. Also keeps the device type the configuration sets at launch
// (1 phone, 2 tablet).
//
// The list, its getters and the removal block their caller for the request
// and must be called off the main thread. The cached list is shared through
// the memory cache (its entries guard their own changing fields) and the
// last status is atomic.
class KLDeviceManager {
 public:
  using DeviceList = std::vector<std::shared_ptr<UserDevice>>;

  static KLDeviceManager& sharedInstance();

  void setDeviceType(std::int64_t deviceType) { deviceType_.store(deviceType); }
  std::int64_t deviceType() const { return deviceType_.load(); }

  // This device's id: read from the keychain item "kKLDeviceIdentifier",
  // made (a new upper-case UUID string) and stored there on first use.
  std::string getDeviceUID();

  // The subscriber's devices, from the memory cache (DEVICE_LIST, key
  // devicesCacheKey) while fresh, else from the middleware; this device's
  // entry is marked active. After a failed request an expired list is
  // answered (and extended) when the status allows stale data; otherwise
  // error 10000 "Server difficulties! We don't have cached data." and an
  // empty list.
  DeviceList getDeviceList(platform::base::ErrorPtr* error);
  // This device's entry of the list (marked active), or nullptr.
  std::shared_ptr<UserDevice> getCurrentDevice();
  // Its deviceDescription; nothing without an entry.
  std::optional<std::string> currentDeviceDescription();
  // Its registration time; 1 January 1970 without an entry.
  platform::base::Date currentDeviceRegistrationDate();
  // Removes a device of the subscriber; on success (status 204) also from
  // the cached list. Otherwise "Failed to delete device by id <id>!", code 0.
  bool removeDeviceById(const platform::base::Any& deviceId, platform::base::ErrorPtr* error);
  // Renames this device on the middleware to the phone's own name when the
  // two differ; the completion (on the global queue) drops the cached list
  // on success. Outcomes only reach the system log. Called on the main
  // thread it returns at once and does the work on the global queue.
  void updateCurrentDeviceNameRemotely();

  // The status of the last device-list request.
  long httpStatusCode() const { return httpStatusCode_.load(); }
  void setHttpStatusCode(long status) { httpStatusCode_.store(status); }

  // "<region>-<active profile id>".
  std::string devicesCacheKey() const;
  // In a copy of the cached list, removes the first device of that id and
  // stores the copy; nothing without a cached list or such a device.
  void deleteCachedDeviceForId(const platform::base::Any& deviceId);
  // A new UUID string (upper case, 8-4-4-4-12).
  static std::string p_UUID();

 private:
  KLDeviceManager() = default;
  std::atomic<std::int64_t> deviceType_{0};
  std::atomic<long> httpStatusCode_{0};
  // Two first calls at once must not make two ids.
  std::mutex deviceUidMutex_;
};

}  // namespace lumidor
