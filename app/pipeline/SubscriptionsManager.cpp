#include "pipeline/SubscriptionsManager.h"

#include "pipeline/Subscription.h"

namespace lumidor {

const SubscriptionsManager::Subscriptions& SubscriptionsManager::update(const Subscriptions& all,
                                                                        const Subscriptions& changes) const {
  for (const auto& change : changes) {
    if (!change) continue;
    const auto id = change->id();
    if (!id) continue;
    for (const auto& subscription : all) {
      if (subscription && subscription->id() == id) {
        subscription->markActive(change->status(), change->availabilityPeriod(), change->activeSubscriptionId());
        break;
      }
    }
  }
  return all;
}

}  // namespace lumidor
