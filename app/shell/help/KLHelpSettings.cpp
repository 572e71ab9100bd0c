/*
 * Keeps one flag per help screen in memory and writes them through to persistent storage. The
 * flags are loaded once, when the shared instance is first used, and each change saves the whole
 * set. A mutex guards the array, and storage is read and written outside it.
 */
#include "shell/help/KLHelpSettings.h"

#include "core/KLPersistentStorage.h"

namespace lumidor {

namespace {

constexpr std::array<const char*, 6> kKeys = {"dashboardHelpShown", "myTVHelpShown",  "contentOptionsHelpShown",
                                              "tvGuideHelpShown",   "movieHelpShown", "playScreenHelpShown"};

// Screen numbers start at 1 and slots at 0, so screen 6 is slot 5. flag does not check its
// argument, so callers test the number here first.
bool validScreen(std::uint64_t screen) { return screen >= 1 && screen <= kKeys.size(); }

}  // namespace

KLHelpSettings& KLHelpSettings::sharedInstance() {
  static KLHelpSettings instance;
  return instance;
}

KLHelpSettings::KLHelpSettings() {
  if (KLPersistentStorage::getObjectForKey(kKeys[0]).isNull()) return;
  for (std::size_t i = 0; i < kKeys.size(); ++i) shown_[i] = KLPersistentStorage::getObjectForKey(kKeys[i]).boolValue();
}

void KLHelpSettings::resetForTesting() {
  // A fresh instance reads the store; only its flags are copied, as the shared mutex must stay in
  // place.
  const KLHelpSettings stored;
  KLHelpSettings& shared = sharedInstance();
  std::lock_guard lock(shared.mutex_);
  shared.shown_ = stored.shown_;
}

bool KLHelpSettings::flag(std::uint64_t screen) const {
  std::lock_guard lock(mutex_);
  return shown_[screen - 1];
}

bool KLHelpSettings::shouldShowHelpForScreen(std::uint64_t screen) const {
  return validScreen(screen) && !flag(screen);
}

void KLHelpSettings::setHelpShownForScreen(std::uint64_t screen) {
  if (validScreen(screen)) {
    std::lock_guard lock(mutex_);
    shown_[screen - 1] = true;
  }
  saveCurrentStateToPersistedStorage();
}

void KLHelpSettings::saveCurrentStateToPersistedStorage() {
  std::array<bool, 6> shown;
  {
    std::lock_guard lock(mutex_);
    shown = shown_;
  }
  for (std::size_t i = 0; i < kKeys.size(); ++i) KLPersistentStorage::setObject(platform::base::Any(shown[i]), kKeys[i]);
}

void KLHelpSettings::resetAllHelp() {
  {
    std::lock_guard lock(mutex_);
    shown_.fill(false);
  }
  saveCurrentStateToPersistedStorage();
}

}  // namespace lumidor
