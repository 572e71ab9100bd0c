// What a profile may watch: purchase status, the products of a channel and
// of the held subscriptions, the availability rule and merging, the
// favourites change heard once, and failures reported as failures.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/store/StoreTestSupport.h"
#include "core/KLEventManager.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLPurchaseItem.h"
#include "middleware/records/KLPurchasedProduct.h"
#include "middleware/records/KLSubscription.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "store/KLPurchaseManager.h"
#include "support/JsonText.h"

namespace lumidor {
namespace {

using lumidor_test::anyFromJson;
using platform::base::Any;
using sim::Fault;

class EntitlementTest : public testing::StoreTest {
 protected:
  static void postResourceChanged(const char* resource) {
    auto message = KLBSMessage::initWithDictionary(
        anyFromJson(std::string(R"({"id":"m1","type":"ResourceChanged","body":{"resource":")") + resource + "\"}}"),
        nullptr);
    ASSERT_TRUE(message);
    KLEventManager::postEvent(KLEventMessagingClientMessageReceived,
                              platform::base::Dictionary{{"eventData", Any::object(message)}});
  }
};

TEST_F(EntitlementTest, PurchaseStatusOfChannelsPerProfile) {
  struct Case {
    long long profile;
    const char* channel;
    std::uint64_t status;
    const char* why;
  };
  // 101 is in the free line-up of the basic subscription; 102 is sold by a
  // priced basic product that 1001 bought; 103 by a priced basic product
  // nobody bought; 104 only by the public sport subscription; 420 by
  // nothing; 11 by a free basic product that 1002 bought.
  const Case cases[] = {
      {1001, "101", 1, "free in a held subscription"},
      {1001, "102", 2, "bought"},
      {1001, "103", 3, "priced, in a held subscription, not bought"},
      {1001, "104", 0, "only in a subscription not held"},
      {1001, "420", 0, "sold by nothing"},
      {1002, "102", 3, "priced in a held subscription, bought by another profile"},
      {1002, "11", 1, "bought and free"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + " " + c.channel);
    signInAs(c.profile);
    EXPECT_EQ(KLPurchaseManager::sharedInstance().purchaseStatusForContentId(c.channel), c.status);
  }
}

TEST_F(EntitlementTest, StatusIsUnknownWhenAListCannotBeRead) {
  signInProfile();
  struct Case {
    const char* path;
    int status;
    std::uint64_t bought, free;
  };
  // 102 is bought and 101 free in the line-up: what could not be read
  // makes neither purchasable nor free; a purchase read before the store
  // products failed still counts.
  for (const auto& c : {Case{"PURCHASED_PRODUCTS_URL", 500, 0, 0}, Case{"PURCHASE_SUBSCRIPTION_URL", 503, 0, 0},
                        Case{"STORE_PRODUCTS_URL", 500, 2, 0}}) {
    SCOPED_TRACE(c.path);
    KLCacheManager::sharedInstance().clearCache();
    sim_.clearFaults();
    sim_.addFault("GET", c.path, Fault::withStatus(c.status).everyTime());
    EXPECT_EQ(KLPurchaseManager::sharedInstance().purchaseStatusForContentId("102"), c.bought);
    EXPECT_EQ(KLPurchaseManager::sharedInstance().purchaseStatusForContentId("101"), c.free);
  }
}

TEST_F(EntitlementTest, ProductsOfAChannel) {
  signInProfile();
  auto store = newStore();
  EXPECT_EQ(groupIds(store->productsForChannelId(102)), (std::vector<std::string>{"pg-live-news"}));
  EXPECT_EQ(groupIds(store->productsForChannelId(101)), (std::vector<std::string>{"pg-live-channels"}));
  EXPECT_TRUE(store->productsForChannelId(420).empty());

  // The first product, as a copy: equal values, another record.
  auto copy = store->productForChannelId(102);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->purchaseGroupId(), "pg-live-news");
  EXPECT_NE(copy, store->productsForChannelId(102).front());
  EXPECT_EQ(copy->purchaseItems().size(), 2u);
  EXPECT_FALSE(store->productForChannelId(420));

  // In the held subscriptions, by purchase group: the copy counts too.
  EXPECT_TRUE(store->isProductInUserSubscription(*copy));
  EXPECT_FALSE(store->isProductInUserSubscription(*store->productsForChannelId(104).front()));

