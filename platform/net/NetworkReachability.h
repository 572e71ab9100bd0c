#pragma once
#include <functional>
#include <mutex>

#include "platform/foundation/NotificationCenter.h"

namespace platform::net {

inline constexpr const char* kNetworkReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";
// The user-info key of that notification holding the new status (an integer).
inline constexpr const char* kNetworkReachabilityStatusKey = "status";

enum NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

// Whether the network can be reached, as the app's reachability monitor
// reported it. A desktop is taken to be on Wi-Fi; tests change the status to
// play the network going away and coming back. While the notifier runs, each
// change posts kNetworkReachabilityChangedNotification (object: this monitor)
// on the main queue.
class NetworkReachability {
 public:
  static NetworkReachability& shared();

  NetworkStatus currentReachabilityStatus() const;
  bool isReachable() const { return currentReachabilityStatus() != NotReachable; }
  bool isReachableViaWiFi() const { return currentReachabilityStatus() == ReachableViaWiFi; }
  bool isReachableViaWWAN() const { return currentReachabilityStatus() == ReachableViaWWAN; }

  bool startNotifier();
  void stopNotifier();
  bool isNotifying() const;

  // Sets the status; a change is announced when the notifier runs.
  void setStatusForTesting(NetworkStatus status);

  // Calls `callback` with the new status on every announced change (on the
  // main thread) until the token is removed from the default notification
  // centre.
  foundation::NotificationToken addObserver(std::function<void(NetworkStatus)> callback);

 private:
  NetworkReachability() = default;
  mutable std::mutex mutex_;
  NetworkStatus status_ = ReachableViaWiFi;
  bool notifying_ = false;
};

}  // namespace platform::net
