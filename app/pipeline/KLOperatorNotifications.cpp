/*
 * Fetches a notification list over the network and narrows it to what should show at the moment of
 * delivery. The answer is decoded by the serializer, then handed to the main queue, where filter
 * applies the version rule, the time window and the seen list in that order. The object holds no
 * changing state: acknowledgements live in the user defaults and are read again for each filter
 * run, so a key marked through one instance counts for the next.
 */
#include "pipeline/KLOperatorNotifications.h"

#include <cctype>
#include <charconv>
#include <memory>

#include "core/KLConfigurationManager.h"
#include "core/OperatorNotificationSerializer.h"
#include "core/Networking.h"
#include "platform/base/Clock.h"
#include "platform/base/Console.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URL.h"

namespace lumidor {

using platform::base::Console::print;

namespace {

// An optional text as the platform writes it in a string.
std::string optionalText(const std::optional<std::string>& text) {
  return text ? "Optional(\"" + *text + "\")" : std::string("nil");
}

}  // namespace

void KLOperatorNotifications::availableNotifications(Completion completion) const {
  const std::string address = KLConfigurationManager::sharedInstance().OPERATOR_NOTIFICATIONS_URL();
  if (address.empty()) {
    print("OperatorNotifications URL not present.");
    if (completion) completion({});
    return;
  }
  // Parsing alone is not enough: a bare path such as "list.json" has neither scheme nor host and
  // could not be fetched.
  auto url = platform::net::URL::parse(address);
  if (!url || url->scheme().empty() || url->host().empty()) {
    if (completion) completion({});
    return;
  }

  // The decode function shares ownership of the serializer, since it may be called after this
  // method has returned.
  auto serializer = std::make_shared<OperatorNotificationSerializer>();
  std::function<std::optional<std::vector<KLOperatorNotificationPtr>>(const Networking::Data&)> decode =
      [serializer](const Networking::Data& body) { return serializer->serialize(body); };
  // The callback works on a copy, because the caller's object may be gone by the time the answer
  // arrives.
  const KLOperatorNotifications self = *this;
  Networking().getJSON<KLOperatorNotificationPtr>(
      address, decode, platform::net::URLRequest::CachePolicy::reloadIgnoringLocalCacheData,
      [self, completion](std::optional<std::vector<KLOperatorNotificationPtr>> list, int status,
                         std::optional<std::string> errorText) {
        // A missing list means the load or the decoding failed; an empty list takes the normal
        // path below and is reported as "Got 0 notification."
        if (!list) {
          print("No notifications present. StatusCode: " + std::to_string(status) + ", Error:" +
                optionalText(errorText));
          platform::dispatch::main()->async([completion] {
            if (completion) completion({});
          });
          return;
        }
        platform::dispatch::main()->async([self, completion, list = std::move(*list)] {
          print("Got " + std::to_string(list.size()) + " notification" + (list.size() >= 2 ? "s" : "") + ".");
          // Clock and seen list are read here, at delivery, so a notification that expired or was
          // acknowledged during the load is left out.
          auto shown = self.filter(list, platform::base::Clock::currentDate());
          if (completion) completion(std::move(shown));
        });
      });
}

// Rewrites the whole stored array with the new key at the end. Marking twice stores the key twice,
// which makes no difference to filter, as it asks just whether the key occurs.
void KLOperatorNotifications::markNotificationAsSeen(const KLOperatorNotification& notification) const {
  auto& defaults = platform::foundation::UserDefaults::standard();
  platform::base::Array seen;
  for (const auto& key : seenNotificationKeys()) seen.emplace_back(key);
  seen.emplace_back(notification.key());
  defaults.setObject(platform::base::Any(std::move(seen)), userDefaultsKey);
  defaults.synchronize();
}

std::vector<std::string> KLOperatorNotifications::seenNotificationKeys() const {
  auto stored = platform::foundation::UserDefaults::standard().arrayForKey(userDefaultsKey);
  std::vector<std::string> keys;
  if (!stored) return keys;
  for (const auto& value : *stored) {
    const std::string* text = value.getString();
    // One element that isn't a text empties the whole result, including the keys already gathered.
    if (!text) return {};
    keys.push_back(*text);
  }
  return keys;
}

std::vector<KLOperatorNotificationPtr> KLOperatorNotifications::filter(
    const std::vector<KLOperatorNotificationPtr>& notifications, platform::base::Date now) const {
  const auto major = appMajorVersion();
  // The window bounds are compared in milliseconds since 1970, while the date gives seconds:
  // 1700000000.5 becomes 1700000000500.
  const double nowMilliseconds = now.timeIntervalSince1970() * 1000.0;
  const auto seen = seenNotificationKeys();
  std::vector<KLOperatorNotificationPtr> shown;
  for (const auto& notification : notifications) {
    // The version check comes before the window check, so its console lines also appear for
    // notifications outside their window.
    if (!notification || !matchesVersion(*notification, major)) continue;
    if (notification->start() > nowMilliseconds || nowMilliseconds > notification->end()) continue;
    // The seen list matters for one-time notifications alone; others keep showing until their
    // window ends, even when marked.
    if (notification->oneTime()) {
      const std::string key = notification->key();
      bool wasSeen = false;
      for (const auto& s : seen) wasSeen = wasSeen || s == key;
      if (wasSeen) continue;
    }
    shown.push_back(notification);
  }
  return shown;
}

bool KLOperatorNotifications::matchesVersion(const KLOperatorNotification& notification,
                                             std::optional<std::int64_t> major) {
  if (!major) {
    print("Failed to get Major version from main bundle.");
    return false;
  }
  const auto min = notification.minIosVersion();
  const auto max = notification.maxIosVersion();
  // Zero means no bound. With min 5 and max 0, version 7 passes the test below; with min 3 and max
  // 6 it doesn't.
  if (min == 0 && max == 0) {
    print("Notification for all versions. " + notification.description());
    return true;
  }
  if (min <= *major && (max == 0 || *major <= max)) return true;
  print("Notification not matching current version. " + notification.description());
  return false;
}

// For "build 12.4" first stops at 6 and last at 8, so the digits "12" give 12. A text without
// digits gives nothing.
std::optional<std::int64_t> KLOperatorNotifications::majorVersionOf(std::string_view buildNumber) {
  std::size_t first = 0;
  while (first < buildNumber.size() && !std::isdigit(static_cast<unsigned char>(buildNumber[first]))) ++first;
  if (first == buildNumber.size()) return std::nullopt;
  std::size_t last = first;
  while (last < buildNumber.size() && std::isdigit(static_cast<unsigned char>(buildNumber[last]))) ++last;
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(buildNumber.data() + first, buildNumber.data() + last, value);
  if (ec != std::errc()) return std::nullopt;  // too many digits for a version
  return value;
}

std::optional<std::int64_t> KLOperatorNotifications::appMajorVersion() {
  auto version = platform::foundation::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
  const std::string* text = version.getString();
  // Without a readable version matchesVersion refuses every notification, so filter returns an
  // empty list.
  if (!text) return std::nullopt;
  return majorVersionOf(*text);
}

}  // namespace lumidor