  // The public subscription a product belongs to.
  auto subscriptions = store->productInSubscriptions(*store->productsForChannelId(104).front());
  ASSERT_TRUE(subscriptions);
  ASSERT_EQ(subscriptions->size(), 1u);
  EXPECT_EQ((*subscriptions)[0]->id(), "sub-sport");
}

TEST_F(EntitlementTest, StoreProductsAreFetchedOncePerLifetime) {
  signInProfile();
  auto clock = manualClock();
  newStore()->productsForChannelId(101);
  newStore()->productsForChannelId(102);
  EXPECT_EQ(sim_.hitCount("STORE_PRODUCTS_URL"), 1u);
  clock->advance(24 * 3600);
  // Expired: asked again, and a failure gives nothing although the old
  // list is still held.
  sim_.addFault("GET", "STORE_PRODUCTS_URL", Fault::withStatus(500).everyTime());
  EXPECT_TRUE(newStore()->productsForChannelId(101).empty());
  EXPECT_EQ(sim_.hitCount("STORE_PRODUCTS_URL"), 2u);
}

TEST_F(EntitlementTest, SubscriptionListsAreAskedOncePerLifetime) {
  signInProfile();
  auto clock = manualClock();
  // Every question of the store that reads the profile's or the public
  // subscriptions, from new stores each time, as the screens ask them.
  auto askEverything = [&] {
    auto store = newStore();
    const auto live = store->productsForChannelId(104);
    ASSERT_FALSE(live.empty());
    EXPECT_TRUE(store->productInSubscriptions(*live.front()));
    EXPECT_FALSE(store->isProductInUserSubscription(*live.front()));  // sport: not Marko's
    ErrorPtr error;
    EXPECT_TRUE(newStore()->purchaseStatusInCurrentSubscription("102", &error)) << describe(error);
    EXPECT_TRUE(newStore()->productsFromCurrentSubscriptionWithError(&error)) << describe(error);
    bool complete = false;
    newStore()->channelsInAvailableSubscriptions({}, &complete);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(KLPurchaseManager::sharedInstance().subscriptionsWithVisibilityPublic(true, &error));
  };
  struct Step {
    double advance;  // seconds on the manual clock before the questions
    std::size_t asked;
  };
  // The lists live 900 seconds: a second ask within that sends nothing.
  for (const auto& step : {Step{0, 1}, Step{1, 1}, Step{898, 1}, Step{2, 2}, Step{10, 2}}) {
    SCOPED_TRACE(step.advance);
    clock->advance(step.advance);
    askEverything();
    EXPECT_EQ(sim_.requestsTo("PURCHASE_SUBSCRIPTIONS_URL").size(), step.asked);
    EXPECT_EQ(sim_.requestsTo("PURCHASE_SUBSCRIPTION_URL").size(), step.asked);
  }
}

TEST_F(EntitlementTest, FailuresAreReportedAsFailures) {
  // No session: nothing is sent and the caller hears why.
  ErrorPtr error;
  EXPECT_FALSE(newStore()->productsFromCurrentSubscriptionWithError(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20011);

  // Active subscriptions failing: an error, not an empty set of subscriptions.
  signInProfile();
  sim_.addFault("GET", "PURCHASE_SUBSCRIPTION_URL", Fault::withStatus(500).everyTime());
  error = nullptr;
  EXPECT_FALSE(KLPurchaseManager::sharedInstance().userSubscriptionsWithError(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);
  error = nullptr;
  EXPECT_FALSE(newStore()->productsFromCurrentSubscriptionWithError(&error));
  ASSERT_TRUE(error);

  // ... so the purchased products cannot be fetched either.
  error = nullptr;
  EXPECT_FALSE(KLPurchaseManager::sharedInstance().getPurchasedProductsWithError(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);

  // The purchased products with their content need the subscriptions: no
  // list and no error, on the main queue.
  std::atomic<int> calls{0};
  ErrorPtr reported;
  bool gotProducts = true;
  newStore()->purchasedProductsForCurrentUserWithCompletionHandler([&](auto products, ErrorPtr e) {
    EXPECT_TRUE(platform::dispatch::isMainThread());
    gotProducts = products.has_value();
    reported = e;
    ++calls;
  });
  waitFor([&] { return calls.load() > 0; });
  EXPECT_FALSE(gotProducts);
  EXPECT_FALSE(reported);
  EXPECT_EQ(calls.load(), 1);

  // The media variants: none sold, and no error.
  auto media = std::make_shared<KOLContentMedia>();
  media->setContentMediaId(std::string("10000"));
  auto content = std::make_shared<KOLContent>(
      KOLContentInfo::initWithDictionary(anyFromJson(R"({"id":"5000"})"), nullptr), KOLContent::ContentMediaItems{media});
  bool answered = false;
  std::size_t found = 1;
  newStore()->mediaVariantsForContent(content, [&](auto list, ErrorPtr e) {
    EXPECT_FALSE(e);
    found = list.size();
    answered = true;
  });
  waitFor([&] { return answered; });
  EXPECT_EQ(found, 0u);
}

TEST_F(EntitlementTest, PurchasedProductsWithoutAProfileAnswerOnceOnTheGlobalQueue) {
  std::atomic<int> calls{0};
  ErrorPtr reported;
  newStore()->purchasedProductsForCurrentUserWithCompletionHandler([&](auto products, ErrorPtr e) {
    EXPECT_FALSE(platform::dispatch::isMainThread());
    EXPECT_FALSE(products);
    reported = e;
    ++calls;
  });
  waitFor([&] { return calls.load() > 0; });
  ASSERT_TRUE(reported);
  EXPECT_EQ(reported->code(), 20011);
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(EntitlementTest, FavouritesChangeIsHeardOnceWhateverStoresLive) {
  std::atomic<int> posted{0};
  int token = 0;
  KLEventManager::listenForEvent(KLEventFavouritesRefreshed, &token, [&](const auto&) { ++posted; });
  signInProfile();
  const std::string key = KLCacheManager::cacheKeyFavouriteProducts();
  for (int live : {0, 1, 3}) {
    SCOPED_TRACE(live);
    std::vector<std::shared_ptr<KOLStore>> stores;
    for (int i = 0; i < live; ++i) stores.push_back(newStore());
    KLCacheManager::sharedInstance().setObject(Any(platform::base::Array{Any("pg-film-5001")}), key,
                                               KLCacheType::DEFAULT);
    posted = 0;
    postResourceChanged("FAVOURITE_PRODUCTS");
    EXPECT_EQ(posted.load(), 1);
    // The favourites entry of the profile is gone.
    EXPECT_TRUE(KLCacheManager::sharedInstance().objectForKey(key, KLCacheType::DEFAULT).isNull());
  }
  // Favourite films or anything else: nothing.
  KLCacheManager::sharedInstance().setObject(Any(platform::base::Array{Any("x")}), key, KLCacheType::DEFAULT);
  posted = 0;
  postResourceChanged("FAVOURITE_MOVIES");
  postResourceChanged("REMINDERS");
  EXPECT_EQ(posted.load(), 0);
  EXPECT_FALSE(KLCacheManager::sharedInstance().objectForKey(key, KLCacheType::DEFAULT).isNull());
  KLEventManager::removeListener(&token);
}

std::shared_ptr<KOLContentInfo> contentInfo(const std::string& id) {
  return KOLContentInfo::initWithDictionary(anyFromJson(R"({"id":")" + id + R"("})"), nullptr);
}

// A product of the given items, subscription and price, with one content
// of the given content info (or none).
std::shared_ptr<KLProduct> makeProduct(const char* id, std::vector<const char*> items, const char* subscription,
                                       const char* contentInfoId) {
  std::string json = std::string(R"({"id":")") + id + R"(","type":"on-demand","items":[)";
  for (std::size_t i = 0; i < items.size(); ++i) {
    json += std::string(i ? "," : "") + R"({"id":")" + items[i] + R"(","type":"on-demand"})";
  }
  json += std::string(R"(],"purchaseInfo":[{"subscriptionId":")") + subscription +
          R"(","priceList":[{"price":{"value":1.5}}]}]})";
  auto product = KLProduct::initWithDictionary(anyFromJson(json), nullptr);
  if (product && contentInfoId) {
    auto info = contentInfo(contentInfoId);
    product->setContentItems({KOLContent::initWithContentInfo(info, {})});
  }
  return product;
}

TEST_F(EntitlementTest, MergingKeepsOneSinglePerContentAndPackagesLast) {
  auto store = newStore();
  auto a = makeProduct("A", {"1"}, "s", "c1");
  auto b = makeProduct("B", {"2"}, "s", "c1");
  auto k = makeProduct("K", {"1", "2"}, "s", "c1");
  auto lone1 = makeProduct("L1", {"3"}, "s", nullptr);
  auto lone2 = makeProduct("L2", {"4"}, "s", nullptr);
  struct Case {
    std::vector<std::shared_ptr<KLProduct>> in;
    std::vector<std::string> out;
    std::vector<std::string> variantsOfFirst;
  };
  const Case cases[] = {
      {{a, b, k}, {"A", "K"}, {"B"}},
      {{b, a, k}, {"B", "K"}, {"A"}},
      {{k, a}, {"A", "K"}, {}},
      // Singles without contents share no content: neither swallows the other.
      {{lone1, lone2}, {"L1", "L2"}, {}},
  };
  for (const auto& c : cases) {
    const auto merged = store->mergedProducts(c.in);
    EXPECT_EQ(groupIds(merged), c.out);
    if (!merged.empty()) {
      EXPECT_EQ(groupIds(merged.front()->productVariants()), c.variantsOfFirst);
    }
  }
}

TEST_F(EntitlementTest, AvailableProductsAreMineThenPublic) {
  signInProfile();
  auto store = newStore();
  // Through the count of products of a content (the availability rule over
  // the products selling film 5000): the single pg-film-5000-sd (basic,
  // held) and the packages pg-film-pack and pg-film-5000 (SD and HD; film
  // subscription, held).
  auto info = contentInfo("5000");
  const KOLContent content(info, {});
  EXPECT_EQ(store->numberOfProductsIncluded(content), 3u);
  EXPECT_EQ(store->numberOfAvailableProductsIncluded(content), 3u);

  // 1002 holds only basic: the film subscription is public, so its
  // products stay available to everyone.
  signInAs(1002);
  EXPECT_EQ(newStore()->numberOfAvailableProductsIncluded(content), 3u);

  // The private staff subscription's film is available only to its
  // holders; once held, its single merges with the other single of film
  // 5002 (pg-film-5002) into one product.
  auto staff = contentInfo("5002");
  const KOLContent staffContent(staff, {});
  signInProfile();
  EXPECT_EQ(newStore()->numberOfProductsIncluded(staffContent), 2u);           // pg-film-5002, pg-film-staff
  EXPECT_EQ(newStore()->numberOfAvailableProductsIncluded(staffContent), 1u);  // pg-film-5002 only
  auto held = [this] {
    auto mine = newStore()->productsFromCurrentSubscriptionWithError(nullptr);
    const auto ids = groupIds(mine);
    return std::find(ids.begin(), ids.end(), "pg-film-staff") != ids.end();
  };
  EXPECT_FALSE(held());
  catalogue().subscribe(1001, "sub-staff");
  KLCacheManager::sharedInstance().clearCache();
  EXPECT_TRUE(held());
  EXPECT_EQ(newStore()->numberOfAvailableProductsIncluded(staffContent), 1u);
}

TEST_F(EntitlementTest, SharedRecordsAreWrittenUnderTheirLocks) {
  signInProfile();
  auto info = contentInfo("5000");
  auto content = std::make_shared<KOLContent>(info, KOLContent::ContentMediaItems{});
  // Warm the caches, then let several stores run the availability rule
  // over the same cached records at once (the thread sanitizer watches).
  ASSERT_EQ(newStore()->numberOfAvailableProductsIncluded(*content), 3u);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, content, &wrong] {
      for (int i = 0; i < 5; ++i) {
        auto store = newStore();
        if (store->numberOfAvailableProductsIncluded(*content) != 3u) ++wrong;
        for (const auto& product : store->productsForChannelId(102)) product->contentItems();
        if (KLPurchaseManager::sharedInstance().purchaseStatusForContentId("103") != 3u) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(EntitlementTest, MediaVariantsSoldWithinTheSubscriptions) {
  signInAs(1002);  // basic only: of film 5000 only the SD media is sold there
  auto info = contentInfo("5000");
  auto media = [](const char* id) {
    auto m = std::make_shared<KOLContentMedia>();
    m->setContentMediaId(std::string(id));
    return m;
  };
  auto content = std::make_shared<KOLContent>(
      info, KOLContent::ContentMediaItems{media("10001"), media("10000"), media("99999")});
  std::vector<std::string> ids;
  bool done = false;
  newStore()->mediaVariantsForContent(content, [&](auto list, ErrorPtr error) {
    EXPECT_FALSE(error);
    for (const auto& m : list) ids.push_back(m->contentMediaId().value_or(""));
    done = true;
  });
  waitFor([&] { return done; });
  EXPECT_EQ(ids, (std::vector<std::string>{"10000"}));
}

}  // namespace
}  // namespace lumidor
