#pragma once
#include <array>
#include <cstdint>
#include <mutex>

namespace lumidor {

// Whether each of the six screens with help has shown it: 1 dashboard,
// 2 What's On, 3 content options, 4 TV guide, 5 film browsing, 6 live
// player. Kept in KLPersistentStorage under "dashboardHelpShown",
// "myTVHelpShown", "contentOptionsHelpShown", "tvGuideHelpShown",
// "movieHelpShown" and "playScreenHelpShown", which never drops an entry by
// age, so help once closed stays closed after restarts.
class KLHelpSettings {
 public:
  static KLHelpSettings& sharedInstance();

  // Reads the stored flags; all NO when "dashboardHelpShown" is not stored.
  KLHelpSettings();

  bool dashboardHelpShown() const { return flag(1); }
  bool myTVHelpShown() const { return flag(2); }
  bool contentOptionsHelpShown() const { return flag(3); }
  bool tvGuideHelpShown() const { return flag(4); }
  bool movieHelpShown() const { return flag(5); }
  bool playHelpShown() const { return flag(6); }

  // YES for a screen number 1 to 6 whose help was not shown yet.
  bool shouldShowHelpForScreen(std::uint64_t screen) const;
  // Marks a screen number 1 to 6 as shown; saves in every case.
  void setHelpShownForScreen(std::uint64_t screen);
  void saveCurrentStateToPersistedStorage();
  // Every help is shown again.
  void resetAllHelp();
  // Tests sharing a process: the shared settings read the store again, as
  // at a fresh launch, instead of keeping the flags a test set.
  static void resetForTesting();

 private:
  bool flag(std::uint64_t screen) const;

  mutable std::mutex mutex_;
  std::array<bool, 6> shown_{};
};

}  // namespace lumidor
