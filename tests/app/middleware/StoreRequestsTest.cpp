// The store requests: their URLs and queries, the catalogue walk, error
// bodies, and their round trips through the simulated middleware's store.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "app/middleware/MiddlewareTestSupport.h"
#include "core/KLLocalizationManager.h"
#include "middleware/records/KLStoreCategory.h"
#include "middleware/records/KLActiveSubscription.h"
#include "middleware/responses/KLActiveSubscriptionsResponse.h"
#include "middleware/responses/KLDeleteFavoriteProductResponse.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/responses/KLFavoriteProductsResponse.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLPurchasedProduct.h"
#include "middleware/responses/KLPurchasedProductsResponse.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLStoreCategoriesResponse.h"
#include "middleware/responses/KLStoreProductsResponse.h"
#include "middleware/records/KLSubscription.h"
#include "middleware/responses/KLSubscriptionsResponse.h"
#include "middleware/responses/KLSystemProductRecommendationsResponse.h"
#include "middleware/responses/KLUserFavouriteContentResponse.h"
#include "sim/StoreCatalogue.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Dictionary;
using sim::Fault;
using Query = std::multimap<std::string, std::string>;

// Fixture for the store requests. Expected URLs are built from language_ and device_, and store()
// reaches the simulator's data directly, so a test can compare what the app parsed with what the
// store holds. serveProductPages swaps the real product route for scripted pages when a test needs
// exact control over paging.
class StoreRequestsTest : public testing::MiddlewareTest {
 protected:
  // The base set-up has to run first. The language label and device UID are then read from the
  // same singletons the app uses, so the expected URLs follow the app's values rather than
  // literals.
  void SetUp() override {
    MiddlewareTest::SetUp();
    language_ = KLLocalizationManager::sharedInstance().currentLanguageIsoLabel();
    device_ = KLDeviceManager::sharedInstance().getDeviceUID();
  }

  KLRestAPIManager& api() { return KLRestAPIManager::sharedInstance(); }
  // This is the live catalogue behind the simulated routes: products or purchases added through it
  // show in the next request.
  sim::StoreCatalogue& store() { return sim::storeCatalogue(sim_); }

  // The query of a URL, decoded, and the part before it.
  static std::pair<std::string, Query> split(const std::string& url) {
    // Without a question mark find gives npos, so substr(0, npos) below returns the whole URL as
    // the path and the query stays empty.
    const size_t mark = url.find('?');
    Query query;
    if (mark != std::string::npos) {
      // A multimap keeps repeated names, so a parameter sent twice makes the comparison fail
      // instead of being folded into one. It also sorts by name, which leaves the order of
      // parameters unchecked.
      for (auto& [name, value] : sim::parseFormPairs(url.substr(mark + 1))) query.emplace(name, value);
    }
    return {url.substr(0, mark), query};
  }

