// The simulated middleware's store routes: paging, filters and orders,
// ownership checks, and state that purchases and favourites change.
#include "sim/StoreCatalogue.h"
#include "tests/sim/SimTestSupport.h"

#include <set>
#include <string>
#include <vector>

namespace lumidor::sim::testing {
namespace {

// Signs in two profiles, 1001 and 1002, so that tests can show what one may see of the other and
// that changes to one leave the other alone.
class StoreRoutesTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    // Has to follow the base SetUp, since as() reads the consumer set there.
    marko_ = as(sim_.signIn(1001));
    lana_ = as(sim_.signIn(1002));
  }

  // The query is signed and sent as given, so callers must pass it already escaped.
  std::string products(const std::string& query) { return path("STORE_PRODUCTS_URL", 1, 0) + "?" + query; }

  static std::vector<std::string> ids(const nlohmann::json& list) {
    std::vector<std::string> out;
    // An entry without an id gives "", which then shows up as a mismatch. Entries must be objects,
    // or value() throws; the favourites list holds plain strings and is therefore compared
    // directly.
    for (const auto& entry : list) out.push_back(entry.value("id", ""));
    return out;
  }

  Credentials marko_, lana_;
};

TEST_F(StoreRoutesTest, ProductPagesWalkTheWholeCatalogue) {
  // More products than the 3000 of one page, so at least two pages are needed.
  storeCatalogue(sim_).addGeneratedProducts(3500);
  const size_t total = storeCatalogue(sim_).productCount();
  std::set<std::string> seen;
  int page = 1;
  std::string link;
  // The bound ends the loop even if no page reports itself as the last.
  for (; page < 10; ++page) {
    auto result = get(products("order_type=purchase-period-start&page_size=3000&page=" + std::to_string(page) +
                               "&language=sl"),
                      marko_);
    ASSERT_EQ(result->status, 200);
    const auto answer = body(result);
    // A set drops repeats, so comparing its size with the total later catches a product that is
    // missing because another was listed twice.
    for (const auto& id : ids(answer["list"])) seen.insert(id);
    link = answer["nextPageLink"].get<std::string>();
    // The last page carries the string "null", not a JSON null. Breaking here leaves `page` at the
    // number of the last page.
    if (link == "null") break;
    EXPECT_NE(link.find("page=" + std::to_string(page + 1)), std::string::npos);
  }
  // Rounds up to whole pages: 3500 products would give 6499 / 3000 = 2.
  EXPECT_EQ(page, static_cast<int>((total + 2999) / 3000));
  EXPECT_EQ(seen.size(), total);
}

TEST_F(StoreRoutesTest, FiltersOrdersAndBadQueries) {
  auto byGroups = body(get(products("purchase_group_id_list=pg-live-news,pg-live-kids&include_details=true&language=sl"),
                           marko_));
  // The query names the news group first and the answer lists kids first, so the order of the ids
  // asked for does not decide the order of the list.
  EXPECT_EQ(ids(byGroups["list"]), (std::vector<std::string>{"pg-live-kids", "pg-live-news"}));
  EXPECT_EQ(byGroups["nextPageLink"], "null");

  auto onDemand = body(get(products("purchase_item_type=on-demand&order_type=top-rated&page_size=5&language=sl"), marko_));
  ASSERT_EQ(onDemand["list"].size(), 5u);
  // Starts at 100 so that the first product has something to be compared with; after that no
  // rating may exceed the one before it.
  double previous = 100;
  for (const auto& product : onDemand["list"]) {
    EXPECT_EQ(product["type"], "on-demand");
    EXPECT_LE(product["rating"].get<double>(), previous);
    previous = product["rating"].get<double>();
    EXPECT_FALSE(product.contains("_watchCount"));
    EXPECT_EQ(product["poster"].get<std::string>().find("{server}"), std::string::npos);
  }

  struct Case {
    std::string query;
    int status;
  };
  // The limits are tested at their edge: 3001 is one more than the page size the paging test uses
  // successfully, and page 0 lies before the first page, which is 1.
  for (const auto& c : {Case{"order_type=newest&language=sl", 400}, Case{"page_size=3001&language=sl", 400},
                        Case{"page=0&page_size=20&language=sl", 400},
                        // The newer road asks for the whole list without a language.
                        Case{"order_type=top-rated", 200},
                        Case{"purchase_item_type=vod&language=sl", 400}}) {
    EXPECT_EQ(get(products(c.query), marko_)->status, c.status) << c.query;
  }
  // Another region's store is not the profile's.
  EXPECT_EQ(get(path("STORE_PRODUCTS_URL", 2, 0) + "?language=sl", marko_)->status, 403);
}

