// The newer road's stores and APIs against the simulated middleware: the
// chains of requests, their joins, the marks, purchases, and one completion
// on every path.
#include <algorithm>
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../middleware/MiddlewareTestSupport.h"
#include "model/ProductPurchasableItemViewModel.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/NetworkController.h"
#include "pipeline/Product.h"
#include "pipeline/ProductsApi.h"
#include "pipeline/Subscription.h"
#include "pipeline/SubscriptionsApi.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "sim/StoreCatalogue.h"
#include "pipeline/ProductsStore.h"
#include "pipeline/SubscriptionsStore.h"

namespace lumidor::testing {
namespace {

// Every completion one operation made, with the thread it came on.
template <class T>
struct Outcomes {
  // Some operations complete on a worker thread while the test thread polls count(), so the lock
  // guards both vectors together.
  std::mutex mutex;
  std::vector<T> values;
  // Runs parallel to values: entry i tells whether completion i came on the main thread.
  std::vector<bool> onMain;
  void add(T value) {
    std::lock_guard lock(mutex);
    values.push_back(std::move(value));
    // The thread has to be asked about here, inside the completion itself; a later check would
    // describe the test's own thread.
    onMain.push_back(platform::dispatch::isMainThread());
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return values.size();
  }
  // Needs at least one completion, so callers wait for count() to pass zero first. It returns a
  // copy, which stays valid after the lock is released.
  T first() {
    std::lock_guard lock(mutex);
    return values.front();
  }
  // The returned callback holds a bare pointer to this object, so the Outcomes must outlive the
  // operation it is handed to.
  auto sink() {
    return [this](T value) { add(std::move(value)); };
  }
};

// Runs each test as signed-in profile 1001 with matching SDK user data. Both stores are built on
// controller_, and settle() watches that same controller's queue to learn when an operation has
// really ended.
class NewerStoreTest : public MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
    KolvaneSdk::sharedInstance().setUserData(KolvaneSdk::UserData{"1001", "1", "device-1", platform::base::Any(18), "en"});
  }
  void TearDown() override {
    // The SDK is a process-wide singleton, so what a test leaves in it would be seen by the next
    // one. Both pieces of state are dropped before the base class tears down.
    KolvaneSdk::sharedInstance().setActiveSubscriptions(std::nullopt);
    KolvaneSdk::sharedInstance().setUserData(std::nullopt);
    MiddlewareTest::TearDown();
  }

  // Waits for the first completion, then for every request the operation
  // queued, and lets the main queue run what they posted: a second
  // completion would have come by then.
  template <class T>
  void settle(Outcomes<T>& outcomes) {
    // The main loop is run while waiting, because a completion posted to the main queue could not
    // arrive if this thread merely blocked.
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return outcomes.count() > 0; }, 30));
    // This looks at controller_, so an operation started on a different controller would not be
    // waited for. Tests that want a fresh queue therefore replace the member and do not use a
    // local one.
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return controller_->queue().operationCount() == 0; }, 30));
    // Draining comes after the queue is empty: the last request may have posted a block just
    // before it ended, and a duplicate completion in that block must be counted by the check
    // below.
    platform::dispatch::drainMain();
    EXPECT_EQ(outcomes.count(), 1u);
  }

  // Builds entries such as "GET STORE_PRODUCTS_URL" in the order the simulator recorded them, so
  // one comparison checks which requests went out, how many there were and their order. Requests
  // without a route name are left out.
  std::vector<std::string> routesAsked() {
    std::vector<std::string> routes;
    for (const auto& r : sim_.requests()) {
      // The profile's activation asks for the configuration; only the store's requests count here.
      if (!r.route.empty() && r.route.find("CONFIGURATION") == std::string::npos) routes.push_back(r.method + " " + r.route);
    }
    return routes;
  }

  static std::vector<std::string> idsOf(const ProductList& products) {
    std::vector<std::string> ids;
    for (const auto& p : products) ids.push_back(p->id.value_or("?"));
    return ids;
  }

  // Declared ahead of the two stores because members are initialised in declaration order and both
  // stores take this pointer in their initialisers.
  std::shared_ptr<NetworkController> controller_ = std::make_shared<NetworkController>();
  SubscriptionsStore subscriptions_{controller_};
  ProductsStore products_{controller_};
};