  // Serves the store products from `pages` (page n is pages[n-1]; an empty
  // list past the end) at a test path; later calls replace the pages.
  void serveProductPages(std::vector<nlohmann::json> pages) {
    {
      // The route handler reads the same vector under this mutex, so pages are never swapped while
      // one is being served.
      std::lock_guard lock(pages_->mutex);
      pages_->pages = std::move(pages);
    }
    // The route and the configuration override are set up once per test. Later calls need only the
    // new pages, because the handler reads them through the shared Pages object.
    if (pagesServed_) return;
    pagesServed_ = true;
    // From here on the app's product requests go to the test path, so a test must look them up
    // with requestsTo by that path.
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
        Dictionary{{"local.STORE_PRODUCTS_URL", "/test/store/{regionId}/products"}}, true);
    // The handler holds its own shared_ptr to the pages, so they stay alive as long as the route
    // does, whatever happens to the fixture.
    sim_.addRoute("GET", "/test/store/{regionId}/products", [pages = pages_](const sim::Request& r) {
      // Pages count from 1, and the request must carry a numeric page, since stoul throws on
      // anything else.
      const size_t page = static_cast<size_t>(std::stoul(r.param("page")));
      std::lock_guard lock(pages->mutex);
      // With three pages, page 3 serves pages[2] and page 4 falls through to the empty list below,
      // so a walk that runs too far still gets a well-formed answer and shows up in the request
      // count.
      if (page <= pages->pages.size()) return sim::Response::json(pages->pages[page - 1]);
      return sim::Response::json({{"list", nlohmann::json::array()}, {"nextPageLink", "null"}});
    });
  }

  // State shared by the test body and the route handler; pages is to be touched only with mutex
  // held.
  struct Pages {
    std::mutex mutex;
    std::vector<nlohmann::json> pages;
  };
  std::shared_ptr<Pages> pages_ = std::make_shared<Pages>();
  // Set on the first call of serveProductPages, so that the route is not added twice.
  bool pagesServed_ = false;

  // Builds one page of the product list, with each title equal to its id. A JSON null for
  // nextPageLink leaves the key out altogether, while the text "null" or an empty string is sent
  // as it stands; the paging test needs all three forms.
  static nlohmann::json productsPage(std::vector<std::string> ids, nlohmann::json nextPageLink) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& id : ids) list.push_back({{"id", id}, {"title", id}});
    nlohmann::json page = {{"list", list}};
    if (!nextPageLink.is_null()) page["nextPageLink"] = nextPageLink;
    return page;
  }

  // Keeps the order of the products. One without an id becomes an empty string instead of being
  // skipped, so a parsing failure shows as a mismatch and not as a shorter list.
  static std::vector<std::string> idsOf(const KLStoreProductsResponse::Products& products) {
    std::vector<std::string> ids;
    for (const auto& product : products) ids.push_back(product->purchaseGroupId().value_or(""));
    return ids;
  }

  std::string language_;
  std::string device_;
};

