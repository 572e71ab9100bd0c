/*
 * Fetches the region's subscriptions and keeps those that map to records. The answer must pass the
 * common check and carry a "list"; the result is read through the accessor, as the return value is
 * Null either way.
 */
#include "middleware/responses/KLSubscriptionsResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/records/KLSubscription.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLSubscriptionsResponse::requestUrl() const {
  return KLRequestURL::fill(KLConfigurationManager::sharedInstance().PURCHASE_SUBSCRIPTIONS_URL(),
                            {{"{regionId}", KLUserRequestsSupport::region()}});
}

Any KLSubscriptionsResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  const platform::base::Array* list = response["list"].getArray();
  if (!lastResponsePassed() || !list) {
    KLLog(3, "Failed to process subscription response!");
    return Any();
  }
  // Built aside and moved in at the end, so a new answer replaces the former subscriptions rather
  // than adding to them.
  Subscriptions subscriptions;
  for (const Any& element : *list) {
    if (auto subscription = KLSubscription::initWithDictionary(element, nullptr)) {
      subscriptions.push_back(std::move(subscription));
    }
  }
  subsbscriptions_ = std::move(subscriptions);
  return Any();
}

}  // namespace lumidor