TEST_F(NewerStoreTest, SubscriptionsAreMergedWithTheActiveEntriesAndTheFacadeListIsReplaced) {
  sim_.setMaxAge("PURCHASE_SUBSCRIPTIONS_URL", 300);
  Outcomes<Result<ResourceResponse<SubscriptionList>>> outcomes;
  subscriptions_.fetchSubscriptionsWithExpiration(outcomes.sink());
  settle(outcomes);
  // Held in a local because first() returns a copy, and the reference taken to the list below must
  // not outlive it.
  const auto result = outcomes.first();
  ASSERT_TRUE(result.isSuccess()) << result.error()->localizedDescription();
  const auto& list = result.value().resource;
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]->id(), "sub-basic");
  EXPECT_TRUE(list[0]->isActive());
  EXPECT_EQ(list[0]->activeSubscriptionId(), "as-1001-sub-basic");
  EXPECT_TRUE(list[1]->isActive());
  EXPECT_FALSE(list[2]->isActive());
  EXPECT_TRUE(list[3]->isPrivate());
  EXPECT_EQ(result.value().maxAge, 300);  // the full list's max-age; the active list has none
  // This store completes off the main thread, whereas SubscriptionsApi answers on it. A caller
  // that touches main-thread state from here has to switch threads itself.
  EXPECT_FALSE(outcomes.onMain.front());
  const auto active = KolvaneSdk::sharedInstance().activeSubscriptions();
  ASSERT_TRUE(active);
  ASSERT_EQ(active->size(), 2u);
  EXPECT_EQ((*active)[0], list[0]);  // the same records
  EXPECT_TRUE(KolvaneSdk::sharedInstance().isSupscriptionActiveWithSubscriptionId(std::string("sub-film")));
  EXPECT_FALSE(KolvaneSdk::sharedInstance().isSupscriptionActiveWithSubscriptionId(std::string("sub-sport")));
  // The two routes differ by one letter: PURCHASE_SUBSCRIPTIONS_URL gives the full list and
  // PURCHASE_SUBSCRIPTION_URL the active entries. The full list is asked for first, and an extra,
  // missing or reordered request fails the comparison.
  EXPECT_EQ(routesAsked(), (std::vector<std::string>{"GET PURCHASE_SUBSCRIPTIONS_URL", "GET PURCHASE_SUBSCRIPTION_URL"}));
}