TEST_F(StoreRoutesTest, PurchasesAndSubscriptionsArePerProfile) {
  // The signer and the profile in the path are separate arguments. The status is not looked at: an
  // error body has no list, which gives no ids and fails the comparison.
  auto purchased = [&](const Credentials& who, long long profile) {
    return ids(body(get(path("PURCHASED_PRODUCTS_URL", 1, profile) + "?language=sl", who))["list"]);
  };
  EXPECT_EQ(purchased(marko_, 1001), (std::vector<std::string>{"pg-live-news"}));
  EXPECT_EQ(get(path("PURCHASED_PRODUCTS_URL", 1, 1002) + "?language=sl", marko_)->status, 403);

  // Buys through the catalogue itself, not over HTTP. The same group a second time and an unknown
  // group both return false, and the list read next shows that neither added an entry.
  ASSERT_TRUE(storeCatalogue(sim_).purchase(1001, "pg-npvr-50", 1700000000000));
  EXPECT_FALSE(storeCatalogue(sim_).purchase(1001, "pg-npvr-50", 1700000000000));
  EXPECT_FALSE(storeCatalogue(sim_).purchase(1001, "no-such-group", 1700000000000));
  EXPECT_EQ(purchased(marko_, 1001), (std::vector<std::string>{"pg-live-news", "pg-npvr-50"}));
  EXPECT_EQ(purchased(lana_, 1002), (std::vector<std::string>{"pg-live-kids"}));

  // Index 1 is the purchase just made, as the list above has shown; its timestamp must come back
  // unchanged.
  const auto record = body(get(path("PURCHASED_PRODUCTS_URL", 1, 1001) + "?language=sl", marko_))["list"][1];
  EXPECT_EQ(record["purchaseInfo"]["priceItem"]["price"]["type"], "points");
  EXPECT_EQ(record["purchaseTimestamp"], 1700000000000);

  // This route answers a bare array of the profile's own subscriptions, which grows from 2 to 3
  // below. The similarly named PURCHASE_SUBSCRIPTIONS_URL wraps its 4 entries in a list and has no
  // profile to fill in here.
  auto active = body(get(path("PURCHASE_SUBSCRIPTION_URL", 1, 1001), marko_));
  ASSERT_TRUE(active.is_array());
  EXPECT_EQ(active.size(), 2u);
  ASSERT_TRUE(storeCatalogue(sim_).subscribe(1001, "sub-sport"));
  EXPECT_EQ(body(get(path("PURCHASE_SUBSCRIPTION_URL", 1, 1001), marko_)).size(), 3u);
  EXPECT_EQ(body(get(path("PURCHASE_SUBSCRIPTIONS_URL", 1, 0), marko_))["list"].size(), 4u);
}

// The statuses tell the failures apart: 404 for an unknown group, 400 for a missing device_uid.
// Neither failed request may leave a trace in the list read afterwards.
TEST_F(StoreRoutesTest, FavouriteProducts) {
  const std::string favourites = path("USER_FAVORITE_PRODUCTS_URL", 1, 1001);
  EXPECT_EQ(send("POST", favourites, marko_, sim_.mediaType(), "device_uid=d1&purchase_group_id=pg-live-news")->status,
            201);
  EXPECT_EQ(send("POST", favourites, marko_, sim_.mediaType(), "device_uid=d1&purchase_group_id=nope")->status, 404);
  EXPECT_EQ(send("POST", favourites, marko_, sim_.mediaType(), "purchase_group_id=pg-live-news")->status, 400);
  // Marko's seeded favourites, then the one added.
  EXPECT_EQ(body(get(favourites, marko_))["list"],
            nlohmann::json::array({"pg-film-5001", "pg-film-5004", "pg-live-kids", "pg-live-news"}));
  // Without favourites the list must be an empty array; a missing or null list would not compare
  // equal.
  EXPECT_EQ(body(get(path("USER_FAVORITE_PRODUCTS_URL", 1, 1002), lana_))["list"], nlohmann::json::array());

  const std::string one = favourites + "/pg-live-news?device_uid=d1";
  EXPECT_EQ(send("DELETE", one, marko_, sim_.mediaType())->status, 204);
  // The same deletion signed anew, so 404 means that the favourite is gone and not that a replay
  // was refused.
  EXPECT_EQ(send("DELETE", one, marko_, sim_.mediaType())->status, 404);
}

TEST_F(StoreRoutesTest, CategoriesAndRecommendations) {
  auto all = body(get(path("STORE_CATEGORIES_URL", 1, 0) + "?language=sl", marko_))["list"];
  EXPECT_EQ(all.size(), 9u);
  // Also fails if the field is missing, because a JSON null counts as empty.
  EXPECT_FALSE(all[0]["purchaseGroupsIds"].empty());
  auto tagged = body(get(path("STORE_CATEGORIES_URL", 1, 0) + "?tag=last&language=sl", marko_))["list"];
  EXPECT_EQ(ids(tagged), (std::vector<std::string>{"cat-last"}));

  auto forLana = body(get(path("SYSTEM_PRODUCT_RECOMMENDATIONS_URL", 1, 1002) + "?language=en", lana_))["list"];
  // Without this check an empty list would let the loop below pass without testing anything.
  ASSERT_FALSE(forLana.empty());
  // 12 is the age rating of Lana's profile, and products rated exactly 12 are still allowed.
  for (const auto& product : forLana) EXPECT_LE(product["ageRating"].get<int>(), 12);
}

}  // namespace
}  // namespace lumidor::sim::testing
