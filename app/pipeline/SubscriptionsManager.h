#pragma once
#include <memory>
#include <vector>

namespace lumidor {

class Subscription;

// The merge rule of the subscriptions store: the user's active entries mark
// the subscriptions of the full list they name.
class SubscriptionsManager {
 public:
  using Subscriptions = std::vector<std::shared_ptr<Subscription>>;

  // For each change in order, the first subscription of `all` with the
  // change's id takes its status, availability period (the same object) and
  // activeSubscriptionId and becomes active; a change matching none is
  // dropped. A change without an id matches nothing (it names no
  // subscription). Answers `all` itself: same records, same order.
  const Subscriptions& update(const Subscriptions& all, const Subscriptions& changes) const;
};

}  // namespace lumidor