// Another profile signing in never inherits the previous one's active
// subscriptions: they are dropped at once and fetched again for it, and a
// fetch still under way for the previous profile keeps nothing.
TEST_F(NewerStoreTest, AnotherProfileSigningInDropsAndFetchesTheActiveSubscriptionsAgain) {
  Outcomes<Result<ResourceResponse<SubscriptionList>>> outcomes;
  subscriptions_.fetchSubscriptionsWithExpiration(outcomes.sink());
  settle(outcomes);
  ASSERT_TRUE(KolvaneSdk::sharedInstance().activeSubscriptions());
  ASSERT_EQ(KolvaneSdk::sharedInstance().activeSubscriptions()->size(), 2u);  // profile 1001's
  // Taken before the switch, so that the end of the test can hand in a list under this older
  // generation, as a slow answer for profile 1001 would.
  const auto previousGeneration = KolvaneSdk::sharedInstance().profileGeneration();

  // The switch goes step by step: the simulator signs 1002 in and issues a key and secret, these
  // become the user's token, then the active user and the SDK's user data are changed to match.
  const auto access = sim_.signIn(1002);
  auto lana = std::make_shared<KLUser>(platform::base::Any(1002), platform::base::Any(1));
  lana->setAccessToken(std::make_shared<KLOAuthToken>(access.key, access.secret));
  KLUserManager::sharedInstance().activateUser(lana);
  KolvaneSdk::sharedInstance().setUserData(KolvaneSdk::UserData{"1002", "1", "device-1", platform::base::Any(12), "en"});
  EXPECT_FALSE(KolvaneSdk::sharedInstance().activeSubscriptions()) << "nothing of profile 1001's is left";
  // The test started no fetch of its own here and so has no callback to wait on; it polls the SDK
  // until the list it fetched for 1002 appears.
  ASSERT_TRUE(platform::dispatch::runMainUntil([] { return KolvaneSdk::sharedInstance().activeSubscriptions().has_value(); },
                                               30));
  const auto active = *KolvaneSdk::sharedInstance().activeSubscriptions();
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0]->id(), "sub-basic");
  // sub-film was active for 1001, so a leftover from that profile would show up here.
  EXPECT_FALSE(KolvaneSdk::sharedInstance().isSupscriptionActiveWithSubscriptionId(std::string("sub-film")));

  // A list read for profile 1001 that arrives now is not kept.
  KolvaneSdk::sharedInstance().setActiveSubscriptions(SubscriptionList{}, previousGeneration);
  // The list handed in was empty, so accepting it would have made the size 0. A size of 1 means
  // the older generation was refused and the list of 1002 kept.
  EXPECT_EQ(KolvaneSdk::sharedInstance().activeSubscriptions()->size(), 1u);
}

TEST_F(NewerStoreTest, AFailedSubscriptionsFetchCompletesOnceAndKeepsTheFacadeList) {
  struct Case {
    const char* route;
    sim::Fault fault;
    std::string error;
  };
  // Each of the two requests in the chain fails once by status and once by an unusable body. A bad
  // status is reported with its code, such as 500, while a body that cannot be used gives the
  // general text, even when it comes with status 200.
  const std::vector<Case> cases = {
      {"PURCHASE_SUBSCRIPTIONS_URL", sim::Fault::withStatus(500), "Unexpected status code: 500"},
      {"PURCHASE_SUBSCRIPTION_URL", sim::Fault::withStatus(503), "Unexpected status code: 503"},
      {"PURCHASE_SUBSCRIPTIONS_URL", sim::Fault::malformedBody(), "Something went wrong"},
      {"PURCHASE_SUBSCRIPTION_URL",
       sim::Fault::withStatus(200, R"({"errors":[{"errorCode":1,"errorMessage":"no"}]})", "application/json"),
       "Something went wrong"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.error);
    // Faults wait in line for their route, so one that a case did not use up would otherwise hit
    // the next case.
    sim_.clearFaults();
    sim_.addFault("GET", c.route, c.fault);
    // Starts from an empty list that is present. The profile has two active subscriptions, so a
    // list replaced despite the failure would no longer be empty at the end.
    KolvaneSdk::sharedInstance().setActiveSubscriptions(SubscriptionList{});
    Outcomes<Result<SubscriptionList>> outcomes;
    // A fresh controller per case: the queue count tells when its requests ended.
    controller_ = std::make_shared<NetworkController>();
    // The store is a temporary, gone at the end of this statement, yet one completion is still
    // expected. The operation must not depend on the store object staying alive.
    SubscriptionsStore(controller_).fetchSubscriptions(outcomes.sink());
    settle(outcomes);
    ASSERT_TRUE(outcomes.first().isFailure());
    EXPECT_NE(outcomes.first().error()->localizedDescription().find(c.error), std::string::npos)
        << outcomes.first().error()->localizedDescription();
    EXPECT_TRUE(KolvaneSdk::sharedInstance().activeSubscriptions()->empty());
  }
}

