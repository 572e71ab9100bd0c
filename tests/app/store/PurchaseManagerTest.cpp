// The purchase manager: the profile's subscriptions and purchased products
// through the memory cache, and the purchase status of a content.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/middleware/MiddlewareTestSupport.h"
#include "core/KLCacheManager.h"
#include "core/KLEventManager.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLPurchasedProduct.h"
#include "middleware/records/KLSubscription.h"
#include "platform/base/Clock.h"
#include "platform/foundation/JSON.h"
#include "sim/StoreCatalogue.h"
#include "store/KLPurchaseManager.h"
#include "store/KOLStore.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "support/JsonText.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using lumidor_test::anyFromJson;
using platform::base::Any;
using sim::Fault;

class PurchaseManagerTest : public testing::MiddlewareTest {
 protected:
  void TearDown() override { platform::base::Clock::setCurrent(nullptr); }

  KLPurchaseManager& manager() { return KLPurchaseManager::sharedInstance(); }
  sim::StoreCatalogue& store() { return sim::storeCatalogue(sim_); }

  static std::vector<std::string> idsOf(const std::optional<KLPurchaseManager::Subscriptions>& subscriptions) {
    std::vector<std::string> ids;
    if (subscriptions) {
      for (const auto& s : *subscriptions) ids.push_back(s->id().value_or(""));
    }
    return ids;
  }

  // A manual clock, so cache lifetimes can run out.
  std::shared_ptr<platform::base::ManualClock> manualClock() {
    auto clock = std::make_shared<platform::base::ManualClock>(platform::base::Clock::currentDate());
    platform::base::Clock::setCurrent(clock);
    return clock;
  }

  // A film of the store's catalogue with a price, and one without.
  std::pair<std::string, std::string> pricedAndFreeFilmMedia() {
    std::string priced, free;
    for (const auto& product : store().products()) {
      if (product["type"] != "on-demand") continue;
      const double value = product["purchaseInfo"][0]["priceList"][0]["price"]["value"].get<double>();
      const std::string media = product["items"][0]["id"].get<std::string>();
      if (value > 0 && priced.empty()) priced = product["id"].get<std::string>() + "|" + media;
      if (value == 0 && free.empty()) free = product["id"].get<std::string>() + "|" + media;
    }
    return {priced, free};
  }
};

