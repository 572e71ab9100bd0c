/*
 * Fetches subscriptions with two chained requests and sends the single requests that buy or cancel
 * one. A fetch asks for the full list, then the active entries; the second handler joins both
 * through a shared state, has the active records marked, hands them to KolvaneSdk and only then
 * answers. Purchase and cancellation build their own request and share sendForOne, which reduces
 * the answer to its first subscription.
 */
#include "pipeline/SubscriptionsStore.h"

#include <algorithm>
#include <mutex>

#include "core/Console.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/NetworkController.h"
#include "pipeline/PurchasesInDoubt.h"
#include "pipeline/RequestOperation.h"
#include "pipeline/Subscription.h"
#include "pipeline/StoreSupport.h"
#include "pipeline/SubscriptionsManager.h"

namespace lumidor {

namespace {

using Resource = NetworkRequest::Resource;


// What the two requests of one fetch share; the completion is taken out
// under the lock, so it runs once whatever reports come.
struct SubscriptionsFetchState {
  std::mutex mutex;
  std::function<void(Result<ResourceResponse<SubscriptionList>>)> completion;
  std::optional<SubscriptionList> all, active;
  std::vector<double> maxAges;

  // Clearing the completion leaves nothing for a second report to call. It runs after the lock is
  // released, since a callback reaching this state again would block on a mutex its own thread
  // holds.
  void finish(Result<ResourceResponse<SubscriptionList>> result) {
    std::function<void(Result<ResourceResponse<SubscriptionList>>)> done;
    {
      std::lock_guard lock(mutex);
      done = std::move(completion);
      completion = nullptr;
    }
    if (done) done(std::move(result));
  }
  // True once a result was reported, because finish() empties the completion.
  bool finished() {
    std::lock_guard lock(mutex);
    return !completion;
  }
};

}  // namespace

void SubscriptionsStore::fetchSubscriptions(std::function<void(Result<SubscriptionList>)> completion) const {
  fetch(false, [completion = std::move(completion)](Result<ResourceResponse<SubscriptionList>> result) {
    if (result.isFailure()) return completion(Result<SubscriptionList>::failure(result.error()));
    completion(Result<SubscriptionList>::success(std::move(result.value().resource)));
  });
}

void SubscriptionsStore::fetchSubscriptionsWithExpiration(
    std::function<void(Result<ResourceResponse<SubscriptionList>>)> completion) const {
  fetch(true, std::move(completion));
}

void SubscriptionsStore::fetch(bool withExpiry,
                               std::function<void(Result<ResourceResponse<SubscriptionList>>)> completion) const {
  auto state = std::make_shared<SubscriptionsFetchState>();
  state->completion = std::move(completion);
  // The generation and the ticket are taken before anything is sent, so they mark the moment of
  // the question, not of the answer.
  const std::uint64_t generation = KolvaneSdk::sharedInstance().profileGeneration();
  const auto sentAt = PurchasesInDoubt::ticket();
  platform::ErrorPtr error;
  const auto allRequest = NetworkRequest(Resource::subscriptions()).urlRequest(&error);
  // Built only if the first request was, so the error passed on is that of the first build that
  // failed.
  const auto activeRequest = allRequest ? NetworkRequest(Resource::subscriptionsActive()).urlRequest(&error) : std::nullopt;
  if (!allRequest || !activeRequest) return state->finish(Result<ResourceResponse<SubscriptionList>>::failure(error));

  auto all = RequestOperation::initWithRequest(*allRequest);
  auto active = RequestOperation::initWithRequest(*activeRequest);
  // Success only stores the list; the fetch stays open until the active entries are in. An answer
  // that cannot be mapped leaves `all` without a value, which the second handler reports.
  all->setOnFinished([state, withExpiry](Result<Response> result) {
    if (result.isFailure()) {
      consolePrint("Operation failed - Subscriptions. Error: " + StoreSupport::describe(result.error()));
      return state->finish(Result<ResourceResponse<SubscriptionList>>::failure(result.error()));
    }
    consolePrint("Operation OK - Subscriptions");
    auto list = Subscription::mapResponse(result.value().data);
    std::lock_guard lock(state->mutex);
    state->all = std::move(list);
    if (withExpiry) {
      if (auto maxAge = result.value().maxAge()) state->maxAges.push_back(*maxAge);
    }
  });
  active->setOnFinished([state, withExpiry, generation, sentAt](Result<Response> result) {
    // The full list's failure was the fetch's one report.
    if (state->finished()) return;
    if (result.isFailure()) {
      consolePrint("Operation failed - Active Subscriptions. Error: " + StoreSupport::describe(result.error()));
      return state->finish(Result<ResourceResponse<SubscriptionList>>::failure(result.error()));
    }
    consolePrint("Operation OK - Active Subscriptions");
    auto activeList = Subscription::mapResponse(result.value().data);
    std::optional<SubscriptionList> allList;
    double maxAge = 0;
    {
      std::lock_guard lock(state->mutex);
      if (withExpiry) {
        if (auto age = result.value().maxAge()) state->maxAges.push_back(*age);
        // The merged list is as fresh as its shorter-lived half: ages 300 and 60 give 60, a lone
        // 300 gives 300, none leaves 0.
        if (!state->maxAges.empty()) maxAge = *std::min_element(state->maxAges.begin(), state->maxAges.end());
      }
      // The copy lets the merge run without the lock; it still points at the same records.
      allList = state->all;
    }
    if (!allList || !activeList) {
      return state->finish(Result<ResourceResponse<SubscriptionList>>::failure(
          platform::base::Error::make("kol", -1, "Something went wrong")));
    }
    // The merge marks the records of allList in place and answers a reference to that same list,
    // so allList must outlive merged. An active entry whose id the full list lacks is not in the
    // result.
    const SubscriptionList& merged = SubscriptionsManager().update(*allList, *activeList);
    SubscriptionList activeOnes;
    for (const auto& subscription : merged) {
      if (subscription && subscription->isActive()) activeOnes.push_back(subscription);
    }
    // Comes before finish(), so a completion that asks the SDK for the active subscriptions finds
    // them already handed over.
    KolvaneSdk::sharedInstance().setActiveSubscriptions(std::move(activeOnes), generation);
    // What the profile holds is known again: a subscription whose outcome
    // was unknown is now listed active or not.
    PurchasesInDoubt::settle(PurchasesInDoubt::Kind::subscription, sentAt);
    state->finish(Result<ResourceResponse<SubscriptionList>>::success({merged, maxAge}));
  });
  // The second handler reads what the first stored, so this order has to be set before the
  // operations are queued.
  active->addDependency(all);
  networkController->addOperations({all, active});
}

// The two log lines are kept as bare pointers until the answer comes, so they must live that long;
// the callers pass string literals.
void SubscriptionsStore::sendForOne(const std::optional<platform::net::URLRequest>& request,
                                    const platform::ErrorPtr& buildError, const char* failureLine,
                                    const char* successLine,
                                    std::function<void(Result<std::shared_ptr<Subscription>>)> completion) const {
  if (!request) return completion(Result<std::shared_ptr<Subscription>>::failure(buildError));
  auto operation = RequestOperation::initWithRequest(*request);
  operation->setOnFinished([completion = std::move(completion), failureLine, successLine](Result<Response> result) {
    if (result.isFailure()) {
      consolePrint(failureLine + StoreSupport::describe(result.error()));
      return completion(Result<std::shared_ptr<Subscription>>::failure(result.error()));
    }
    auto list = Subscription::mapResponse(result.value().data);
    // An unreadable answer, an empty list and a null first entry end in the same parse error;
    // entries after the first are ignored.
    if (!list || list->empty() || !list->front()) {
      return completion(Result<std::shared_ptr<Subscription>>::failure(
          platform::base::Error::make(kParseErrorDomain, 1, "Failed to parse Subscription object")));
    }
    consolePrint(successLine);
    completion(Result<std::shared_ptr<Subscription>>::success(list->front()));
  });
  networkController->queue().addOperation(operation);
}

void SubscriptionsStore::purchaseSubscription(const PurchaseParams& params,
                                              std::function<void(Result<std::shared_ptr<Subscription>>)> completion) const {
  platform::ErrorPtr error;
  const auto request = NetworkRequest(Resource::subscriptionPurchase())
                           .urlRequestWithParameters(
                               NetworkRequest::HeaderFields{{"Content-Type", "application/x-www-form-urlencoded"}},
                               NetworkRequest::Parameters{{"subscription_id", params.purchaseGroupId},
                                                          {"offer_version", params.offerVersion},
                                                          {"device_uid", params.deviceUid}},
                               NetworkRequest::Method::post, &error);
  sendForOne(request, error, "Operation failed - purchase subscription ", "Operation OK purchase subscription",
             std::move(completion));
}

void SubscriptionsStore::unsubscribe(const std::shared_ptr<Subscription>& subscription,
                                     std::function<void(Result<std::shared_ptr<Subscription>>)> completion) const {
  // A null subscription counts as one without an activation id and gets the same error.
  const auto activeId = subscription ? subscription->activeSubscriptionId() : std::nullopt;
  if (!activeId) {
    return completion(Result<std::shared_ptr<Subscription>>::failure(
        platform::base::Error::make("kol", -1, "The subscription has no active subscription id to cancel.")));
  }
  platform::ErrorPtr error;
  // The activation and its new status are part of the resource, so the request carries no extra
  // headers or parameters.
  const auto request = NetworkRequest(Resource::changeSubscriptionStatus(*activeId, "canceled"))
                           .urlRequestWithParameters(std::nullopt, std::nullopt, NetworkRequest::Method::put, &error);
  sendForOne(request, error, "Operation failed - unsubscribe ", "Operation OK unsubscribe", std::move(completion));
}

}  // namespace lumidor