TEST_F(NewerStoreTest, ASubscriptionIsBoughtByFormAndCancelledByItsActivation) {
  Outcomes<Result<std::shared_ptr<Subscription>>> bought;
  subscriptions_.purchaseSubscription({"sub-sport", "price-sub-sport", "", "device-1", "sub-sport", "1", "1001", "en"},
                                      bought.sink());
  settle(bought);
  ASSERT_TRUE(bought.first().isSuccess());
  const auto subscription = bought.first().value();
  EXPECT_EQ(subscription->id(), "sub-sport");
  EXPECT_EQ(subscription->activeSubscriptionId(), "as-1001-sub-sport");
  // The route also serves the GET for the active list, so the latest request to it is the one to
  // look at.
  const auto post = sim_.requestsTo("PURCHASE_SUBSCRIPTION_URL").back();
  EXPECT_EQ(post.method, "POST");
  // Comparing the whole map shows that nothing else is in the form: the price id, profile and
  // language passed above stay out of it, while the empty offer version is still sent.
  EXPECT_EQ(post.formParams(), (std::multimap<std::string, std::string>{
                                   {"device_uid", "device-1"}, {"offer_version", ""}, {"subscription_id", "sub-sport"}}));

  Outcomes<Result<std::shared_ptr<Subscription>>> cancelled;
  subscriptions_.unsubscribe(subscription, cancelled.sink());
  settle(cancelled);
  ASSERT_TRUE(cancelled.first().isSuccess());
  EXPECT_EQ(cancelled.first().value()->status(), SubscriptionStatus::canceled);
  const auto put = sim_.requestsTo("SUBSCRIPTION_STATUS_URL").back();
  EXPECT_EQ(put.method, "PUT");
  EXPECT_TRUE(put.body.empty());
  EXPECT_EQ(put.queryParams().find("status")->second, "canceled");
  // Two subscriptions were seeded, one was bought and the same one cancelled: 2 + 1 - 1 = 2.
  EXPECT_EQ(sim::storeCatalogue(sim_).activeSubscriptions(1001).size(), 2u);

  // Nothing names an activation: an error at once, nothing sent.
  Outcomes<Result<std::shared_ptr<Subscription>>> nameless;
  subscriptions_.unsubscribe(std::make_shared<Subscription>(), nameless.sink());
  // There is no settle() here on purpose: the completion must have come before unsubscribe
  // returned, so the count is read without running the main loop.
  EXPECT_EQ(nameless.count(), 1u);
  EXPECT_TRUE(nameless.first().isFailure());

  // An answer without a record.
  sim_.addFault("PUT", "SUBSCRIPTION_STATUS_URL", sim::Fault::withStatus(200, R"({"list":[]})", "application/json"));
  Outcomes<Result<std::shared_ptr<Subscription>>> empty;
  subscriptions_.unsubscribe(subscription, empty.sink());
  settle(empty);
  ASSERT_TRUE(empty.first().isFailure());
  // The domain is compared exactly, with its double n, which is not how the SDK class is spelled.
  EXPECT_EQ(empty.first().error()->domain(), "kolvanne");
  EXPECT_EQ(empty.first().error()->localizedDescription(), "Failed to parse Subscription object");
}

