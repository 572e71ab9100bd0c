#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Any.h"

namespace platform::foundation {

// A folder of read-only resources, as the platform's bundles are: the app's
// main bundle is the resources folder (Paths::resourcesDir(), followed as it
// changes), and other bundles are folders inside it (a theme's "*.bundle").
//
// The information dictionary is the flat JSON object in Info.json at the
// bundle's top (CFBundleIdentifier, CFBundleShortVersionString, ...).
class Bundle {
 public:
  static Bundle& main();
  // A bundle over an existing folder; nullptr when there is no such folder.
  static std::shared_ptr<Bundle> bundleWithPath(const std::string& path);

  std::string bundlePath() const;
  std::string resourcePath() const { return bundlePath(); }

  // The path of "name.type" (or "name" when type is empty, where name may
  // carry its own extension), looked up in `subdirectory` (empty: the top):
  // for a given localization ("fr" or "fr.lproj") in that localization's
  // folder, else first outside any localization folder and then in the
  // development region's folder (CFBundleDevelopmentRegion, default "en")
  // and "Base.lproj". nullopt when not found.
  std::optional<std::string> pathForResource(std::string_view name, std::string_view type,
                                             std::string_view subdirectory = {},
                                             std::string_view localization = {}) const;

  // Read once per bundle folder; empty when Info.json is missing or unreadable.
  base::Dictionary infoDictionary() const;
  base::Any objectForInfoDictionaryKey(std::string_view key) const;
  std::string bundleIdentifier() const;  // "" when unknown

 private:
  explicit Bundle(std::string path) : path_(std::move(path)) {}
  std::string path_;  // empty for the main bundle: follow Paths::resourcesDir()
};

}  // namespace platform::foundation
