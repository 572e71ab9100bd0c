// The older store's product lists that come through the newer road's
// products API: a store category's products by its kind, the
// recommendations kept per store, the visible products of a content media,
// and the channel service a store makes once.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/store/StoreTestSupport.h"
#include "channeldata/KOLChannelService.h"
#include "films/KLStoreCategory.h"
#include "pipeline/KolvaneSdk.h"
#include "store/KLProductProtocol.h"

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

TEST_F(StoreProductsApiTest, RankedSystemCategoriesAskTwiceAPageOfThePrivateSubscriptions) {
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
    // Twice the page of 3 (the request rounds a size up to its step).
    EXPECT_GE(std::stoi(testing::valueOf(query, "page_size")), 6);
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
}

}  // namespace
}  // namespace lumidor
