/*
 * Reads, writes and removes string items in the platform keychain, all under the one service name
 * kService, so that a key alone picks out an item. A failed write is logged here and answered with
 * false, while reads and removals hand the platform's answer straight on.
 */
#include "middleware/KLKeychain.h"

#include "core/KLLogger.h"
#include "platform/security/Keychain.h"

namespace lumidor {

using platform::security::Keychain;

std::atomic<int> KLKeychain::accessibility_{0};

void KLKeychain::setAccessibility(int accessibility) { accessibility_.store(accessibility); }

int KLKeychain::accessibility() { return accessibility_.load(); }

std::optional<std::string> KLKeychain::stringForKey(std::string_view key) { return Keychain::get(kService, key); }

bool KLKeychain::setString(std::string_view value, std::string_view key) {
  platform::base::ErrorPtr error;
  if (Keychain::set(kService, key, value, &error)) return true;
  // The key names the item; its value is a secret and never logged.
  KLLog(3, "Could not write the keychain item %@: %@", std::string(key),
        error ? error->localizedDescription() : std::string("unknown error"));
  return false;
}

bool KLKeychain::removeItemForKey(std::string_view key) { return Keychain::remove(kService, key); }

}  // namespace lumidor