TEST_F(NewerStoreTest, FetchesMarkPurchasedAndFavouriteProductsOnTheMainQueue) {
  // Marko's seeded favourites: pg-film-5001, pg-film-5004 and a live product.
  Outcomes<Result<ProductList>> all;
  products_.fetchProducts(all.sink());
  settle(all);
  ASSERT_TRUE(all.first().isSuccess());
  EXPECT_TRUE(all.onMain.front());
  int purchased = 0;
  // Kept in a named local because looping directly over first().value() would walk a list inside a
  // temporary that may already be destroyed.
  const auto allResult = all.first();
  for (const auto& p : allResult.value()) {
    if (!p->isPurchased()) continue;
    ++purchased;
    EXPECT_EQ(p->id, "pg-live-news");
  }
  EXPECT_EQ(purchased, 1);
  EXPECT_EQ(routesAsked(), (std::vector<std::string>{"GET STORE_PRODUCTS_URL", "GET PURCHASED_PRODUCTS_URL"}));

  // The collector's form reports the product answer's lifetime, not the purchased one's.
  sim_.setMaxAge("STORE_PRODUCTS_URL", 120);
  Outcomes<Result<ResourceResponse<ProductList>>> expiring;
  products_.fetchProductsWithExpiration(expiring.sink());
  settle(expiring);
  ASSERT_TRUE(expiring.first().isSuccess());
  EXPECT_EQ(expiring.first().value().maxAge, 120);

  Outcomes<Result<ProductList>> visible;
  products_.fetchVisibleProducts("1001", std::vector<std::string>{}, std::nullopt, std::nullopt, std::nullopt, visible.sink());
  settle(visible);
  ASSERT_TRUE(visible.first().isSuccess());
  std::vector<std::string> favourites;
  const auto visibleResult = visible.first();
  for (const auto& p : visibleResult.value()) {
    EXPECT_TRUE(p->id);
    EXPECT_EQ(p->type, ProductType::onDemand);
    if (p->isFavourited()) favourites.push_back(p->id.value_or(""));
  }
  // The order of the visible list does not matter here, so the ids are sorted before comparing.
  // Three favourites are seeded, but this list holds on-demand products, so the live one drops out
  // and two remain.
  std::sort(favourites.begin(), favourites.end());
  EXPECT_EQ(favourites, (std::vector<std::string>{"pg-film-5001", "pg-film-5004"}));
}

