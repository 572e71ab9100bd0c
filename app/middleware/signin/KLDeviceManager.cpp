/*
 * Gives this installation a lasting identifier and uses it to find the installation's own entry
 * among the signed-in user's devices. The identifier is read from the keychain, or made and stored
 * there on first use. The device list comes from the cache while fresh, otherwise from the
 * middleware, with an expired copy as fallback for some failures. Lookups of the current device go
 * through that list, so they may block on a request. Removing a device edits the cached list in
 * place of a refetch, while a successful rename drops it so that the next read fetches again.
 */
#include "middleware/signin/KLDeviceManager.h"

#include <algorithm>
#include <cctype>

#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "core/KLUpstream.h"
#include "middleware/signin/KLKeychain.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/signin/UserDevice.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/base/UUID.h"
#include "platform/dispatch/Dispatch.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;

namespace {

constexpr const char* kDeviceIdentifierKey = "kKLDeviceIdentifier";

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has. The unsigned char parameters keep negative values away from std::tolower, which is
// undefined for them. "AB-1" and "ab-1" are equal.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

KLDeviceManager& KLDeviceManager::sharedInstance() {
  // Allocated once and not deleted, so it stays usable by code that still runs while the process
  // exits.
  static KLDeviceManager* instance = new KLDeviceManager();
  return *instance;
}

std::string KLDeviceManager::p_UUID() { return platform::base::makeUUIDString(); }

std::string KLDeviceManager::getDeviceUID() {
  // Held across the read and the write: otherwise two first callers could each make an identifier,
  // and one would return a value the keychain no longer holds.
  std::lock_guard lock(deviceUidMutex_);
  KLKeychain::setAccessibility(KLKeychain::kAccessibleAfterFirstUnlockThisDeviceOnly);
  if (auto stored = KLKeychain::stringForKey(kDeviceIdentifierKey); stored && !stored->empty()) return *stored;
  std::string uid = p_UUID();
  KLKeychain::setString(uid, kDeviceIdentifierKey);
  return uid;
}

// Region and user id are both part of the key, so accounts don't share a list: region "EU" and id
// 42 give "EU-42".
std::string KLDeviceManager::devicesCacheKey() const {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  return platform::base::format("%@-%@", KLUserManager::sharedInstance().getRegion(), user ? user->id() : Any());
}

KLDeviceManager::DeviceList KLDeviceManager::getDeviceList(ErrorPtr* error) {
  KLCacheManager& cache = KLCacheManager::sharedInstance();
  const std::string key = devicesCacheKey();
  bool isExpired = true;
  auto cached = cache.getObject<DeviceList>(key, KLCacheType::DEVICE_LIST, isExpired);
  // Only a fresh list ends here. An expired one is kept in `cached` for the fallback below.
  if (cached && !isExpired) return *cached;

  // Without a session nothing is sent and the status stays the last one.
  long status = httpStatusCode();
  auto devices = KLRestAPIManager::sharedInstance().requestDeviceList(&status);
  setHttpStatusCode(status);

  if (devices) {
    // This device sent its id in upper case; the middleware may echo it in
    // either case.
    const std::string own = getDeviceUID();
    for (const auto& device : *devices) {
      if (equalsIgnoringCase(device->deviceUid(), own)) {
        device->setActive(true);
        break;
      }
    }
  }

  // A success status without a list that parsed is a failure too: nothing
  // is cached in place of the list.
  if ((status == 200 || status == 304) && devices) {
    // The cache gets a vector of its own, but its entries are the same UserDevice objects the
    // caller receives.
    cache.setObject(std::make_shared<DeviceList>(*devices), key, KLCacheType::DEVICE_LIST);
    return *devices;
  }
  if (KLRestAPIManager::useStaleCacheData(status) && cached) {
    // The expired list is served again and its cache lifetime extended.
    cache.extendCacheForObjectWithKey(key, KLCacheType::DEVICE_LIST);
    return *cached;
  }
  KLLog(3, "Could not get list of devices.");
  platform::base::setError(error, KLError::errorWithDescription("Server difficulties! We don't have cached data.", 10000));
  // An empty list also stands for failure, so only `error` tells the two apart.
  return {};
}

std::shared_ptr<UserDevice> KLDeviceManager::getCurrentDevice() {
  const std::string own = getDeviceUID();
  for (const auto& device : getDeviceList(nullptr)) {
    if (equalsIgnoringCase(device->deviceUid(), own)) {
      device->setActive(true);
      return device;
    }
    device->setActive(false);
  }
  return nullptr;
}

std::optional<std::string> KLDeviceManager::currentDeviceDescription() {
  auto device = getCurrentDevice();
  if (!device) return std::nullopt;
  return device->deviceDescription();
}

platform::base::Date KLDeviceManager::currentDeviceRegistrationDate() {
  auto device = getCurrentDevice();
  // The timestamp is in milliseconds and the date takes seconds: 1500000000000 becomes 1500000000.
  // With no entry for this device the result is the 1970 epoch.
  const double milliseconds = device ? device->registrationTimestamp() : 0.0;
  return platform::base::Date::fromTimeIntervalSince1970(milliseconds / 1000.0);
}

bool KLDeviceManager::removeDeviceById(const Any& deviceId, ErrorPtr* error) {
  if (KLRestAPIManager::sharedInstance().requestDeleteDeviceById(deviceId)) {
    // The cache is touched only after the middleware has confirmed the deletion, so a failed
    // request leaves the device listed.
    deleteCachedDeviceForId(deviceId);
    return true;
  }
  platform::base::setError(
      error, KLError::errorWithDescription(platform::base::format("Failed to delete device by id %@!", deviceId), 0));
  return false;
}

void KLDeviceManager::deleteCachedDeviceForId(const Any& deviceId) {
  KLCacheManager& cache = KLCacheManager::sharedInstance();
  const std::string key = devicesCacheKey();
  auto cached = cache.getObject<DeviceList>(key, KLCacheType::DEVICE_LIST);
  if (!cached) return;
  // The erase works on a copy, so code still holding the cached list doesn't have it change during
  // iteration.
  auto copy = std::make_shared<DeviceList>(*cached);
  auto it = std::find_if(copy->begin(), copy->end(),
                         [&](const std::shared_ptr<UserDevice>& device) { return Any(device->id()) == deviceId; });
  if (it == copy->end()) return;
  copy->erase(it);
  cache.setObject(copy, key, KLCacheType::DEVICE_LIST);
}

void KLDeviceManager::updateCurrentDeviceNameRemotely() {
  // The sign-in flows call this on the main queue; finding this device's
  // entry may fetch the device list, which must not block the main thread.
  if (platform::dispatch::isMainThread()) {
    // The second run is off the main thread, so it passes the check above and goes on.
    platform::dispatch::global()->async([] { KLDeviceManager::sharedInstance().updateCurrentDeviceNameRemotely(); });
    return;
  }
  auto device = getCurrentDevice();
  if (!device) return;
  const std::string name = UserDevice::currentDeviceName();
  if (name == device->name()) {
    platform::base::SystemLog::write("Device's name already updated");
    return;
  }
  // The name is captured by value because the callback may run after this function has returned.
  KLRestAPIManager::sharedInstance().requestUpdateDevice(Any(device->id()), name, [name](bool success) {
    if (success) {
      // The next read fetches the list with the new name.
      KLCacheManager::sharedInstance().removeObjectForKey(KLDeviceManager::sharedInstance().devicesCacheKey(),
                                                          KLCacheType::DEVICE_LIST);
      platform::base::SystemLog::write(platform::base::format("Successfully updated device name: %@", name));
    } else {
      platform::base::SystemLog::write("Failed to update device's name (remotely)");
    }
  });
}

namespace {
// The configuration tells the device's type, the remote logger asks its id.
const bool kDeviceManagerAnswersUpstream = [] {
  // The constant exists so that its initializer installs these answers during static
  // initialization. The manager itself is created only when an answer is first asked for.
  auto& answers = KLUpstream::installed();
  answers.deviceUID = [] { return KLDeviceManager::sharedInstance().getDeviceUID(); };
  answers.setDeviceType = [](std::int64_t type) { KLDeviceManager::sharedInstance().setDeviceType(type); };
  return true;
}();
}  // namespace

}  // namespace lumidor