// Checks which parameters each way of building a product request sends. The first group is
// compared as decoded sets, where order does not matter; the purchase group URLs are compared
// character by character.
TEST_F(StoreRequestsTest, StoreProductQueries) {
  signInProfile();
  // The query must be complete: a parameter missing from the URL and one too many both fail the
  // case.
  struct Case {
    const char* name;
    std::shared_ptr<KLStoreProductsResponse> request;
    Query query;
  };
  // The arguments of initWithProductType are type, order, page and page size. Type 2 is sent as
  // on-demand, while types 1 and 9 send no purchase_item_type. Orders 1, 2 and 3 become top-rated,
  // most-watched and most-purchased, and order 4 sends nothing. So (2, 1, 3, 20) gives on-demand,
  // top-rated, page 3 of 20, and (1, 4) leaves only the language.
  const Case cases[] = {
      {"whole catalogue", KLStoreProductsResponse::initWithPage(Any(1), Any(3000)),
       {{"order_type", "purchase-period-start"}, {"page_size", "3000"}, {"page", "1"}, {"language", language_}}},
      {"live, no order", KLStoreProductsResponse::initWithProductType(1, 4), {{"language", language_}}},
      {"on-demand, top rated, paged", KLStoreProductsResponse::initWithProductType(2, 1, Any(3), Any(20)),
       {{"purchase_item_type", "on-demand"},
        {"order_type", "top-rated"},
        {"page_size", "20"},
        {"page", "3"},
        {"language", language_}}},
      {"on-demand, most purchased", KLStoreProductsResponse::initWithProductType(2, 3),
       {{"purchase_item_type", "on-demand"}, {"order_type", "most-purchased"}, {"language", language_}}},
      {"most watched", KLStoreProductsResponse::initWithProductType(9, 2),
       {{"order_type", "most-watched"}, {"language", language_}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = c.request->requestUrl();
    auto [path, query] = split(url);
    EXPECT_EQ(path, "/restapi/rest/1/store/products");
    // For a URL without a query, path.size() equals url.size(), where a const string yields a null
    // character, so the check fails cleanly without reading past the end.
    EXPECT_EQ(url[path.size()], '?');
    EXPECT_EQ(query, c.query);
  }

  // Purchase groups: sorted, joined, with details; type and order not sent.
  auto groups = KLStoreProductsResponse::initWithPurchaseGroupIds(std::vector<std::string>{"p3", "p1", "p2"}, 2,
                                                                  Any(2), Any(20));
  // The whole string is compared because the comma-separated list and its sorting matter: p3, p1,
  // p2 must come out as p1,p2,p3. The argument 2 after the ids leaves no trace in the URL.
  EXPECT_EQ(groups->requestUrl(), "/restapi/rest/1/store/products?purchase_group_id_list=p1,p2,p3"
                                  "&include_details=true&page=2&page_size=20&language=" + language_);
  // Each id is escaped before joining, so the & and = inside "a&b=c" become %26 and %3D while the
  // separating comma stays plain. Empty Any values drop page and page_size instead of sending them
  // blank.
  auto unpaged = KLStoreProductsResponse::initWithPurchaseGroupIds(std::vector<std::string>{"a&b=c", "z"}, 9, Any(), Any());
  EXPECT_EQ(unpaged->requestUrl(), "/restapi/rest/1/store/products?purchase_group_id_list=a%26b%3Dc,z"
                                   "&include_details=true&language=" + language_);
}

// Covers the remaining store requests. Besides the URL it pins the HTTP method and the body
// parameters, since the favourites requests differ in these and not only in their paths.
TEST_F(StoreRequestsTest, OtherRequestUrlsMethodsAndParameters) {
  signInProfile();
  // Each request is made inside the loop by make, after signInProfile, because several URLs take
  // the user id from the signed-in profile 1001.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<KLServerResponse>()> make;
    std::string url;
    std::string method;
    std::optional<KLOAuthParameters> parameters;
  };
  const std::string base = "/restapi/rest/1";
  // An empty dictionary is not the same as none: it still adds its separator, giving
  // "?&language=". KLFavoriteProductsResponse picks its method by the group, POST with one and GET
  // without. Its first argument lands in the version part of the path (rest/2) and the second in
  // the user part (users/7). The slash in "pg/1" must become %2F, or the id would split into two
  // path segments.
  const Case cases[] = {
      {"categories without parameters", [] { return std::make_unique<KLStoreCategoriesResponse>(); },
       base + "/store/categories?language=" + language_, "GET", std::nullopt},
      {"categories with an empty dictionary", [] { return std::make_unique<KLStoreCategoriesResponse>(Dictionary{}); },
       base + "/store/categories?&language=" + language_, "GET", std::nullopt},
      {"categories by tag and date",
       [] {
         // The value has a space and a colon, which must arrive as %20 and %3A. The two parameters
         // are expected in the order written here.
         return std::make_unique<KLStoreCategoriesResponse>(
             Dictionary{{"tag", "new"}, {"purchase_period_start_gt_date", "2024-01-01 00:00"}});
       },
       base + "/store/categories?tag=new&purchase_period_start_gt_date=2024-01-01%2000%3A00&language=" + language_,
       "GET", std::nullopt},
      {"purchased products of another profile",
       [] { return std::make_unique<KLPurchasedProductsResponse>(std::make_shared<KLUser>(Any(1002), Any(1))); },
       base + "/users/1002/purchased-products?language=" + language_, "GET", std::nullopt},
      {"recommendations", [] { return std::make_unique<KLSystemProductRecommendationsResponse>(); },
       base + "/users/1001/product-recommendations?language=" + language_, "GET", std::nullopt},
      {"add favourite", [] { return std::make_unique<KLFavoriteProductsResponse>(Any(2), Any(7), "pg-1"); },
       "/restapi/rest/2/users/7/favorite-products", "POST",
       KLOAuthParameters{{"device_uid", device_}, {"purchase_group_id", "pg-1"}}},
      {"favourites without a group", [] { return std::make_unique<KLFavoriteProductsResponse>(Any(2), Any(7), std::nullopt); },
       "/restapi/rest/2/users/7/favorite-products", "GET", std::nullopt},
      {"remove favourite", [] { return std::make_unique<KLDeleteFavoriteProductResponse>(Any(2), Any(7), "pg/1"); },
       "/restapi/rest/2/users/7/favorite-products/pg%2F1", "DELETE", KLOAuthParameters{{"device_uid", device_}}},
      {"subscriptions", [] { return std::make_unique<KLSubscriptionsResponse>(); }, base + "/subscriptions", "GET",
       std::nullopt},
      {"active subscriptions", [] { return std::make_unique<KLActiveSubscriptionsResponse>(); },
       base + "/users/1001/subscriptions", "GET", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = c.make();
    EXPECT_EQ(request->requestUrl(), c.url);
    EXPECT_EQ(request->requestType(), c.method);
    // Compares optionals, so a request that has no parameters at all differs from one that returns
    // an empty set.
    EXPECT_EQ(request->requestParameters(), c.parameters);
  }
}

// Walks a catalogue too large for two pages and checks that the joined result loses, repeats and
// reorders nothing.
TEST_F(StoreRequestsTest, WholeCatalogueIsWalkedInPagesOf3000) {
  // A page of 3,000 products is megabytes: under a sanitizer on a busy
  // machine it takes longer than the app's ten seconds. The paging is what
  // is tested here, not the speed.
  setRequestTimeout(120);
  signInProfile();
  // Tops the catalogue up to 6501 products whatever it was seeded with: from 20, for example, 6481
  // are added. That makes two full pages of 3000 and a third of 501.
  store().addGeneratedProducts(6500 - store().productCount() + 1);
  const size_t total = store().productCount();
  // Above 6000 a third page is certain, which the request count below relies on.
  ASSERT_GT(total, 6000u);
  // Drops the traffic recorded during sign-in and set-up.
  sim_.clearRequests();

  auto request = api().requestStoreProducts();
  ASSERT_TRUE(request);
  EXPECT_FALSE(request->error());
  std::vector<std::string> expected;
  // The expected order comes from the store's own sorting by the key the app asks for, so the
  // comparison covers both the sort order and the joins between pages.
  for (const auto& product : store().productsInOrder("purchase-period-start")) {
    expected.push_back(product["id"].get<std::string>());
  }
  EXPECT_EQ(idsOf(request->storeProducts()), expected);
  const auto seen = sim_.requestsTo("STORE_PRODUCTS_URL");
  ASSERT_EQ(seen.size(), 3u);
  for (size_t i = 0; i < seen.size(); ++i) {
    const auto query = seen[i].queryParams();
    // The requests are recorded in order of arrival, so index 0 must be page 1, index 1 page 2 and
    // index 2 page 3.
    EXPECT_EQ(query.find("page")->second, std::to_string(i + 1));
    EXPECT_EQ(query.find("page_size")->second, "3000");
    EXPECT_EQ(query.find("order_type")->second, "purchase-period-start");
  }
}

// The walk asks for page after page until something tells it to stop. Each case scripts one such
// reason and puts a further page or an end marker behind it, so that going on too long changes the
// request count or the products.
TEST_F(StoreRequestsTest, PagingEndsOnEveryStopRule) {
  signInProfile();
  struct Case {
    const char* name;
    std::vector<nlohmann::json> pages;
    // How many pages the walk may fetch before it stops, which can be fewer than the pages on
    // offer.
    size_t requests;
    std::vector<std::string> products;
    long errorCode;  // 0: none
  };
  // With links "/same" and "/same", page 2 is fetched and its product b kept, but the repeated
  // link ends the walk before page 3. An empty page ends it too, even though its link "/p3" is
  // new. An error body on page 2 keeps product a from page 1 and sets error 10002.
  const Case cases[] = {
      {"links, then \"null\"",
       {productsPage({"a", "b"}, "/next?page=2"), productsPage({"c"}, "/next?page=3"), productsPage({"d"}, "null")},
       3,
       {"a", "b", "c", "d"},
       0},
      {"an empty link", {productsPage({"a"}, ""), productsPage({"b"}, "null")}, 1, {"a"}, 0},
      {"no link", {productsPage({"a"}, nullptr), productsPage({"b"}, "null")}, 1, {"a"}, 0},
      {"an error body on the second page",
       {productsPage({"a"}, "/next?page=2"), sim::errorBody(9, "Bad request", "page too far"), productsPage({"c"}, "null")},
       2,
       {"a"},
       10002},
      {"the same link again", {productsPage({"a"}, "/same"), productsPage({"b"}, "/same"), productsPage({"c"}, "null")},
       2,
       {"a", "b"},
       0},
      {"a page without products", {productsPage({"a"}, "/p2"), productsPage({}, "/p3"), productsPage({"c"}, "null")},
       2,
       {"a"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serveProductPages(c.pages);
    // The scripted route is shared by all the cases, so the count has to start from zero for each
    // one.
    sim_.clearRequests();
    auto request = api().requestStoreProducts();
    ASSERT_TRUE(request);
    EXPECT_EQ(sim_.requestsTo("/test/store/{regionId}/products").size(), c.requests);
    EXPECT_EQ(idsOf(request->storeProducts()), c.products);
    // Products and error are checked independently: after a failure on a later page the returned
    // object carries both the earlier products and the error.
    if (c.errorCode) {
      ASSERT_TRUE(request->error());
      EXPECT_EQ(request->error()->code(), c.errorCode);
      EXPECT_EQ(request->error()->localizedDescription(), "Could not create product. Invalid Response!");
    } else {
      EXPECT_FALSE(request->error());
    }
  }
}

// An error body must be recognised by its content. The same body is served with status 200 and
// with 400, and both have to end in the same error.
TEST_F(StoreRequestsTest, ErrorBodiesAreFailures) {
  signInProfile();
  struct Case {
    // The configuration key of the URL, which is how the simulator finds the route to disturb; it
    // must match the URL that call requests.
    const char* route;
    std::function<std::shared_ptr<KLServerResponse>()> call;
    const char* description;
  };
  // The product request is tried with and without paging arguments. Recommendations report the
  // same text as the categories do, although what they load is products.
  const Case cases[] = {
      {"STORE_PRODUCTS_URL", [this] { return api().requestStoreProductsWithProductType(2, 1, Any(1), Any(20)); },
       "Could not create product. Invalid Response!"},
      {"STORE_PRODUCTS_URL", [this] { return api().requestStoreProductsWithProductType(2, 3); },
       "Could not create product. Invalid Response!"},
      {"STORE_CATEGORIES_URL", [this] { return api().requestStoreCategoriesWithQueryParams(std::nullopt); },
       "Could not create store categories. Invalid Response!"},
      {"SYSTEM_PRODUCT_RECOMMENDATIONS_URL", [this] { return api().requestSystemProductRecommendations(); },
       "Could not create store categories. Invalid Response!"},
  };
  for (int status : {200, 400}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.route) + " " + std::to_string(status));
      sim_.addFault("GET", c.route, Fault::withErrorBody(status, 9, "Bad request", "no such order"));
      auto request = c.call();
      ASSERT_TRUE(request);
      ASSERT_TRUE(request->error());
      // The app reports its own code, 10002, and not the 9 carried in the body.
      EXPECT_EQ(request->error()->code(), 10002);
      EXPECT_EQ(request->error()->localizedDescription(), c.description);
    }
  }

  // The lists that only log: nothing is taken from the error body.
  platform::testing::LogCapture log;
  // From here on the requests return an object whose list is empty, and the log line is part of
  // what is checked.
  sim_.addFault("GET", "PURCHASE_SUBSCRIPTIONS_URL", Fault::withErrorBody(400, 9, "Bad request"));
  auto subscriptions = api().requestSubscriptions();
  ASSERT_TRUE(subscriptions);
  EXPECT_TRUE(subscriptions->subsbscriptions().empty());
  EXPECT_TRUE(log.contains("Failed to process subscription response!"));
  sim_.addFault("GET", "PURCHASED_PRODUCTS_URL", Fault::withErrorBody(400, 9, "Bad request"));
  auto purchased = api().requestPurchasedProductsForUser(KLUserManager::sharedInstance().getCurrentUser());
  ASSERT_TRUE(purchased);
  EXPECT_TRUE(purchased->products().empty());
  // Purchased products also carry an error next to the empty list, so a caller can tell a failure
  // from a profile that bought nothing.
  EXPECT_TRUE(purchased->error());
  EXPECT_TRUE(log.contains("Failed to process purchasedProducts response!"));
}

// With every route answering 503, the requests fall into two groups: some return null, others
// return an object that holds the error. Callers depend on which it is, so each one is pinned
// here.
TEST_F(StoreRequestsTest, NoAnswer) {
  signInProfile();
  for (const char* route : {"STORE_PRODUCTS_URL", "SYSTEM_PRODUCT_RECOMMENDATIONS_URL", "PURCHASE_SUBSCRIPTION_URL",
                            "STORE_CATEGORIES_URL", "PURCHASE_SUBSCRIPTIONS_URL", "PURCHASED_PRODUCTS_URL",
                            "USER_FAVORITE_PRODUCTS_URL"}) {
    // The fault must outlast one request, because the product route is asked twice in this test.
    sim_.addFault("GET", route, Fault::withStatus(503).everyTime());
  }
  // These four return null, so their callers have no error object to read.
  EXPECT_FALSE(api().requestStoreProductsWithProductType(2, 1));
  EXPECT_FALSE(api().requestSystemProductRecommendations());
  EXPECT_FALSE(api().requestActiveSubscriptions());
  EXPECT_FALSE(api().requestUserFavouriteProducts());
  // Categories, subscriptions and purchased products come back as objects even on failure, with
  // the error set.
  auto categories = api().requestStoreCategoriesWithQueryParams(std::nullopt);
  ASSERT_TRUE(categories);
  EXPECT_TRUE(categories->error());
  EXPECT_EQ(categories->httpStatusCode(), 503);
  auto subscriptions = api().requestSubscriptions();
  ASSERT_TRUE(subscriptions);
  EXPECT_TRUE(subscriptions->error());
  auto purchased = api().requestPurchasedProductsForUser(KLUserManager::sharedInstance().getCurrentUser());
  ASSERT_TRUE(purchased);
  EXPECT_TRUE(purchased->error());
  // The walk also returns an object when its very first page fails, only without products.
  auto walk = api().requestStoreProducts();
  ASSERT_TRUE(walk);
  EXPECT_TRUE(walk->storeProducts().empty());
  // One request comes from the single product call above and one from the walk, so the walk
  // neither retries the failed page nor goes on to page 2.
  EXPECT_EQ(sim_.requestsTo("STORE_PRODUCTS_URL").size(), 2u);
}

// Answers with status 200 whose JSON is valid but not of the expected shape.
TEST_F(StoreRequestsTest, OddAnswers) {
  signInProfile();
  platform::testing::LogCapture log;
  // A lone object arrives where a list is expected. The request still returns an object, with no
  // subscriptions and a log line.
  sim_.addFault("GET", "PURCHASE_SUBSCRIPTION_URL", Fault::withStatus(200, R"({"id":"a1"})", "application/json"));
  auto active = api().requestActiveSubscriptions();
  ASSERT_TRUE(active);
  EXPECT_TRUE(active->subscriptions().empty());
  EXPECT_TRUE(log.contains("Failed to process subscription response!"));

  // The middle entry has an object as its id and is dropped by itself: three entries give two
  // products, p1 and p3, and the bad one raises no error for the list.
  sim_.addFault("GET", "PURCHASED_PRODUCTS_URL",
                Fault::withStatus(200, R"({"list":[{"id":"p1"},{"id":{"x":1}},{"id":"p3"}]})", "application/json"));
  auto purchased = api().requestPurchasedProductsForUser(KLUserManager::sharedInstance().getCurrentUser());
  ASSERT_TRUE(purchased);
  ASSERT_EQ(purchased->products().size(), 2u);
  EXPECT_EQ(purchased->products()[1]->purchaseGroupId(), "p3");
  EXPECT_FALSE(purchased->error());

  // A list without "list" parses to nothing and leaves no error.
  sim_.addFault("GET", "STORE_PRODUCTS_URL", Fault::withStatus(200, R"({"items":[]})", "application/json"));
  auto products = api().requestStoreProductsWithProductType(2, 1);
  ASSERT_TRUE(products);
  EXPECT_FALSE(products->error());
  EXPECT_TRUE(products->storeProducts().empty());
}

// Reads the seeded data of profile 1001 through the real requests and parsers. The exact ids,
// counts and prices here belong to the simulator's seed, so changing the seed means changing this
// test.
TEST_F(StoreRequestsTest, RoundTripsThroughTheStore) {
  signInProfile();
  auto subscriptions = api().requestSubscriptions();
  ASSERT_TRUE(subscriptions);
  // This is the number of subscriptions on offer; the two the profile holds are read by the next
  // request.
  EXPECT_EQ(subscriptions->subsbscriptions().size(), 4u);
  auto active = api().requestActiveSubscriptions();
  ASSERT_TRUE(active);
  std::vector<std::string> held;
  for (const auto& s : active->subscriptions()) held.push_back(s->subscriptionId().value_or(""));
  EXPECT_EQ(held, (std::vector<std::string>{"sub-basic", "sub-film"}));

  auto purchased = api().requestPurchasedProductsForUser(KLUserManager::sharedInstance().getCurrentUser());
  ASSERT_TRUE(purchased);
  ASSERT_EQ(purchased->products().size(), 1u);
  EXPECT_EQ(purchased->products()[0]->purchaseGroupId(), "pg-live-news");
  EXPECT_FALSE(purchased->products()[0]->isFree());  // 0.99
  EXPECT_EQ(purchased->products()[0]->priceDescription(), "EUR 0.99");

  // A purchase shows in the next read, for that profile only.
  ASSERT_TRUE(store().purchase(1001, "pg-live-kids", 1700000000000));
  purchased = api().requestPurchasedProductsForUser(KLUserManager::sharedInstance().getCurrentUser());
  // The new purchase follows the seeded one, so index 1 is pg-live-kids, which is free.
  ASSERT_EQ(purchased->products().size(), 2u);
  EXPECT_TRUE(purchased->products()[1]->isFree());
  EXPECT_EQ(purchased->products()[1]->purchaseTimestamp()->timeIntervalSince1970(), 1700000000.0);

  // The tag narrows the answer to a single category, which shows that the query reaches the store
  // and is applied there.
  auto categories = api().requestStoreCategoriesWithQueryParams(Dictionary{{"tag", "new"}});
  ASSERT_TRUE(categories);
  ASSERT_EQ(categories->storeCategories().size(), 1u);
  EXPECT_EQ(categories->storeCategories()[0]->storeCategoryId(), "cat-new");
  EXPECT_FALSE(categories->storeCategories()[0]->isSystem());

  auto all = api().requestStoreCategoriesWithQueryParams(std::nullopt);
  // The product request takes a category object, so the one with id cat-live is picked from the
  // full list instead of being built by hand.
  std::shared_ptr<KLStoreCategory> live;
  for (const auto& category : all->storeCategories()) {
    if (category->storeCategoryId() == "cat-live") live = category;
  }
  ASSERT_TRUE(live);
  auto inCategory = api().requestStoreProductsForCategory(live, Any(1), Any(20));
  ASSERT_TRUE(inCategory);
  // The order is part of the check and is not alphabetical.
  EXPECT_EQ(idsOf(inCategory->storeProducts()),
            (std::vector<std::string>{"pg-live-sport1", "pg-live-kids", "pg-live-news"}));

  auto onDemand = api().requestStoreProductsWithProductType(2, 1, Any(1), Any(20));
  ASSERT_TRUE(onDemand);
  // A full page of 20 means the seed must keep at least 20 on-demand products.
  EXPECT_EQ(onDemand->storeProducts().size(), 20u);
  for (const auto& product : onDemand->storeProducts()) EXPECT_EQ(product->type(), KLProductTypeOnDemand);

  auto recommended = api().requestSystemProductRecommendations();
  ASSERT_TRUE(recommended);
  EXPECT_FALSE(recommended->products().empty());
}

// Adds a favourite, reads the list, removes it, then removes it again, so each step depends on the
// one before.
TEST_F(StoreRequestsTest, FavouriteProducts) {
  signInProfile();
  auto added = api().requestSetFavouriteProductWithPurchaseGroupId("pg-live-sport1");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->httpStatusCode(), 201);
  // Taken before the list is read, because the later read uses the same URL key and would add to
  // the count.
  const auto post = sim_.requestsTo("USER_FAVORITE_PRODUCTS_URL");
  ASSERT_EQ(post.size(), 1u);
  EXPECT_EQ(post[0].formParams().find("purchase_group_id")->second, "pg-live-sport1");
  EXPECT_EQ(post[0].formParams().find("device_uid")->second, device_);

  auto favourites = api().requestUserFavouriteProducts();
  ASSERT_TRUE(favourites);
  ASSERT_TRUE(favourites->purchaseGroupIds());
  // The profile's seeded favourites, then the one just added.
  EXPECT_EQ(*favourites->purchaseGroupIds(), (platform::base::Array{Any("pg-film-5001"), Any("pg-film-5004"),
                                                                    Any("pg-live-kids"), Any("pg-live-sport1")}));

  auto removed = api().requestDeleteFavouriteProductWithPurchaseGroupId("pg-live-sport1");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->httpStatusCode(), 204);
  // Removing a favourite that is already gone is not silently accepted: the answer is an object
  // with status 404 and an error, not null.
  auto again = api().requestDeleteFavouriteProductWithPurchaseGroupId("pg-live-sport1");
  EXPECT_EQ(again->httpStatusCode(), 404);
  EXPECT_TRUE(again->error());
}

