/*
 * Keeps all theme stamps in a single defaults entry, so changing one stamp means reading the
 * dictionary, editing it and storing it whole. Both functions that write hold the same mutex until
 * the defaults are synchronized; the two that read take no lock.
 */
#include "core/NSUserDefaults+Additions.h"

#include <mutex>

namespace lumidor::NSUserDefaultsAdditions {

using platform::base::Any;
using platform::base::Dictionary;
using platform::foundation::UserDefaults;

namespace {
// A stamp change reads, changes and stores the whole dictionary: two
// packages answered on two threads must not lose one another's stamp.
std::mutex& stampsMutex() {
  // Never freed, so a thread still running at program exit can lock it.
  static auto* m = new std::mutex;
  return *m;
}
}  // namespace

std::optional<std::string> themeLastModifiedForKey(UserDefaults& defaults, std::string_view key) {
  auto stamps = themeLastModified(defaults);
  if (!stamps) return std::nullopt;
  // A value that is not a string counts as no stamp.
  if (const std::string* stamp = (*stamps)[key].getString()) return *stamp;
  return std::nullopt;
}

void setThemeLastModified(UserDefaults& defaults, const std::optional<std::string>& stamp, std::string_view key) {
  std::lock_guard lock(stampsMutex());
  Dictionary stamps = defaults.dictionaryForKey(kKLThemeLastModifiedKey).value_or(Dictionary());
  if (stamp) {
    stamps.set(std::string(key), *stamp);
  } else {
    stamps.erase(key);
  }
  // Removing the last stamp stores an empty dictionary; only removeThemeLastModified drops the
  // entry itself.
  defaults.setObject(Any(std::move(stamps)), kKLThemeLastModifiedKey);
  defaults.synchronize();
}

std::optional<Dictionary> themeLastModified(UserDefaults& defaults) {
  return defaults.dictionaryForKey(kKLThemeLastModifiedKey);
}

void removeThemeLastModified(UserDefaults& defaults) {
  std::lock_guard lock(stampsMutex());
  defaults.removeObjectForKey(kKLThemeLastModifiedKey);
  defaults.synchronize();
}

}  // namespace lumidor::NSUserDefaultsAdditions