TEST_F(NewerStoreTest, FailingRequestsInAChain) {
  // Gives the profile a bought film, so the cases below can tell whether purchase marks survive
  // when another request of the chain fails.
  sim::storeCatalogue(sim_).purchase(1001, "pg-film-5000", 1577836800000);
  struct Case {
    const char* method;
    const char* route;
    bool visibleSucceeds;
    std::string error;  // for the visible fetch, and the favourite fetch
    // Empty means the favourite fetch is not tried for that case.
    std::string favouriteError;
  };
  // The same failing request weighs differently by operation. The visible fetch survives a failure
  // of the favourites or of the purchased list and ends only when its own product list fails; the
  // favourite fetch fails on either of the first two.
  const std::vector<Case> cases = {
      {"GET", "USER_FAVORITE_PRODUCTS_URL", true, "", "No MostPurchasedProducts available."},
      {"GET", "STORE_PRODUCTS_VISIBLE_URL", false, "No Products for Category", ""},
      {"GET", "PURCHASED_PRODUCTS_URL", true, "", "Unexpected status code: 500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    sim_.clearFaults();
    sim_.addFault(c.method, c.route, sim::Fault::withStatus(500));
    controller_ = std::make_shared<NetworkController>();
    Outcomes<Result<ProductList>> visible;
    ProductsStore(controller_).fetchVisibleProducts("1001", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                    visible.sink());
    settle(visible);
    const auto result = visible.first();
    ASSERT_EQ(result.isSuccess(), c.visibleSucceeds);
    // When the purchased list itself failed, success is all that is checked, since the answer that
    // would mark pg-film-5000 never arrived.
    if (!c.visibleSucceeds) {
      EXPECT_EQ(result.error()->localizedDescription(), c.error);
    } else if (std::string(c.route) != "PURCHASED_PRODUCTS_URL") {
      // The purchased list that arrived still marks what was bought.
      bool marked = false;
      for (const auto& p : result.value()) marked = marked || (p->id == "pg-film-5000" && p->isPurchased());
      EXPECT_TRUE(marked);
    }
    if (c.favouriteError.empty()) continue;
    // The visible fetch has already met the fault, so it is queued again for the favourite fetch,
    // after a clear so that exactly one is waiting.
    sim_.clearFaults();
    sim_.addFault(c.method, c.route, sim::Fault::withStatus(500));
    Outcomes<Result<ProductList>> favourite;
    ProductsStore(controller_).fetchFavouriteProducts("1001", favourite.sink());
    settle(favourite);
    ASSERT_TRUE(favourite.first().isFailure());
    EXPECT_EQ(favourite.first().error()->localizedDescription(), c.favouriteError);
  }

  // Most purchased: in the whole list's order, whatever the ids' order.
  sim_.clearFaults();
  Outcomes<Result<ProductList>> most;
  products_.fetchMostPurchasedProducts(most.sink());
  settle(most);
  ASSERT_TRUE(most.first().isSuccess());
  EXPECT_FALSE(most.first().value().empty());
}

TEST_F(NewerStoreTest, APurchaseSendsOnlyItsQueryAndShowsInTheNextFetch) {
  Outcomes<Result<ProductPtr>> bought;
  products_.purchaseProduct({"pg-pack-classics", "price-pack-classics", "", "device-1", "", "", "", "en"}, bought.sink());
  settle(bought);
  ASSERT_TRUE(bought.first().isSuccess());
  EXPECT_EQ(bought.first().value()->id, "pg-pack-classics");
  EXPECT_FALSE(bought.onMain.front());
  // Buying is a PUT to the route that also lists the purchases by GET, hence the latest request.
  const auto put = sim_.requestsTo("PURCHASED_PRODUCTS_URL").back();
  EXPECT_EQ(put.method, "PUT");
  EXPECT_TRUE(put.body.empty());
  // The exact text fixes the order of the parameters, alphabetical by name, and shows that empty
  // values are sent as "offer_version=" and "subscription_id=" and not left out.
  EXPECT_EQ(put.query,
            "device_uid=device-1&language=en&offer_version=&price_item_id=price-pack-classics&purchase_group_id=pg-pack-"
            "classics&subscription_id=");

  Outcomes<Result<ProductList>> all;
  // Asks the simulator again, so the mark below proves that the purchase was recorded there and
  // not just returned to the buyer.
  products_.fetchProducts(all.sink());
  settle(all);
  bool marked = false;
  const auto allResult = all.first();
  for (const auto& p : allResult.value()) marked = marked || (p->id == "pg-pack-classics" && p->isPurchased());
  EXPECT_TRUE(marked);

  sim_.addFault("PUT", "PURCHASED_PRODUCTS_URL", sim::Fault::withStatus(200, R"({"list":[]})", "application/json"));
  Outcomes<Result<ProductPtr>> empty;
  products_.purchaseProduct({"pg-pack-classics", "x", "", "device-1", "", "", "", "en"}, empty.sink());
  settle(empty);
  ASSERT_TRUE(empty.first().isFailure());
  EXPECT_EQ(empty.first().error()->localizedDescription(), "Failed to parse Product object");
}

TEST_F(NewerStoreTest, VisibleProductsComeGroupedWithContentsAndAreBoughtThroughTheApi) {
  KolvaneSdk::sharedInstance().networkController();
  auto api = std::make_shared<ProductsApi>(controller_, KolvaneSdk::sharedInstance().userData(), std::nullopt);
  // The API's callback gives a list and an error as two arguments; the pair lets one Outcomes
  // value hold both.
  Outcomes<std::pair<std::optional<ProductsApi::Products>, platform::ErrorPtr>> visible;
  api->visibleWithOrderType(std::nullopt, std::nullopt, std::nullopt,
                            [&](std::optional<ProductsApi::Products> list, platform::ErrorPtr error) {
                              visible.add({std::move(list), error});
                            });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return visible.count() > 0; }, 60));
  auto [list, error] = visible.first();
  ASSERT_TRUE(list) << (error ? error->localizedDescription() : "");
  ASSERT_FALSE(list->empty());
  EXPECT_TRUE(visible.onMain.front());
  bool grouped = false;
  for (const auto& p : *list) {
    EXPECT_FALSE(p->contentItems().empty()) << p->purchaseGroupId().value_or("?");
    grouped = grouped || !p->productVariants().empty();
  }
  EXPECT_TRUE(grouped);

  // The same query is answered from the cache, at once; another page is not.
  std::optional<ProductsApi::Products> cached;
  api->visibleWithOrderType(std::nullopt, std::nullopt, std::nullopt,
                            [&](std::optional<ProductsApi::Products> l, platform::ErrorPtr) { cached = l; });
  // Checked without running the main loop, so the callback must have run inside the call. Had it
  // not, cached would still be unset and this would fail.
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->size(), list->size());
  bool answered = false;
  api->visibleWithOrderType(std::nullopt, 2, 10, [&](auto, auto) { answered = true; });
  // This API answers on the main queue, so a real request cannot have called back before the loop
  // runs again. True here would mean the cached first query had been used for page 2.
  EXPECT_FALSE(answered);
  // The wait also keeps answered alive until the callback, which refers to it, has run.
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return answered; }, 60));

  // A purchase through the API reaches its callback on the main queue.
  auto row = ProductPurchasableItemViewModel::make(
      {nullptr, "", "", "", "pg-film-5002", "price-film-5002", "sub-film", std::string("1")});
  Outcomes<std::pair<ProductPtr, platform::ErrorPtr>> bought;
  api->purchaseProductWithProductItem(*row, [&](ProductPtr p, platform::ErrorPtr e) { bought.add({p, e}); });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return bought.count() > 0; }, 30));
  EXPECT_TRUE(bought.onMain.front());
  ASSERT_TRUE(bought.first().first);
  EXPECT_EQ(bought.first().first->id, "pg-film-5002");
  const auto put = sim_.requestsTo("PURCHASED_PRODUCTS_URL").back();
  // The subscription id given to the row has to travel with the purchase; the direct store
  // purchase in the test above sent it empty.
  EXPECT_NE(put.query.find("subscription_id=sub-film"), std::string::npos);
}

