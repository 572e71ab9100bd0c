#include "pipeline/SubscriptionsManager.h"

#include "pipeline/Subscription.h"

namespace lumidor {

const SubscriptionsManager::Subscriptions& SubscriptionsManager::update(const Subscriptions& all,
                                                                        const Subscriptions& changes) const {
  for (const auto& change : changes) {
    if (!change) continue;
    // Ids compare as optionals: two absent ids are equal, an absent and a
    // present one are not.
    const auto id = change->id();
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
