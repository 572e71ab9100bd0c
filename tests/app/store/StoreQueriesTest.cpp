// The store's lists: categories with the system ones, pages of an order
// (whatever store serves them), products of content media, favourites and
// their marks, content lookups and their cache keys.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "app/store/StoreTestSupport.h"
#include "core/KLEventManager.h"
#include "middleware/records/KLStoreCategory.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "store/KOLProductManager.h"
#include "store/KOLStoreCategoriesDataProvider.h"
#include "sim/FilmCatalogue.h"
#include "support/JsonText.h"

namespace lumidor {
namespace {

using lumidor_test::anyFromJson;
using platform::base::Any;
using sim::Fault;

class StoreQueriesTest : public testing::StoreTest {
 protected:
  static std::vector<std::string> categoryIds(const std::optional<KOLStore::CategoryList>& categories) {
    std::vector<std::string> ids;
    for (const auto& category : categories.value_or(KOLStore::CategoryList{})) {
      ids.push_back(category->storeCategoryId().value_or("?"));
    }
    return ids;
  }
  std::vector<std::string> pagesAsked() {
    std::vector<std::string> pages;
    for (const auto& request : sim_.requestsTo("STORE_PRODUCTS_URL")) {
      const auto query = request.queryParams();
      pages.push_back(testing::valueOf(query, "page"));
    }
    return pages;
  }
  std::vector<std::string> pageOf(const std::shared_ptr<KOLStore>& store, std::uint64_t page) {
    std::vector<std::string> ids;
    bool done = false;
    store->productsInOrder(1, page, 10, [&](auto products, ErrorPtr) {
      ids = groupIds(products);
      done = true;
    });
    waitFor([&] { return done; });
    return ids;
  }
  static std::shared_ptr<KOLContent> contentOf(const std::string& infoId, std::vector<std::string> mediaIds) {
    auto info = KOLContentInfo::initWithDictionary(anyFromJson(R"({"id":")" + infoId + R"("})"), nullptr);
    KOLContent::ContentMediaItems media;
    for (const auto& id : mediaIds) {
      auto m = std::make_shared<KOLContentMedia>();
      m->setContentMediaId(id);
      media.push_back(m);
    }
    return KOLContent::initWithContentInfo(info, media);
  }
};

TEST_F(StoreQueriesTest, FilmCategoriesAreTheStoresThenTheTenSystemOnes) {
  signInProfile();
  ErrorPtr error;
  const auto categories = newStore()->syncCategoriesWithError(&error);
  ASSERT_TRUE(categories) << describe(error);
  // The store's categories with "new" and "last" asked for by tag (so they
  // come last), then "-1" to "-10".
  EXPECT_EQ(categoryIds(categories), (std::vector<std::string>{"cat-all", "cat-top", "cat-horror", "cat-live",
                                                                "cat-genres", "cat-family", "cat-short", "cat-new", "cat-last", "-1", "-2", "-3", "-4", "-5",
                                                                "-6", "-7", "-8", "-9", "-10"}));
  EXPECT_TRUE(categories->back()->isSystem());
  EXPECT_EQ(categories->back()->title(), "");
  EXPECT_EQ((*categories)[9]->title(), "Recommended");
  const auto tagged = sim_.requestsTo("STORE_CATEGORIES_URL");
  ASSERT_EQ(tagged.size(), 3u);
  EXPECT_EQ(testing::valueOf(tagged[1].queryParams(), "tag"), "new");
  EXPECT_NE(testing::valueOf(tagged[1].queryParams(), "purchase_period_start_gt_date"), "<absent>");

  // Within the lifetime the collected list is reused, by any store.
  ASSERT_TRUE(newStore()->syncCategoriesWithError(nullptr));
  EXPECT_EQ(sim_.requestsTo("STORE_CATEGORIES_URL").size(), 3u);
  // Another profile of the region shares the list.
  signInAs(1002);
  EXPECT_EQ(categoryIds(newStore()->syncCategoriesWithError(nullptr)).size(), 19u);
  EXPECT_EQ(sim_.requestsTo("STORE_CATEGORIES_URL").size(), 3u);
  // Another language is another entry: its titles are other titles.
  EXPECT_NE(KOLStoreCategoriesDataProvider::allCategoriesKey().find(KLUserRequestsSupport::currentLanguage()),
            std::string::npos);
}

TEST_F(StoreQueriesTest, FailedCategoriesAreAFailure) {
  signInProfile();
  sim_.addFault("GET", "STORE_CATEGORIES_URL", Fault::withStatus(500).everyTime());
  // The collector logs why; the store hands out nothing, not even the
  // system categories, and no error.
  ErrorPtr error;
  EXPECT_FALSE(newStore()->syncCategoriesWithError(&error));
  EXPECT_FALSE(error) << describe(error);
  std::atomic<int> calls{0};
  ErrorPtr reported;
  newStore()->categoriesWithCompletionHandler([&](auto categories, ErrorPtr e) {
    EXPECT_FALSE(categories);
    reported = e;
    ++calls;
  });
  waitFor([&] { return calls.load() > 0; });
  EXPECT_FALSE(reported);
  EXPECT_EQ(calls.load(), 1);

  // Nothing was cached: once the middleware answers, the categories come.
  sim_.clearFaults();
  EXPECT_EQ(categoryIds(newStore()->syncCategoriesWithError(nullptr)).size(), 19u);
}

TEST_F(StoreQueriesTest, ChannelCategoriesAreCachedWithTheSystemOnes) {
  signInProfile();
  auto clock = manualClock();
  EXPECT_EQ(categoryIds(newStore()->syncChannelCategoriesWithError(nullptr)).size(), 19u);
  EXPECT_EQ(categoryIds(newStore()->syncChannelCategoriesWithError(nullptr)).size(), 19u);
  EXPECT_EQ(sim_.requestsTo("STORE_CATEGORIES_URL").size(), 1u);
  clock->advance(24 * 3600);
  EXPECT_EQ(categoryIds(newStore()->syncChannelCategoriesWithError(nullptr)).size(), 19u);
  EXPECT_EQ(sim_.requestsTo("STORE_CATEGORIES_URL").size(), 2u);
}

TEST_F(StoreQueriesTest, PagesOfAnOrderNeverSkipNorRepeat) {
  signInProfile();
  // One store asked page after page.
  auto walker = newStore();
  const auto first = pageOf(walker, 1);
  const auto second = pageOf(walker, 2);
  ASSERT_EQ(first.size(), 10u);
  ASSERT_EQ(second.size(), 10u);
  std::set<std::string> seen(first.begin(), first.end());
  for (const auto& id : second) EXPECT_TRUE(seen.insert(id).second) << id << " repeated";

  // Page 1 again on the same store: no request.
  sim_.clearRequests();
  EXPECT_EQ(pageOf(walker, 1), first);
  EXPECT_TRUE(pagesAsked().empty());

  // A new store (as every read of the facade's store is) asked for page 2
  // starts at the first server page, so it gives the same page 2.
  EXPECT_EQ(pageOf(newStore(), 2), second);
  const auto asked = pagesAsked();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), "1");
}

