// The older store's product lists that come through the newer road's
// products API: a store category's products by its kind, the
// recommendations kept per store, the visible products of a content media,
// and the channel service a store makes once.
#include <gtest/gtest.h>

#include <set>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/store/StoreTestSupport.h"
#include "channeldata/KOLChannelService.h"
#include "middleware/records/KLStoreCategory.h"
#include "pipeline/KolvaneSdk.h"
#include "model/KLProductProtocol.h"
#include "store/KOLProductService.h"

namespace lumidor {
namespace {

using platform::base::Any;

class StoreProductsApiTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    signInProfile();
    KolvaneSdk::sharedInstance().setUserData(KolvaneSdk::UserData{"1001", "1", "device-1", Any(18), "en"});
  }
  void TearDown() override {
    KolvaneSdk::sharedInstance().setUserData(std::nullopt);
    KolvaneSdk::sharedInstance().setActiveSubscriptions(std::nullopt);
    StoreTest::TearDown();
  }

  // One answer of a store's list operation and where it came.
  struct Answer {
    std::optional<std::vector<std::string>> ids;
    std::string error;
    bool immediate = false, onMain = false;
  };
  template <class Ask>
  Answer ask(Ask&& askIt) {
    std::mutex mutex;
    std::optional<Answer> answer;
    int calls = 0;
    bool returned = false;
    askIt([&](std::optional<KOLStore::AnyProductList> products, ErrorPtr error) {
      std::lock_guard lock(mutex);
      ++calls;
      answer = Answer{products ? std::optional(groupIds(*products)) : std::nullopt,
                      error ? error->localizedDescription() : "", !returned, platform::dispatch::isMainThread()};
    });
    {
      std::lock_guard lock(mutex);
      returned = true;
    }
    waitFor([&] {
      std::lock_guard lock(mutex);
      return answer.has_value();
    });
    platform::dispatch::drainMain();
    std::lock_guard lock(mutex);
    EXPECT_EQ(calls, 1);
    return answer.value_or(Answer{});
  }
  static std::shared_ptr<KLStoreCategory> category(const std::string& id, bool system, std::optional<std::string> tag,
                                                   std::vector<std::string> groups) {
    auto c = KLStoreCategory::initWithCategoryId(id, "Cat " + id);
    c->setIsSystem(system);
    c->setTag(std::move(tag));
    platform::base::Array list;
    for (auto& g : groups) list.push_back(Any(g));
    c->setPurchaseGroupIds(groups.empty() ? Any() : Any(std::move(list)));
    return c;
  }
};

TEST_F(StoreProductsApiTest, ACategorysProductsGoByItsKind) {
  const auto tags = KLStoreCategory::categoryTags();
  ASSERT_FALSE(tags.empty());
  struct Case {
    std::shared_ptr<KLStoreCategory> category;
    std::optional<std::vector<std::string>> ids;
    std::string error;
    bool immediate;
  };
  const std::vector<Case> cases = {
            // Visible products come grouped per film under the film's first product.
      {category("c1", false, std::nullopt, {"pg-film-5001", "pg-film-5000"}),
       std::vector<std::string>{"pg-film-5000-sd", "pg-film-5001"}, "", false},
      {category("c2", false, std::nullopt, {}), std::nullopt, "Category Cat c2 is empty.", true},
      // A category tag goes the tag road: without groups it is empty.
      {category("c3", false, tags.front(), {}), std::nullopt, "Category Cat c3 is empty.", true},
      {category("c4", false, tags.front(), {"pg-film-5002"}), std::vector<std::string>{"pg-film-staff"}, "", false},
      // Not a category tag: asked for by its groups.
      {category("c5", false, std::string("weird"), {"pg-film-5002"}), std::vector<std::string>{"pg-film-staff"}, "",
       false},
      {category("-2", true, std::nullopt, {}), std::vector<std::string>{"pg-film-5001", "pg-film-5004"}, "", false},
      // Marko's only purchase is a live product.
      {category("-3", true, std::nullopt, {}), std::vector<std::string>{}, "", false},
      {category("-7", true, std::nullopt, {}), std::nullopt, "", true},
      {category("-10", true, std::nullopt, {}), std::nullopt, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.category->storeCategoryId());
    auto store = newStore();
    const auto answer = ask([&](auto done) { store->productsForCategory(c.category, Any(1), Any(10), done); });
    auto sorted = answer.ids;
    if (sorted) std::sort(sorted->begin(), sorted->end());
    EXPECT_EQ(sorted, c.ids);
    EXPECT_EQ(answer.error, c.error);
    EXPECT_EQ(answer.immediate, c.immediate);
    if (!c.immediate) {
      EXPECT_TRUE(answer.onMain);
    }
  }
  // A bought film is among the usable purchases.
  catalogue().purchase(1001, "pg-film-5000", 1577836800000);
  KolvaneSdk::sharedInstance().setActiveSubscriptions(std::nullopt);
  KLCacheManager::sharedInstance().clearCache();
  const auto bought =
      ask([&](auto done) { newStore()->productsForCategory(category("-3", true, std::nullopt, {}), Any(1), Any(10), done); });
  // The film's products come grouped under its first, the standard one.
  EXPECT_EQ(bought.ids, (std::vector<std::string>{"pg-film-5000-sd"}));
}