// signInProfile is deliberately not called. Each request must return null without touching the
// network, even when the user or category is passed in explicitly.
TEST_F(StoreRequestsTest, NothingIsSentWithoutASession) {
  EXPECT_FALSE(api().requestStoreCategoriesWithQueryParams(std::nullopt));
  EXPECT_FALSE(api().requestStoreProductsWithProductType(2, 1, Any(1), Any(20)));
  EXPECT_FALSE(api().requestStoreProductsWithProductType(2, 1));
  EXPECT_FALSE(api().requestStoreProducts());
  EXPECT_FALSE(api().requestStoreProductsForCategory(std::make_shared<KLStoreCategory>(), Any(1), Any(20)));
  EXPECT_FALSE(api().requestUserFavouriteProducts());
  EXPECT_FALSE(api().requestSystemProductRecommendations());
  EXPECT_FALSE(api().requestSetFavouriteProductWithPurchaseGroupId("pg"));
  EXPECT_FALSE(api().requestDeleteFavouriteProductWithPurchaseGroupId("pg"));
  EXPECT_FALSE(api().requestActiveSubscriptions());
  EXPECT_FALSE(api().requestSubscriptions());
  EXPECT_FALSE(api().requestPurchasedProductsForUser(std::make_shared<KLUser>(Any(1001), Any(1))));
  // Tells a request that was held back from one that was sent and failed, since both can return
  // null.
  EXPECT_TRUE(sim_.requests().empty());
}

}  // namespace
}  // namespace lumidor
