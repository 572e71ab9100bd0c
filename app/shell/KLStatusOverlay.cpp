/*
 * Records each information text under a mutex and passes it on to a single, replaceable listener.
 */
#include "shell/KLStatusOverlay.h"

namespace lumidor {

KLStatusOverlay& KLStatusOverlay::sharedInstance() {
  static KLStatusOverlay* instance = new KLStatusOverlay();
  return *instance;
}

void KLStatusOverlay::showInfoStatus(const std::optional<std::string>& text) {
  Listener listener;
  {
    std::lock_guard lock(mutex_);
    shown_.push_back(text);
    listener = listener_;
  }
  // Called on a copy after the lock is released, so a listener may use the overlay again without
  // deadlocking.
  if (listener) listener(text);
}

std::vector<std::optional<std::string>> KLStatusOverlay::shownInfoStatuses() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void KLStatusOverlay::setInfoStatusListener(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

}  // namespace lumidor
