#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Error.h"

// Secret string items (PINs, access tokens, the device identifier) kept by
// service and account, as the app kept them in the platform's keychain.
//
// The items live in one file readable by the owner only,
// <home>/Library/Keychains/keychain.json, rewritten atomically on every
// change. Every call reads the file afresh, so a change of home (each test
// has its own) is seen at once. A file that cannot be parsed reads as empty
// and is reported on the system log; a read never touches it, and the next
// write moves it aside to keychain.json.corrupt before writing a new one.
namespace platform::security {

class Keychain {
 public:
  static std::optional<std::string> get(std::string_view service, std::string_view account,
                                        ErrorPtr* error = nullptr);
  // Adds or replaces the item.
  static bool set(std::string_view service, std::string_view account, std::string_view value,
                  ErrorPtr* error = nullptr);
  // True when the item is gone afterwards (also when there was none).
  static bool remove(std::string_view service, std::string_view account, ErrorPtr* error = nullptr);

  // The file the items are kept in (its folder is created when missing).
  static std::string filePath();
};

}  // namespace platform::security