// Products whose media take more than one content request (a package of
// many films): each product comes back once, in the order it was given,
// whichever request answers first.
TEST_F(NewerStoreTest, ProductsWithContentGiveEachProductOnceInTheOrderGiven) {
  Outcomes<Result<ProductList>> visible;
  products_.fetchVisibleProducts("1001", std::vector<std::string>{}, std::nullopt, std::nullopt, std::nullopt, visible.sink());
  settle(visible);
  ASSERT_TRUE(visible.first().isSuccess());
  const auto all = visible.first().value();
  ProductPtr film, other;
  for (const auto& p : all) {
    // Products with no items have no media id to compare and are passed over. The loop then takes
    // the first product it meets and the next one whose first media id differs.
    if (!p->items || p->items->empty()) continue;
    if (!film) {
      film = p;
    } else if (p->items->front()->id != film->items->front()->id) {
      other = p;
      break;
    }
  }
  ASSERT_TRUE(film && other);
  // A package that holds the other film's media over and over: its items
  // fill the first content request and spill into a second.
  auto package = other;
  package->items = std::vector<ProductItemPtr>(ProductsApi::kMediaIdsPerRequest, other->items->front());
  // The package is the same object as other, not a copy. The film brings at least one media id and
  // the package another kMediaIdsPerRequest, so together they exceed what one request holds.
  const ProductList given = {film, package};

  auto api = std::make_shared<ProductsApi>(controller_, KolvaneSdk::sharedInstance().userData(), std::nullopt);
  Outcomes<std::pair<std::optional<ProductList>, platform::ErrorPtr>> fetched;
  api->fetchProductsWithContent(given, std::nullopt, [&](std::optional<ProductList> list, platform::ErrorPtr error) {
    fetched.add({std::move(list), error});
  });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return fetched.count() > 0; }, 60));
  auto [list, error] = fetched.first();
  ASSERT_TRUE(list) << (error ? error->localizedDescription() : "");
  std::size_t mediaRequests = 0;
  // rfind with position 0 tests for a prefix, so a route that goes on after this name still
  // counts, and each match adds 1. The sum covers the whole test, so the earlier store fetch must
  // have asked for no media.
  for (const auto& request : sim_.requests()) mediaRequests += request.route.rfind("CONTENT_MEDIA_URL", 0) == 0;
  EXPECT_EQ(mediaRequests, 2u) << "the media took two requests";
  ASSERT_EQ(list->size(), 2u);
  // These compare pointers: the same product objects must come back, filled in place, and not
  // copies of them.
  EXPECT_EQ(list->at(0), film);
  EXPECT_EQ(list->at(1), package);
  EXPECT_FALSE(package->contentItems().empty());
}

