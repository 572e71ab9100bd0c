#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "pipeline/NetworkRequest.h"
#include "pipeline/Response.h"
#include "pipeline/Result.h"

namespace lumidor {

class NetworkControllerProtocol;
class Subscription;

using SubscriptionList = std::vector<std::shared_ptr<Subscription>>;

// What the channels data collector holds the subscriptions store through.
class SubscriptionsStoreProtocol {
 public:
  virtual ~SubscriptionsStoreProtocol() = default;
  virtual void fetchSubscriptionsWithExpiration(
      std::function<void(Result<ResourceResponse<SubscriptionList>>)> completion) const = 0;
};

// The request pipeline's store of subscriptions: fetches the subscriptions
// offered to the user with the user's active entries and merges them, buys
// a subscription and cancels one. It keeps nothing between operations.
//
// Every completion runs exactly once, on the thread on which the last
// request it waited for finished (a session's delegate queue, never the
// main thread), or at once on the calling thread when no request could be
// built. A fetch that succeeds replaces KolvaneSdk's active subscriptions
// with the merged entries that are active.
class SubscriptionsStore : public SubscriptionsStoreProtocol {
 public:
  using PurchaseParams = NetworkRequest::Resource::PurchaseParams;

  explicit SubscriptionsStore(std::shared_ptr<NetworkControllerProtocol> networkController)
      : networkController(std::move(networkController)) {}

  const std::shared_ptr<NetworkControllerProtocol> networkController;

  // All subscriptions, then (once that request finished) the active
  // entries, merged. A failed request completes with its error; lists that
  // cannot be read, with "Something went wrong" ("kol", -1).
  void fetchSubscriptions(std::function<void(Result<SubscriptionList>)> completion) const;
  // The same, with the smallest max-age of the two answers (0 without one).
  void fetchSubscriptionsWithExpiration(
      std::function<void(Result<ResourceResponse<SubscriptionList>>)> completion) const override;
  // POSTs subscription_id (the purchase group id), offer_version and
  // device_uid as a form; the first subscription of the answer.
  void purchaseSubscription(const PurchaseParams& params,
                            std::function<void(Result<std::shared_ptr<Subscription>>)> completion) const;
  // PUTs the status "canceled" of the subscription's activation; the first
  // subscription of the answer. A subscription without activeSubscriptionId
  // names no activation: that error at once, nothing sent.
  void unsubscribe(const std::shared_ptr<Subscription>& subscription,
                   std::function<void(Result<std::shared_ptr<Subscription>>)> completion) const;

  static constexpr const char* kParseErrorDomain = "kolvanne";

 private:
  void fetch(bool withExpiry, std::function<void(Result<ResourceResponse<SubscriptionList>>)> completion) const;
  void sendForOne(const std::optional<platform::net::URLRequest>& request, const platform::ErrorPtr& buildError,
                  const char* failureLine, const char* successLine,
                  std::function<void(Result<std::shared_ptr<Subscription>>)> completion) const;
};

}  // namespace lumidor
