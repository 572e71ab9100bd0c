#include "middleware/signin/KLKeychain.h"

#include "core/KLLogger.h"
#include "platform/security/Keychain.h"

#include <map>
#include <mutex>

namespace lumidor {

using platform::security::Keychain;

std::atomic<int> KLKeychain::accessibility_{0};

void KLKeychain::setAccessibility(int accessibility) { accessibility_.store(accessibility); }

int KLKeychain::accessibility() { return accessibility_.load(); }

namespace {

// What this process read from or wrote to its keychain items. Every signed
// request asks for its profile's access token, often on the main thread:
// the keychain file is read once per item, not once per request. Only this
// app writes its items, and every write goes through here.
struct KnownItems {
  std::mutex mutex;
  std::map<std::string, std::optional<std::string>, std::less<>> items;  // nullopt: known to be absent
};

KnownItems& known() {
  static auto* items = new KnownItems();  // never destroyed: workers sign requests while the process exits
  return *items;
}

}  // namespace

std::optional<std::string> KLKeychain::stringForKey(std::string_view key) {
  auto& k = known();
  {
    std::lock_guard lock(k.mutex);
    if (auto it = k.items.find(key); it != k.items.end()) return it->second;
  }
  auto value = Keychain::get(kService, key);
  std::lock_guard lock(k.mutex);
  // A write that came meanwhile is newer than what was read.
  return k.items.try_emplace(std::string(key), std::move(value)).first->second;
}

void KLKeychain::forgetKnownItems() {
  auto& k = known();
  std::lock_guard lock(k.mutex);
  k.items.clear();
}

bool KLKeychain::setString(std::string_view value, std::string_view key, platform::ErrorPtr* error) {
  platform::ErrorPtr failure;
  auto& k = known();
  // Writes of one item keep their order in memory as in the file.
  std::lock_guard lock(k.mutex);
  if (Keychain::set(kService, key, value, &failure)) {
    k.items.insert_or_assign(std::string(key), std::string(value));
    return true;
  }
  // What the file holds now is not known.
  k.items.erase(std::string(key));
  // The key names the item; its value is a secret and never logged.
  KLLog(3, "Could not write the keychain item %@: %@", std::string(key),
        failure ? failure->localizedDescription() : std::string("unknown error"));
  if (error) *error = std::move(failure);
  return false;
}

bool KLKeychain::removeItemForKey(std::string_view key) {
  auto& k = known();
  std::lock_guard lock(k.mutex);
  const bool removed = Keychain::remove(kService, key);
  if (removed) {
    k.items.insert_or_assign(std::string(key), std::nullopt);
  } else {
    k.items.erase(std::string(key));
  }
  return removed;
}

}  // namespace lumidor