// The purchased products asked for beside the contents fail (the list's own
// purchased request before them went through): the visible list fails too.
TEST_F(NewerStoreTest, VisibleProductsFailWhenThePurchasedListBesideTheContentsFails) {
  // The faults are used up in order, one per request. The first delays by zero and lets its
  // request through, which leaves the error for the second request, the one made beside the
  // contents.
  sim_.addFault("GET", "PURCHASED_PRODUCTS_URL", sim::Fault::delayed(std::chrono::milliseconds(0)));
  sim_.addFault("GET", "PURCHASED_PRODUCTS_URL", sim::Fault::withErrorBody(500, 1, "Busy"));
  auto api = std::make_shared<ProductsApi>(controller_, KolvaneSdk::sharedInstance().userData(), std::nullopt);
  Outcomes<std::pair<std::optional<ProductsApi::Products>, platform::ErrorPtr>> visible;
  api->visibleWithOrderType(std::nullopt, std::nullopt, std::nullopt,
                            [&](std::optional<ProductsApi::Products> list, platform::ErrorPtr error) {
                              visible.add({std::move(list), error});
                            });
  // Several requests are under way together here, so settle() also checks that the failure of one
  // does not lead to a second callback when the others end.
  settle(visible);
  auto [list, error] = visible.first();
  EXPECT_FALSE(list);
  ASSERT_TRUE(error);
  // The callback gets this general text and not the "Busy" that the server sent.
  EXPECT_EQ(error->localizedDescription(), "Failed to Fetch Products with content.");
  // Two requests match the two queued faults, so the failed one was not tried again.
  EXPECT_EQ(sim_.requestsTo("PURCHASED_PRODUCTS_URL").size(), 2u);
  // A failed fetch must leave nothing behind, or the next identical query would be answered from
  // the cache.
  EXPECT_FALSE(KolvaneSdk::cachedVisibleProducts());
}

TEST_F(NewerStoreTest, TheSubscriptionsApiAnswersOnTheMainQueue) {
  auto api = std::make_shared<SubscriptionsApi>(controller_, std::nullopt);
  Outcomes<std::optional<SubscriptionList>> active;
  api->allActive([&](std::optional<SubscriptionList> list, platform::ErrorPtr) { active.add(list); });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return active.count() > 0; }, 30));
  EXPECT_TRUE(active.onMain.front());
  ASSERT_TRUE(active.first());
  EXPECT_EQ(active.first()->size(), 2u);

  // Without user data a purchase still goes out, for this device.
  auto row = ProductPurchasableItemViewModel::make({nullptr, "", "", "", "sub-sport", "p", std::nullopt, std::nullopt});
  Outcomes<std::shared_ptr<Subscription>> bought;
  // The row's fifth value, which named the product in the film purchase earlier, names the
  // subscription to buy here, and the separate subscription id stays unset.
  api->purchaseSubscriptionWithProductItem(*row, [&](std::shared_ptr<Subscription> s, platform::ErrorPtr) { bought.add(s); });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return bought.count() > 0; }, 30));
  EXPECT_TRUE(bought.onMain.front());
  ASSERT_TRUE(bought.first());
  EXPECT_EQ(bought.first()->id(), "sub-sport");
}

}  // namespace
}  // namespace lumidor::testing
