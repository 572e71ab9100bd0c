/*
 * Passes subscription requests to the store and brings each outcome back to the main queue as a
 * value and an error. On failure the value is empty and the error set; on success the error is
 * null. Lists go through handleAllResult(), which allActive() reaches after filtering, while a
 * purchase and a cancellation unpack a single subscription. The store callbacks capture the
 * caller's completion and not this object, so an answer does not need it to exist any more.
 */
#include "pipeline/SubscriptionsApi.h"

#include "middleware/signin/KLDeviceManager.h"
#include "core/Console.h"
#include "pipeline/Subscription.h"
#include "platform/dispatch/Dispatch.h"
#include "model/ProductPurchasableItemViewModelProtocol.h"
#include "pipeline/StoreSupport.h"

namespace lumidor {

namespace {
// Queued even when already on the main thread, so a completion does not run inside the call that
// delivers it.
void onMain(std::function<void()> block) { platform::dispatch::main()->async(std::move(block)); }
}  // namespace

void SubscriptionsApi::handleAllResult(const Result<SubscriptionList>& result, ListCallback completion) {
  if (result.isFailure()) {
    return onMain([completion = std::move(completion), error = result.error()] { completion(std::nullopt, error); });
  }
  // The list is copied into the block, since the referenced result may be gone when it runs; the
  // subscriptions themselves stay shared.
  onMain([completion = std::move(completion), list = result.value()] { completion(list, nullptr); });
}

void SubscriptionsApi::handleAllActiveResult(const Result<SubscriptionList>& result, ListCallback completion) {
  if (result.isFailure()) return handleAllResult(result, std::move(completion));
  SubscriptionList active;
  for (const auto& subscription : result.value()) {
    // Null entries are dropped as well. With none active the caller gets an empty list and no
    // error.
    if (subscription && subscription->isActive()) active.push_back(subscription);
  }
  handleAllResult(Result<SubscriptionList>::success(std::move(active)), std::move(completion));
}

void SubscriptionsApi::all(ListCallback completion) const {
  store.fetchSubscriptions(
      [completion = std::move(completion)](Result<SubscriptionList> result) { handleAllResult(result, completion); });
}

void SubscriptionsApi::allActive(ListCallback completion) const {
  store.fetchSubscriptions(
      [completion = std::move(completion)](Result<SubscriptionList> result) { handleAllActiveResult(result, completion); });
}

void SubscriptionsApi::purchaseSubscriptionWithProductItem(const ProductPurchasableItemViewModelProtocol& productItem,
                                                           OneCallback callback) const {
  // Filled by position, so the order must match the fields of PurchaseParams. Values the item
  // lacks become empty texts, and without userData the language is "en".
  SubscriptionsStore::PurchaseParams params{
      productItem.purchaseGroupId().value_or(""),
      productItem.priceItemId().value_or(""),
      productItem.offerVersion().value_or(""),
      KLDeviceManager::sharedInstance().getDeviceUID(),
      productItem.subscriptionId().value_or(""),
      userData ? userData->regionId : std::string(),
      userData ? userData->userId : std::string(),
      userData ? userData->language : std::string("en"),
  };
  store.purchaseSubscription(params, [callback = std::move(callback)](Result<std::shared_ptr<Subscription>> result) {
    if (result.isFailure()) consolePrint("Operation failed - purchase vod " + StoreSupport::describe(result.error()));
    // The outcome passes the main queue twice before the callback runs.
    onMain([callback, result] {
      // The second pass puts the callback behind blocks that were already waiting when the first
      // one ran.
      onMain([callback, result] {
        if (result.isFailure()) return callback(nullptr, result.error());
        callback(result.value(), nullptr);
      });
    });
  });
}

void SubscriptionsApi::unsubscribeFromSubscription(const std::shared_ptr<Subscription>& subscription,
                                                   OneCallback callback) const {
  store.unsubscribe(subscription, [callback = std::move(callback)](Result<std::shared_ptr<Subscription>> result) {
    if (result.isFailure()) consolePrint("Operation failed - purchase vod " + StoreSupport::describe(result.error()));
    // One pass through the main queue here, against two after a purchase.
    onMain([callback, result] {
      if (result.isFailure()) return callback(nullptr, result.error());
      callback(result.value(), nullptr);
    });
  });
}

}  // namespace lumidor
