#pragma once
#include <memory>
#include <vector>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

class KLSubscription;

// All subscriptions of the region: GET PURCHASE_SUBSCRIPTIONS_URL.
class KLSubscriptionsResponse : public KLServerResponse {
 public:
  using Subscriptions = std::vector<std::shared_ptr<KLSubscription>>;

  std::string requestUrl() const override;

  // Fills `subsbscriptions` from a passing answer's "list" (elements that
  // do not map are left out); otherwise logs "Failed to process
  // subscription response!" and leaves it empty. Answers nothing (Null).
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

  const Subscriptions& subsbscriptions() const { return subsbscriptions_; }

 private:
  Subscriptions subsbscriptions_;
};

}  // namespace lumidor