TEST_F(StoreProductsApiTest, RankedSystemCategoriesAskAPageOfThePrivateSubscriptions) {
  struct Case {
    std::string id;
    std::string order;
    bool onMain;
  };
  for (const auto& c : {Case{"-4", "top-rated", true}, Case{"-5", "most-watched", false}}) {
    SCOPED_TRACE(c.id);
    sim_.clearRequests();
    const auto answer =
        ask([&](auto done) { newStore()->productsForCategory(category(c.id, true, std::nullopt, {}), Any(1), Any(3), done); });
    if (answer.ids) {
      EXPECT_LE(answer.ids->size(), 3u);
    }
    EXPECT_EQ(answer.onMain, c.onMain);  // the most watched are answered off the main queue
    const auto sent = sim_.requestsTo("CONTENT_INFO_STAG_URL");
    ASSERT_EQ(sent.size(), 1u);
    const auto query = sent.front().queryParams();
    EXPECT_EQ(testing::valueOf(query, "order_type"), c.order);
    // The page of 3 at its own size (the request rounds a size below 5 to 5).
    EXPECT_EQ(testing::valueOf(query, "page_size"), "5");
  }
  // Without the held subscriptions nothing is asked and their error is given.
  sim_.addFault("GET", "PURCHASE_SUBSCRIPTION_URL", sim::Fault::withStatus(500).everyTime());
  KLCacheManager::sharedInstance().clearCache();
  const auto failed =
      ask([&](auto done) { newStore()->productsForCategory(category("-6", true, std::nullopt, {}), Any(1), Any(3), done); });
  EXPECT_FALSE(failed.ids);
  EXPECT_FALSE(failed.error.empty());
  EXPECT_TRUE(failed.immediate);
}

// The rankings hold 45 films: three pages of 20, the last of 5, that
// together hold each of the 45 once.
TEST_F(StoreProductsApiTest, RankedSystemCategoriesPageByTwentyToTheirPartialLastPage) {
  for (const std::string id : {"-4", "-5"}) {
    SCOPED_TRACE(id);
    std::vector<std::string> seen;
    const std::size_t pages[] = {20, 20, 5, 0};
    for (std::size_t page = 1; page <= 4; ++page) {
      SCOPED_TRACE(page);
      sim_.clearRequests();
      const auto answer = ask([&](auto done) {
        newStore()->productsForCategory(category(id, true, std::nullopt, {}), Any(static_cast<std::int64_t>(page)),
                                        Any(20), done);
      });
      const auto sent = sim_.requestsTo("CONTENT_INFO_STAG_URL");
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(testing::valueOf(sent.front().queryParams(), "page"), std::to_string(page));
      EXPECT_EQ(testing::valueOf(sent.front().queryParams(), "page_size"), "20");
      if (pages[page - 1] == 0) {
        // Past the end: nothing more (the middleware answers an empty list).
        EXPECT_TRUE(!answer.ids || answer.ids->empty());
        continue;
      }
      ASSERT_TRUE(answer.ids) << answer.error;
      EXPECT_EQ(answer.ids->size(), pages[page - 1]);
      seen.insert(seen.end(), answer.ids->begin(), answer.ids->end());
    }
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 45u) << "each ranked film once";
  }
}

TEST_F(StoreProductsApiTest, RecommendationsAreKeptPerStore) {
  auto store = newStore();
  const auto first = ask([&](auto done) { store->recommendationsWithCompletionHandler(done); });
  ASSERT_TRUE(first.ids);
  ASSERT_FALSE(first.ids->empty());
  EXPECT_TRUE(first.onMain);
  EXPECT_EQ(groupIds(store->productRecommendations()), *first.ids);
  const auto again = ask([&](auto done) { store->recommendationsWithCompletionHandler(done); });
  EXPECT_EQ(again.ids, first.ids);
  EXPECT_TRUE(again.immediate);
  EXPECT_EQ(sim_.requestsTo("SYSTEM_PRODUCT_RECOMMENDATIONS_URL").size(), 1u);
  ask([&](auto done) { newStore()->recommendationsWithCompletionHandler(done); });
  EXPECT_EQ(sim_.requestsTo("SYSTEM_PRODUCT_RECOMMENDATIONS_URL").size(), 2u);
}

