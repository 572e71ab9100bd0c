/*
 * Asks for the active user's subscriptions and turns the array that comes back into records.
 * requestUrl() fills region and user id into the configured address; processResponse() notes the
 * answer, checks it, then keeps the mapped records for subscriptions().
 */
#include "middleware/responses/KLActiveSubscriptionsResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLActiveSubscription.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLActiveSubscriptionsResponse::requestUrl() const {
  return KLRequestURL::fill(
      KLConfigurationManager::sharedInstance().PURCHASE_SUBSCRIPTION_URL(),
      {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", KLUserRequestsSupport::activeUserId()}});
}

Any KLActiveSubscriptionsResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  const platform::base::Array* list = response.getArray();
  if (!lastResponsePassed() || !list) {
    KLLog(3, "Failed to process subscription response!");
    return Any();
  }
  Subscriptions subscriptions;
  for (const Any& element : *list) {
    // The null error argument means an element that does not map is dropped without a log line.
    if (auto subscription = KLActiveSubscription::initWithDictionary(element, nullptr)) {
      subscriptions.push_back(std::move(subscription));
    }
  }
  // Replaces the whole list in one step; the early return above leaves subscriptions_ untouched.
  subscriptions_ = std::move(subscriptions);
  return Any();
}

}  // namespace lumidor