TEST_F(PurchaseManagerTest, UserSubscriptionsAreTheActiveOnes) {
  ErrorPtr error;
  EXPECT_FALSE(manager().userSubscriptionsWithError(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20011);
  EXPECT_TRUE(sim_.requests().empty());

  signInProfile();
  error = nullptr;
  EXPECT_EQ(idsOf(manager().userSubscriptionsWithError(&error)), (std::vector<std::string>{"sub-basic", "sub-film"}));
  EXPECT_FALSE(error);

  // Served from the cache while fresh: a new subscription shows only later.
  sim_.clearRequests();
  ASSERT_TRUE(store().subscribe(1001, "sub-sport"));
  EXPECT_EQ(idsOf(manager().userSubscriptionsWithError(nullptr)), (std::vector<std::string>{"sub-basic", "sub-film"}));
  EXPECT_TRUE(sim_.requests().empty());
}

TEST_F(PurchaseManagerTest, FailuresOfTheTwoLists) {
  signInProfile();
  // Active subscriptions failing: not "none held" but a failure.
  sim_.addFault("GET", "PURCHASE_SUBSCRIPTION_URL", Fault::withStatus(500));
  ErrorPtr error;
  EXPECT_FALSE(manager().userSubscriptionsWithError(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);

  // All subscriptions failing without a cached list: nothing and 10000.
  KLCacheManager::sharedInstance().clearCache();
  sim_.addFault("GET", "PURCHASE_SUBSCRIPTIONS_URL", Fault::withStatus(503));
  EXPECT_FALSE(manager().userSubscriptionsWithError(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);
  EXPECT_EQ(error->localizedDescription(), "Server difficulties! We don't have cached data.");
}

TEST_F(PurchaseManagerTest, StaleListsOnlyForServerDifficulties) {
  signInProfile();
  auto clock = manualClock();
  ASSERT_EQ(idsOf(manager().userSubscriptionsWithError(nullptr)).size(), 2u);
  struct Case {
    int status;
    bool stale;
  };
  for (const auto& c : {Case{503, true}, Case{401, false}}) {
    SCOPED_TRACE(c.status);
    clock->advance(2000);  // past the 900-second lifetime (and any extension)
    sim_.addFault("GET", "PURCHASE_SUBSCRIPTIONS_URL", Fault::withStatus(c.status));
    ErrorPtr error;
    auto held = manager().userSubscriptionsWithError(&error);
    EXPECT_EQ(held.has_value(), c.stale);
    EXPECT_EQ(error != nullptr, !c.stale);
  }
}

TEST_F(PurchaseManagerTest, PurchasedProducts) {
  EXPECT_FALSE(manager().getPurchasedProductsWithError(nullptr));
  signInProfile();
  ErrorPtr error;
  auto products = manager().getPurchasedProductsWithError(&error);
  ASSERT_TRUE(products);
  ASSERT_EQ(products->size(), 1u);
  EXPECT_EQ((*products)[0]->purchaseGroupId(), "pg-live-news");
  // The item map is kept beside the list.
  // Product names are in the app's language: the key names it.
  const std::string key = KLPurchaseManager::purchasedProductsKey();
  EXPECT_EQ(key, "1-1001-" + KLUserRequestsSupport::currentLanguage());
  const Any map = KLCacheManager::sharedInstance().objectForKey(key, KLCacheType::PURCHASED_PRODUCT_ITEMS);
  ASSERT_TRUE(map.isDictionary());
  EXPECT_EQ(map["3-2"].getObject<KLPurchasedProduct>(), (*products)[0]);

  KLCacheManager::sharedInstance().clearCache();
  sim_.addFault("GET", "PURCHASED_PRODUCTS_URL", Fault::withStatus(500));
  products = manager().getPurchasedProductsWithError(&error);
  ASSERT_TRUE(products);
  EXPECT_TRUE(products->empty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);
}

TEST_F(PurchaseManagerTest, StatusOfOneProductList) {
  auto product = [](const char* items, const char* price) {
    return KLProduct::initWithDictionary(anyFromJson(std::string(R"({"items":)") + items +
                                              R"(,"purchaseInfo":[{"priceList":[{"price":{"value":)" + price + "}}]}]}"),
                                         nullptr);
  };
  auto freeA = product(R"([{"id":"a","type":"on-demand"}])", "0");
  auto paidA = product(R"([{"id":"a","type":"on-demand"},{"id":"b","type":"on-demand"}])", "2.99");
  auto cheapA = product(R"([{"id":"a","type":"on-demand"}])", "0.99");
  auto empty = product("[]", "0");
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<KLProduct>> products;
    const char* content;
    std::uint64_t status;
  };
  const Case cases[] = {
      {"free first", {freeA, paidA}, "a", 1},
      {"free last", {paidA, freeA}, "a", 1},
      {"bought only", {paidA, cheapA}, "a", 2},
      {"held by none", {paidA}, "c", 0},
      {"no products", {}, "a", 0},
      {"a product without items is passed over", {paidA, empty, freeA}, "a", 1},
      {"ids compare as text", {paidA}, "a ", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KLPurchaseManager::purchaseStatusForContentId(c.content, c.products), c.status) << c.name;
  }
}

TEST_F(PurchaseManagerTest, PurchaseStatus) {
  EXPECT_EQ(manager().purchaseStatusForContentId("3"), 0u);  // nobody signed in
  signInProfile();
  const auto [priced, free] = pricedAndFreeFilmMedia();
  ASSERT_FALSE(priced.empty());
  ASSERT_FALSE(free.empty());
  const std::string pricedMedia = priced.substr(priced.find('|') + 1);
  const std::string freeProduct = free.substr(0, free.find('|'));
  const std::string freeMedia = free.substr(free.find('|') + 1);
  // Bought before the lists are first read.
  ASSERT_TRUE(store().purchase(1001, freeProduct, 1700000000000));
  struct Case {
    std::string content;
    std::uint64_t status;
  };
  const Case cases[] = {
      {"3", 2},            // bought for 0.99
      {freeMedia, 1},      // bought, free
      {"11", 1},           // free in a held subscription
      {pricedMedia, 3},    // priced in a held subscription
      {"7", 0},            // only in a subscription not held
      {"no-such-id", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(manager().purchaseStatusForContentId(c.content), c.status) << c.content;
}

TEST_F(PurchaseManagerTest, PushedChangeFetchesThePurchasesAgain) {
  signInProfile();
  ASSERT_EQ(manager().getPurchasedProductsWithError(nullptr)->size(), 1u);
  ASSERT_TRUE(store().purchase(1001, "pg-live-sport1", 1700000000000));
  EXPECT_EQ(manager().getPurchasedProductsWithError(nullptr)->size(), 1u);  // still cached

  auto message = KLBSMessage::initWithDictionary(
      anyFromJson(R"({"id":"m1","type":"ResourceChanged","body":{"resource":"PURCHASED_PRODUCTS"}})"), nullptr);
  ASSERT_TRUE(message);
  KLEventManager::postEvent(KLEventMessagingClientMessageReceived,
                            platform::base::Dictionary{{"eventData", Any::object(message)}});
  sim_.clearRequests();
  auto products = manager().getPurchasedProductsWithError(nullptr);
  ASSERT_TRUE(products);
  EXPECT_EQ(products->size(), 2u);
  EXPECT_TRUE(sim_.requests().empty());  // the push already fetched them

  // A subscription change does the same for the held subscriptions.
  ASSERT_EQ(idsOf(manager().userSubscriptionsWithError(nullptr)), (std::vector<std::string>{"sub-basic", "sub-film"}));
  ASSERT_TRUE(store().subscribe(1001, "sub-sport"));
  message = KLBSMessage::initWithDictionary(
      anyFromJson(R"({"id":"m2","type":"ResourceChanged","body":{"resource":"SUBSCRIPTION"}})"), nullptr);
  ASSERT_TRUE(message);
  KLEventManager::postEvent(KLEventMessagingClientMessageReceived,
                            platform::base::Dictionary{{"eventData", Any::object(message)}});
  sim_.clearRequests();
  auto held = idsOf(manager().userSubscriptionsWithError(nullptr));
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<std::string>{"sub-basic", "sub-film", "sub-sport"}));
  EXPECT_TRUE(sim_.requests().empty());
}

TEST_F(PurchaseManagerTest, BoughtFilmsAndTheProductHoldingAContent) {
  // Nobody signed in: 20011.
  ErrorPtr noUser;
  EXPECT_FALSE(manager().getProductForContentId("102", 1, &noUser));
  ASSERT_TRUE(noUser);
  EXPECT_EQ(noUser->code(), 20011);

  signInProfile();
  // Bought in this order; the latest purchase leads. The pack sells films
  // 5000 and 5001 (media 10000 and 10010).
  ASSERT_TRUE(store().purchase(1001, "pg-film-pack", 1600000000000));
  ASSERT_TRUE(store().purchase(1001, "pg-film-staff", 1700000000000));
  ErrorPtr error;
  std::vector<std::string> films;
  for (const auto& movie : manager().getPurchasedMoviesWithError(&error)) films.push_back(movie->uid().value_or("?"));
  EXPECT_FALSE(error);
  EXPECT_EQ(films, (std::vector<std::string>{"10020", "10000", "10010"}));  // the live purchase sells no film

  struct Case {
    const char* content;
    std::uint64_t contentType;
    const char* product;  // nullptr: not found (20008)
  };
  const Case cases[] = {
      {"102", 1, "pg-live-news"},   // a channel is a live item
      {"102", 5, nullptr},          // no on-demand item 102
      {"10010", 5, "pg-film-pack"}, // a film's media is an on-demand item
      {"10030", 5, nullptr},        // not bought
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.content) + " " + std::to_string(c.contentType));
    ErrorPtr notFound;
    const auto product = manager().getProductForContentId(c.content, c.contentType, &notFound);
    if (c.product) {
      ASSERT_TRUE(product);
      EXPECT_EQ(product->purchaseGroupId(), c.product);
      EXPECT_FALSE(notFound);
    } else {
      EXPECT_FALSE(product);
      ASSERT_TRUE(notFound);
      EXPECT_EQ(notFound->code(), 20008);
      EXPECT_EQ(notFound->localizedDescription(), "Product not found!");
    }
  }
}

}  // namespace
}  // namespace lumidor