TEST_F(StoreProductsApiTest, VisibleProductsOfOneContentMedia) {
  for (const auto& [media, expected] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{{"10020", {"pg-film-staff"}}, {"nope", {}}}) {
    SCOPED_TRACE(media);
    std::optional<std::vector<std::string>> ids;
    bool onMain = false;
    newStore()->productsForContentMediaId(media, [&](KOLStore::AnyProductList products, ErrorPtr error) {
      EXPECT_FALSE(error);
      onMain = platform::dispatch::isMainThread();
      ids = groupIds(products);
    });
    waitFor([&] { return ids.has_value(); });
    auto sorted = *ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_TRUE(onMain);
  }
}

TEST_F(StoreProductsApiTest, AStoreMakesItsChannelServiceOnce) {
  auto store = newStore();
  const auto channels = store->channels();
  ASSERT_TRUE(channels);
  EXPECT_EQ(store->channels(), channels);
  EXPECT_EQ(channels->restApiManager(), store->restApiManager());
  EXPECT_NE(newStore()->channels(), channels);
  // The facade's product service is new at each read, over no controller.
  const auto service = KOLSdk::sharedInstance().productService();
  ASSERT_TRUE(service);
  EXPECT_FALSE(service->nc());
  EXPECT_NE(KOLSdk::sharedInstance().productService(), service);
}

TEST_F(StoreProductsApiTest, TheDashboardsMostWatchedFilms) {
  struct Got {
    std::optional<KOLStore::AnyProductList> products;
    std::string error;
    bool onMain = false;
  };
  auto mostWatched = [&](Any size) {
    KLCacheManager::sharedInstance().clearCache();
    std::mutex mutex;
    std::optional<Got> got;
    int calls = 0;
    newStore()->mostWatchedProductsWithSize(size, [&](std::optional<KOLStore::AnyProductList> products, ErrorPtr error) {
      std::lock_guard lock(mutex);
      ++calls;
      got = Got{products, error ? error->localizedDescription() : "", platform::dispatch::isMainThread()};
    });
    waitFor([&] {
      std::lock_guard lock(mutex);
      return got.has_value();
    });
    platform::dispatch::drainMain();
    std::lock_guard lock(mutex);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(got->onMain);
    return *got;
  };

  // What system category -5 answers for page 1 of ten.
  const auto ranked = ask([&](auto done) {
    auto c = KLStoreCategory::initWithCategoryId("-5", "");
    c->setIsSystem(true);
    newStore()->productsForCategory(c, Any(1), Any(10), done);
  });
  ASSERT_TRUE(ranked.ids);
  const auto all = mostWatched(Any(10));
  ASSERT_TRUE(all.products) << all.error;
  const auto ids = groupIds(*all.products);
  ASSERT_GE(ids.size(), 2u);
  // Ranked films in their order, each playable here, with its contents.
  auto position = ranked.ids->begin();
  for (const auto& product : *all.products) {
    position = std::find(position, ranked.ids->end(), product->purchaseGroupId().value_or(""));
    EXPECT_NE(position, ranked.ids->end()) << *product->purchaseGroupId();
    EXPECT_TRUE(product->hasMobileResourcesInHls());
    EXPECT_FALSE(product->contentItems().empty());
    EXPECT_FALSE(product->isFavourited());
  }
  const auto sent = sim_.requestsTo("CONTENT_INFO_STAG_URL");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(testing::valueOf(sent.back().queryParams(), "order_type"), "most-watched");
  EXPECT_EQ(testing::valueOf(sent.back().queryParams(), "page"), "1");

  // A favourite is marked; a size below what remains cuts the list.
  catalogue().addFavourite(1001, ids[1]);
  const auto two = mostWatched(Any(2));
  ASSERT_TRUE(two.products);
  EXPECT_EQ(groupIds(*two.products), (std::vector<std::string>{ids[0], ids[1]}));
  EXPECT_FALSE(two.products->at(0)->isFavourited());
  EXPECT_TRUE(two.products->at(1)->isFavourited());
  // A size above what remains keeps them all.
  EXPECT_EQ(groupIds(*mostWatched(Any(50)).products), ids);

  // Without the favourites the answer is their failure.
  sim_.addFault("GET", "USER_FAVORITE_PRODUCTS_URL", sim::Fault::withStatus(500).everyTime());
  const auto failed = mostWatched(Any(10));
  EXPECT_FALSE(failed.products);
  EXPECT_FALSE(failed.error.empty());
}

}  // namespace
}  // namespace lumidor