TEST_F(StoreQueriesTest, PagingEndsWhenTheMiddlewareIgnoresThePage) {
  signInProfile();
  catalogue().setIgnoresPage(true);
  const auto second = pageOf(newStore(), 2);
  // Server page 2 repeats page 1: nothing new, the end; page 2 holds
  // whatever the one real page gave beyond the first ten (nothing).
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(StoreQueriesTest, TopRatedAndMostPurchased) {
  signInProfile();
  std::vector<std::string> top, most;
  int done = 0;
  auto store = newStore();
  store->topRatedProductWithCompletionHandler([&](auto products, ErrorPtr) {
    top = groupIds(products);
    ++done;
  });
  store->mostPurchasedProductsWithCompletionHandler([&](auto products, ErrorPtr) {
    most = groupIds(products);
    ++done;
  });
  waitFor([&] { return done == 2; });
  EXPECT_FALSE(top.empty());
  EXPECT_FALSE(most.empty());
  EXPECT_NE(top, most);
  for (const auto& request : sim_.requestsTo("STORE_PRODUCTS_URL")) {
    EXPECT_EQ(testing::valueOf(request.queryParams(), "purchase_item_type"), "on-demand");
  }
}

TEST_F(StoreQueriesTest, ProductsOfAnOrdinaryCategory) {
  signInProfile();
  auto store = newStore();
  const auto categories = store->syncCategoriesWithError(nullptr);
  ASSERT_TRUE(categories);
  const auto all = (*categories)[0];  // "cat-all": every film
  const auto page1 = store->syncContentForCategory(all, Any(1), Any(5), nullptr);
  const auto page2 = store->syncContentForCategory(all, Any(2), Any(5), nullptr);
  ASSERT_TRUE(page1);
  ASSERT_TRUE(page2);
  EXPECT_FALSE(page1->empty());
  EXPECT_NE(groupIds(*page1), groupIds(*page2));

  ErrorPtr error;
  EXPECT_FALSE(store->syncContentForCategory(KLStoreCategory::initWithCategoryId("x", "Empty"), Any(1), Any(5), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->localizedDescription(), "Cateogry has no purchaseGroup");
}

TEST_F(StoreQueriesTest, ProductsSellingContentMedia) {
  ErrorPtr error;
  EXPECT_FALSE(newStore()->productsForContentMediaId("10000", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20011);

  signInProfile();
  // Media 10000 (film 5000 SD) is sold by three products of the held
  // subscriptions; not bought, so the available ones answer.
  const auto one = newStore()->productsForContentMediaId("10000", nullptr);
  ASSERT_TRUE(one);
  EXPECT_EQ(groupIds(*one), (std::vector<std::string>{"pg-film-5000-sd", "pg-film-pack", "pg-film-5000"}));
  // Media 10020 only through the staff product (private, not held) and
  // film 5002's own: the available one.
  EXPECT_EQ(groupIds(newStore()->productsForContentMediaId("10020", nullptr)),
            (std::vector<std::string>{"pg-film-5002"}));
  EXPECT_FALSE(newStore()->productsForContentMediaId("no-such-media", nullptr));

  // Bought first: once the package is bought it leads, and is listed once.
  ASSERT_TRUE(catalogue().purchase(1001, "pg-film-pack", 1700000000000));
  KLCacheManager::sharedInstance().clearCache();
  const auto many = newStore()->productsForContentMediaIds({"10000"}, 2, nullptr);
  ASSERT_TRUE(many);
  const auto ids = groupIds(*many);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), "pg-film-pack");
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "pg-film-pack"), 1);
}

