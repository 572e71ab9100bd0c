#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Any.h"
#include "platform/foundation/UserDefaults.h"

namespace lumidor {

// The app's additions to the user defaults: the last-modified stamps of
// downloaded theme packages (the Last-Modified header text of each theme
// package answer), kept as one dictionary from theme key to stamp under
// "kKLThemeLastModifiedKey".
namespace NSUserDefaultsAdditions {

inline constexpr const char* kKLThemeLastModifiedKey = "kKLThemeLastModifiedKey";

// The stamp stored for the theme key; nothing when there is none.
std::optional<std::string> themeLastModifiedForKey(platform::foundation::UserDefaults& defaults,
                                                   std::string_view key);
// Sets the key's stamp (nothing removes it), stores the dictionary back and
// writes the defaults at once.
void setThemeLastModified(platform::foundation::UserDefaults& defaults, const std::optional<std::string>& stamp,
                          std::string_view key);
// The whole stamps dictionary; nothing when none is stored.
std::optional<platform::base::Dictionary> themeLastModified(platform::foundation::UserDefaults& defaults);
// Removes the stamps dictionary and writes the defaults at once.
void removeThemeLastModified(platform::foundation::UserDefaults& defaults);

}  // namespace NSUserDefaultsAdditions
}  // namespace lumidor
