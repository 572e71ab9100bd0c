/*
 * Stores a network status under a mutex and announces changes through the default notification
 * center. A change is recorded even while the notifier is stopped, but it is not announced later
 * when the notifier starts. Observers are tied to this object as the sender.
 */
#include "platform/net/NetworkReachability.h"

#include "platform/dispatch/Dispatch.h"

namespace platform::net {

NetworkReachability& NetworkReachability::shared() {
  // The instance is not destroyed at exit, so queued blocks that hold this stay valid.
  static NetworkReachability* instance = new NetworkReachability();
  return *instance;
}

NetworkStatus NetworkReachability::currentReachabilityStatus() const {
  std::lock_guard lock(mutex_);
  return status_;
}

bool NetworkReachability::startNotifier() {
  std::lock_guard lock(mutex_);
  notifying_ = true;
  return true;
}

void NetworkReachability::stopNotifier() {
  std::lock_guard lock(mutex_);
  notifying_ = false;
}

bool NetworkReachability::isNotifying() const {
  std::lock_guard lock(mutex_);
  return notifying_;
}

void NetworkReachability::setStatusForTesting(NetworkStatus status) {
  {
    std::lock_guard lock(mutex_);
    if (status_ == status) return;
    status_ = status;
    if (!notifying_) return;
  }
  // Queued after the lock is released. The status is captured by value, so each change reports its
  // own value even if another follows before the main queue runs.
  dispatch::main()->async([this, status] {
    base::Dictionary info;
    info.set(kNetworkReachabilityStatusKey, static_cast<int>(status));
    foundation::NotificationCenter::defaultCenter().post(kNetworkReachabilityChangedNotification, this,
                                                         std::move(info));
  });
}

foundation::NotificationToken NetworkReachability::addObserver(std::function<void(NetworkStatus)> callback) {
  return foundation::NotificationCenter::defaultCenter().addObserver(
      nullptr, kNetworkReachabilityChangedNotification, this,
      [callback = std::move(callback)](const foundation::Notification& n) {
        callback(static_cast<NetworkStatus>(n.userInfo[kNetworkReachabilityStatusKey].intValue()));
      });
}

}  // namespace platform::net