TEST_F(StoreQueriesTest, FavouriteProductsAndTheirRefresh) {
  signInProfile();
  ErrorPtr error;
  const auto liked = newStore()->syncFavouriteProductsWithError(&error);
  ASSERT_TRUE(liked) << describe(error);
  // Favourites pg-film-5001, pg-film-5004 (films) and pg-live-kids (a live
  // product without contents): the products selling the two films, the
  // package that also sells film 5001 among them.
  const auto ids = groupIds(*liked);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "pg-film-5004"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "pg-film-pack"), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "pg-live-kids"), ids.end());

  // Cached: no second request, until the push says they changed.
  newStore()->syncFavouriteProductsWithError(nullptr);
  EXPECT_EQ(sim_.requestsTo("USER_FAVORITE_PRODUCTS_URL").size(), 1u);
  auto message = KLBSMessage::initWithDictionary(
      anyFromJson(R"({"id":"m1","type":"ResourceChanged","body":{"resource":"FAVOURITE_PRODUCTS"}})"), nullptr);
  KLEventManager::postEvent(KLEventMessagingClientMessageReceived,
                            platform::base::Dictionary{{"eventData", Any::object(message)}});
  newStore()->syncFavouriteProductsWithError(nullptr);
  EXPECT_EQ(sim_.requestsTo("USER_FAVORITE_PRODUCTS_URL").size(), 2u);
}

