#pragma once
#include "platform/base/Error.h"
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace lumidor {

// The app's keychain wrapper: string items by key, all under the app's one
// keychain service, as the middleware client keeps the device id, the
// sign-in PIN and each profile's access token.
//
// The wrapper's accessibility value (3 before every use by the middleware
// client: readable after the first unlock, on this device only) is kept
// and answered; our keychain stand-in has a single class, one owner-only
// file, so the value changes nothing about where the item lives.
class KLKeychain {
 public:
  KLKeychain() = delete;

  // The service every item of the app is kept under.
  static constexpr const char* kService = "tv.lumidor.LumidorTV";
  // The accessibility value the middleware client sets before each use.
  static constexpr int kAccessibleAfterFirstUnlockThisDeviceOnly = 3;

  static void setAccessibility(int accessibility);
  static int accessibility();

  // nullopt when there is no item. The file is read once per item: later
  // reads (every signed request asks for its token) answer from memory.
  static std::optional<std::string> stringForKey(std::string_view key);
  // Adds or replaces the item; false when it could not be written (logged),
  // and why (a full disk) in *error when given.
  static bool setString(std::string_view value, std::string_view key, platform::ErrorPtr* error = nullptr);
  // True when no item is left under the key.
  static bool removeItemForKey(std::string_view key);
  // Forgets what was read, so the next read goes to the file again (a test
  // that changes the keychain file behind the app's back).
  static void forgetKnownItems();

 private:
  static std::atomic<int> accessibility_;
};

}  // namespace lumidor
