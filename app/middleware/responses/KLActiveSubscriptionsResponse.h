#pragma once
#include <memory>
#include <vector>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

class KLActiveSubscription;

// The current user's active subscriptions: GET PURCHASE_SUBSCRIPTION_URL.
// The answer is a bare array.
class KLActiveSubscriptionsResponse : public KLServerResponse {
 public:
  using Subscriptions = std::vector<std::shared_ptr<KLActiveSubscription>>;

  std::string requestUrl() const override;

  // Fills `subscriptions` from a passing array answer (elements that do not
  // map are left out); otherwise logs "Failed to process subscription
  // response!" and leaves it empty. Answers nothing (Null).
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

  const Subscriptions& subscriptions() const { return subscriptions_; }

 private:
  Subscriptions subscriptions_;
};

}  // namespace lumidor