TEST_F(StoreQueriesTest, MarkingAndUnmarking) {
  signInProfile();
  auto store = newStore();
  auto film = store->productsForContentMediaId("10020", nullptr)->front();  // pg-film-5002
  struct Outcome {
    bool success = false;
    ErrorPtr error;
    bool done = false;
  };
  auto run = [](auto start) {
    auto outcome = std::make_shared<Outcome>();
    start([outcome](bool success, ErrorPtr error) {
      EXPECT_TRUE(platform::dispatch::isMainThread());
      *outcome = {success, error, true};
    });
    waitFor([outcome] { return outcome->done; });
    return *outcome;
  };
  auto marked = run([&](auto done) { KOLProductManager::initWithProduct(film)->markFavouriteWithCallback(done); });
  EXPECT_TRUE(marked.success);
  EXPECT_FALSE(marked.error);
  const auto favourites = catalogue().favourites(1001);
  EXPECT_NE(std::find(favourites.begin(), favourites.end(), "pg-film-5002"), favourites.end());

  // Unmarking goes by the marks on the product and its variants: a product
  // marked nowhere sends nothing and answers NO without an error.
  auto nothing = run([&](auto done) { store->unmarkProductAsFavourite(film, done); });
  EXPECT_FALSE(nothing.success);
  EXPECT_FALSE(nothing.error);
  auto merged = film->copy();
  merged->setIsFavourited(false);
  auto variant = film->copy();
  variant->setIsFavourited(true);
  merged->setProductVariants({variant});
  sim_.clearRequests();
  auto removed = run([&](auto done) { store->unmarkProductAsFavourite(merged, done); });
  EXPECT_TRUE(removed.success);
  ASSERT_EQ(sim_.requestsTo("USER_REMOVE_FAVOURITE_PRODUCTS_URL").size(), 1u);

  // A content no product of the held subscriptions sells: nothing is sent.
  sim_.clearRequests();
  auto unsold = run([&](auto done) { store->markContentAsFavourite(contentOf("1", {"no-such-media"}), done); });
  EXPECT_FALSE(unsold.success);
  ASSERT_TRUE(unsold.error);
  EXPECT_EQ(unsold.error->code(), 20008);
  EXPECT_TRUE(sim_.requestsTo("USER_FAVORITE_PRODUCTS_URL").empty());
  // A sold content marks the first product selling one of its media.
  auto sold = run([&](auto done) { store->markContentAsFavourite(contentOf("5000", {"10001", "10000"}), done); });
  EXPECT_TRUE(sold.success);
  const auto posted = sim_.requestsTo("USER_FAVORITE_PRODUCTS_URL");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].formParams().find("purchase_group_id")->second, "pg-film-5000-sd");
}

// A store makes its services on first read and keeps them; a set one
// replaces them.
TEST_F(StoreQueriesTest, AStoreKeepsItsServicesUntilOthersAreSet) {
  auto store = newStore();
  auto channels = store->channels();
  ASSERT_TRUE(channels);
  EXPECT_EQ(store->channels(), channels);
  EXPECT_NE(newStore()->channels(), channels);
  auto replacement = newStore()->channels();
  store->setChannels(replacement);
  EXPECT_EQ(store->channels(), replacement);
  auto programs = newStore()->programs();
  store->setPrograms(programs);
  EXPECT_EQ(store->programs(), programs);
  // The two properties nothing of the store uses: a decimal formatter made
  // with it, and an empty dictionary, each kept as set.
  ASSERT_TRUE(store->numberFormatter());
  EXPECT_EQ(store->numberFormatter()->numberStyle(), platform::foundation::NumberFormatter::Style::decimal);
  EXPECT_NE(newStore()->numberFormatter(), store->numberFormatter());
  auto formatter = std::make_shared<platform::foundation::NumberFormatter>();
  store->setNumberFormatter(formatter);
  EXPECT_EQ(store->numberFormatter(), formatter);
  EXPECT_TRUE(store->categoryProducts().empty());
  store->setCategoryProducts(platform::base::Dictionary{{"5", platform::base::Any(1)}});
  EXPECT_EQ(store->categoryProducts().size(), 1u);
}

// Content infos and media are keyed by the region and the ids alone: a
// profile of the same region holding other subscriptions reads them too.
TEST_F(StoreQueriesTest, ContentLookupsAreSharedByTheRegionsProfiles) {
  signInProfile();
  auto store = newStore();
  auto product = store->productsForContentMediaId("10010", nullptr);  // film 5001 SD
  ASSERT_TRUE(product);
  auto contents = store->contentItemsInProduct(*product->front());
  ASSERT_TRUE(contents);
  ASSERT_EQ(contents->size(), 1u);
  EXPECT_EQ((*contents)[0]->contentInfoId(), "5001");
  const auto infosAsked = sim_.requestsTo("CONTENT_INFO_URL").size();
  const auto mediaAsked = sim_.requestsTo("CONTENT_MEDIA_URL").size();
  store->contentItemsInProduct(*product->front());
  signInAs(1002);
  auto other = newStore()->contentItemsInProduct(*product->front());
  ASSERT_TRUE(other);
  ASSERT_EQ(other->size(), 1u);
  EXPECT_EQ((*other)[0]->contentInfoId(), "5001");
  EXPECT_EQ(sim_.requestsTo("CONTENT_INFO_URL").size(), infosAsked);
  EXPECT_EQ(sim_.requestsTo("CONTENT_MEDIA_URL").size(), mediaAsked);
}