namespace lumidor {
namespace {

// A change of language in Settings drops what the store keeps in the old
// one: the purchased products and the region's store products are asked
// for again.
TEST_F(PurchaseManagerTest, ALanguageChangeDropsTheListsKeptInTheOldLanguage) {
  signInProfile();
  ErrorPtr error;
  ASSERT_TRUE(manager().getPurchasedProductsWithError(&error));
  ASSERT_TRUE(manager().getPurchasedProductsWithError(&error));
  EXPECT_EQ(sim_.hitCount("PURCHASED_PRODUCTS_URL"), 1u) << "kept while fresh";
  EXPECT_NE(KOLStore::storeProductsKey().find("-" + KLUserRequestsSupport::currentLanguage()), std::string::npos);
  KLCacheManager::sharedInstance().setObject(Any("kept"), KOLStore::storeProductsKey(), KLCacheType::DEFAULT);

  KLPurchaseManager::dropLanguageCaches();
  EXPECT_TRUE(KLCacheManager::sharedInstance().objectForKey(KOLStore::storeProductsKey(), KLCacheType::DEFAULT).isNull());
  EXPECT_TRUE(KLCacheManager::sharedInstance()
                  .objectForKey(KLPurchaseManager::purchasedProductsKey(), KLCacheType::PURCHASED_PRODUCTS)
                  .isNull());
  ASSERT_TRUE(manager().getPurchasedProductsWithError(&error));
  EXPECT_EQ(sim_.hitCount("PURCHASED_PRODUCTS_URL"), 2u);
}

TEST_F(PurchaseManagerTest, PurchasesBehindTheCachingProtocolAreRead) {
  signInProfile();
  // The middleware marks the list cacheable: the caching protocol keeps it
  // and answers the next fetch itself, as a 304 with the stored body.
  sim_.setMaxAge("PURCHASED_PRODUCTS_URL", 600);
  ErrorPtr error;
  auto first = manager().getPurchasedProductsWithError(&error);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_FALSE(error);

  // Only the memory cache is dropped (the caching protocol's store stays).
  KLCacheManager::sharedInstance().removeObjectForKey(KLPurchaseManager::purchasedProductsKey(),
                                                      KLCacheType::PURCHASED_PRODUCTS);
  auto again = manager().getPurchasedProductsWithError(&error);
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), 1u);
  EXPECT_EQ((*again)[0]->purchaseGroupId(), "pg-live-news");
  EXPECT_FALSE(error);
}

}  // namespace
}  // namespace lumidor
