#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/KLOperatorNotification.h"
#include "platform/base/Date.h"

namespace lumidor {

// Fetches the operator's notifications from OPERATOR_NOTIFICATIONS_URL
// (unsigned, uncached), keeps those meant for this app version, inside their
// time window and, for one-time ones, not yet acknowledged, and remembers
// acknowledgements in the user defaults under "KLOperatorNotificationsKey".
// Callers make a new one for each use; console lines go to standard output.
class KLOperatorNotifications {
 public:
  using Completion = std::function<void(std::vector<KLOperatorNotificationPtr> notifications)>;

  const std::string userDefaultsKey = "KLOperatorNotificationsKey";

  // The completion runs once on the main queue; without an address (or
  // with one that makes no URL) at once on the calling thread, empty.
  void availableNotifications(Completion completion) const;
  // Appends the notification's key to the seen list.
  void markNotificationAsSeen(const KLOperatorNotification& notification) const;

  // The seen list: empty when missing or not an array of texts.
  std::vector<std::string> seenNotificationKeys() const;
  // The server's list narrowed to what shows now, in the server's order:
  // version rule, time window (bounds included), seen state of one-time ones.
  std::vector<KLOperatorNotificationPtr> filter(const std::vector<KLOperatorNotificationPtr>& notifications,
                                                platform::base::Date now) const;
  // Whether the app major version allows the notification (console lines as
  // the fetch writes them); nothing for `major` drops it.
  static bool matchesVersion(const KLOperatorNotification& notification, std::optional<std::int64_t> major);
  // The first run of decimal digits of a build number ("3.2.1" gives 3).
  static std::optional<std::int64_t> majorVersionOf(std::string_view buildNumber);
  // majorVersionOf the app's CFBundleVersion.
  static std::optional<std::int64_t> appMajorVersion();
};

}  // namespace lumidor