TEST_F(StoreQueriesTest, ContentsInAnOrder) {
  signInProfile();
  using Contents = std::optional<std::vector<std::shared_ptr<KOLContent>>>;
  struct Got {
    Contents contents;
    std::string error;
  };
  auto run = [&](auto ask) {
    KLCacheManager::sharedInstance().clearCache();
    std::optional<Got> got;
    ask(newStore().get(), [&](Contents contents, ErrorPtr error) {
      EXPECT_TRUE(platform::dispatch::isMainThread());
      got = Got{contents, error ? error->localizedDescription() : ""};
    });
    waitFor([&] { return got.has_value(); });
    return *got;
  };
  auto mostWatched = [](KOLStore* store, auto done) { store->mostWatchedContentsWithCompletionHandler(done); };
  auto topRated = [](KOLStore* store, auto done) { store->topRatedContentWithCompletionHandler(done); };
  auto infoIdsOf = [](const Contents& contents) {
    std::vector<std::string> ids;
    for (const auto& content : contents.value_or(std::vector<std::shared_ptr<KOLContent>>{})) {
      ids.push_back(content->contentInfoId().value_or("?"));
      // Each content with its own media.
      EXPECT_FALSE(content->contentMediaItems().empty());
      for (const auto& media : content->contentMediaItems()) EXPECT_EQ(media->contentInfoId(), content->contentInfoId());
    }
    return ids;
  };
  auto firstInOrder = [](const char* order, std::size_t count) {
    std::vector<std::string> ids;
    for (const auto* film : sim::FilmCatalogue::inOrder(order)) {
      if (ids.size() == count) break;
      ids.push_back(film->contentInfoId);
    }
    return ids;
  };

  const auto watched = run(mostWatched);
  ASSERT_TRUE(watched.contents) << watched.error;
  const auto watchedIds = infoIdsOf(watched.contents);
  ASSERT_FALSE(watchedIds.empty());
  EXPECT_EQ(watchedIds, firstInOrder("most-watched", watchedIds.size()));
  const auto rated = run(topRated);
  ASSERT_TRUE(rated.contents) << rated.error;
  EXPECT_EQ(infoIdsOf(rated.contents), firstInOrder("top-rated", infoIdsOf(rated.contents).size()));

  ErrorPtr error;
  const auto purchased = newStore()->syncMostPurchasedContentWithError(&error);
  ASSERT_TRUE(purchased) << describe(error);
  ASSERT_FALSE(purchased->empty());
  EXPECT_EQ(purchased->front()->contentInfoId(), firstInOrder("most-purchased", 1).front());

  // A failed list: most watched reports it, top rated answers an empty list.
  sim_.addFault("GET", "CONTENT_INFO_URL", sim::Fault::withStatus(500).everyTime());
  const auto watchedFailed = run(mostWatched);
  EXPECT_FALSE(watchedFailed.contents);
  EXPECT_FALSE(watchedFailed.error.empty());
  const auto ratedFailed = run(topRated);
  ASSERT_TRUE(ratedFailed.contents);
  EXPECT_TRUE(ratedFailed.contents->empty());
  EXPECT_TRUE(ratedFailed.error.empty());
  ErrorPtr purchasedError;
  EXPECT_FALSE(newStore()->syncMostPurchasedContentWithError(&purchasedError));
  EXPECT_TRUE(purchasedError);
  sim_.clearFaults();


  // The media of one content info, on the main queue.
  std::optional<KOLStore::ContentMediaList> media;
  newStore()->contentMediasForContentInfo(
      KOLContentInfo::initWithDictionary(anyFromJson(R"({"id":"5000"})"), nullptr), [&](auto list, ErrorPtr mediaError) {
    EXPECT_TRUE(platform::dispatch::isMainThread());
    EXPECT_FALSE(mediaError);
    media = list.value_or(KOLStore::ContentMediaList{});
  });
  waitFor([&] { return media.has_value(); });
  ASSERT_FALSE(media->empty());
  EXPECT_EQ(media->front()->contentInfoId(), "5000");
}

}  // namespace
}  // namespace lumidor
