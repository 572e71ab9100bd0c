// A film by its content media id, built from what the older SDK facade's
// store fetches, cached per region and profile; and the content's playable
// check through the store.
#include <gtest/gtest.h>

#include "app/middleware/MiddlewareTestSupport.h"
#include "store/KOLSdk.h"
#include "core/KLCacheManager.h"
#include "store/KLMovieManager.h"
#include "middleware/records/KLMovie.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "sim/FilmCatalogue.h"
#include "store/KOLStore.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::ErrorPtr;
using sim::Fault;
using sim::FilmCatalogue;

// Signs in a profile and picks films from the simulated catalogue by their traits, so the tests
// depend on no fixed film ids.
class MovieManagerTest : public testing::MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
  }

  // The nth film (from 0) with two variants that is free or not.
  const sim::Film& film(bool free, int nth = 0) {
    for (const auto& f : FilmCatalogue::films()) {
      // nth is decremented only when the first two conditions hold, so it counts matching films.
      // With nth 1, the first match compares 1 with 0 and is passed over, and the second compares
      // 0 and is returned.
      if (f.isFree() == free && f.media.size() == 2 && nth-- == 0) return f;
    }
    // The function returns a reference, so a catalogue without such a film ends the test by
    // exception.
    throw std::logic_error("no such film");
  }

  std::size_t requestsTo(const char* route) { return sim_.requestsTo(route).size(); }
};

TEST_F(MovieManagerTest, BuildsCachesAndSharesTheFilm) {
  const auto& f = film(false);
  ErrorPtr error;
  auto movie = KLMovieManager::getMovieById(f.media[1].id, &error);
  ASSERT_TRUE(movie) << (error ? error->localizedDescription() : "");
  EXPECT_EQ(movie->uid(), f.media[1].id);
  // uid and id carry the same content media id, once as text and once as a number.
  EXPECT_EQ(movie->id(), Any(std::stoll(f.media[1].id)));
  EXPECT_EQ(movie->contentInfoId(), f.contentInfoId);
  EXPECT_EQ(movie->director(), f.director);
  EXPECT_TRUE(movie->isHD());

  // Counted after the film is built, so the second lookup must return the same object without
  // touching either route.
  const std::size_t mediaRequests = requestsTo("CONTENT_MEDIA_URL");
  const std::size_t infoRequests = requestsTo("CONTENT_INFO_URL");
  EXPECT_EQ(KLMovieManager::getMovieById(f.media[1].id, nullptr), movie);
  EXPECT_EQ(requestsTo("CONTENT_MEDIA_URL"), mediaRequests);
  EXPECT_EQ(requestsTo("CONTENT_INFO_URL"), infoRequests);

  // Cached per region and profile.
  const std::string key = "1-1001-movie-" + f.media[1].id;
  // The key is spelled out here, so a change to how the manager composes it must be matched in
  // this test.
  EXPECT_EQ(KLCacheManager::sharedInstance().objectForKey(key, KLCacheType::MOVIES).getObject<KLMovie>(), movie);
}

TEST_F(MovieManagerTest, WhatCannotBeHad) {
  ErrorPtr error;
  EXPECT_FALSE(KLMovieManager::getMovieById("1", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20001);
  EXPECT_EQ(error->localizedDescription(), "Movie not found!");

  // The content info fails: with a place for the error, nothing; without
  // one, a film of the content media alone.
  const auto& f = film(true);
  // everyTime() keeps the fault for both lookups below; the second has to meet it as well, or it
  // would return a film with a title.
  sim_.addFault("GET", "CONTENT_INFO_URL", Fault::withErrorBody(500, 1, "Server error").everyTime());
  error = nullptr;
  EXPECT_FALSE(KLMovieManager::getMovieById(f.media[0].id, &error));
  ASSERT_TRUE(error);
  // Passing no error pointer changes the result itself, not just the reporting: the failed content
  // info is tolerated, and the film has its uid but no title.
  auto bare = KLMovieManager::getMovieById(f.media[0].id, nullptr);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->title(), std::nullopt);
  EXPECT_EQ(bare->uid(), f.media[0].id);
}

TEST_F(MovieManagerTest, StoreContentLookups) {
  const auto& f = film(false, 1);
  auto store = KOLSdk::sharedInstance().store();
  // The SDK instance is shared, yet two store() calls give stores with different REST managers.
  EXPECT_NE(store->restApiManager(), KOLSdk::sharedInstance().store()->restApiManager());

  ErrorPtr error;
  EXPECT_FALSE(store->syncContentMediaForId(std::nullopt, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), -1);
  EXPECT_EQ(error->localizedDescription(), "No contentMediaId given");

  auto info = store->syncContentInfoForId(f.contentInfoId, &error);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title(), f.title);
  const auto infoRequests = sim_.requestsTo("CONTENT_INFO_URL");
  // The refused lookup above asked for content media, so this route has seen only the one content
  // info request.
  ASSERT_EQ(infoRequests.size(), 1u);
  EXPECT_EQ(infoRequests[0].queryParams().count("subscription_id_list"), 1u);

  auto medias = store->syncContentMediasForContentInfo(*info, &error);
  ASSERT_TRUE(medias);
  EXPECT_EQ(medias->size(), f.media.size());
  // The second read comes from the cache.
  const std::size_t before = requestsTo("CONTENT_MEDIA_URL");
  // This call too is answered from the cache: it gives the same first variant and leaves the
  // request count as it was.
  EXPECT_EQ(store->syncFetchContentMediasForContentInfo(*info, nullptr)->front(), medias->front());
  EXPECT_EQ(requestsTo("CONTENT_MEDIA_URL"), before);
}

TEST_F(MovieManagerTest, PlayableThroughTheProfilesSubscription) {
  auto store = KOLSdk::sharedInstance().store();
  // Joins the content info with all its variants, as the playable check looks at the whole set.
  // Both results are dereferenced, so it is for films the catalogue holds.
  auto contentOf = [&store](const sim::Film& f) {
    auto info = store->syncContentInfoForId(f.contentInfoId, nullptr);
    auto medias = store->syncContentMediasForContentInfo(*info, nullptr);
    KOLContent::ContentMediaItems items(medias->begin(), medias->end());
    return KOLContent::initWithContentInfo(info, items);
  };
  // A free film of the profile's subscription plays; a paid one can be bought.
  const auto& free = film(true);
  const auto& paid = film(false);
  // The purchase status is read for the first variant alone, while the content checks below cover
  // both variants of each film.
  EXPECT_EQ(store->syncPurchaseStatusForContentMedia(*store->syncContentMediaForId(free.media[0].id, nullptr)), 1u);
  EXPECT_EQ(store->syncPurchaseStatusForContentMedia(*store->syncContentMediaForId(paid.media[0].id, nullptr)), 3u);
  EXPECT_TRUE(contentOf(free)->allMediasAvailableForPlaying());
  EXPECT_FALSE(contentOf(paid)->allMediasAvailableForPlaying());

  auto products = store->productsFromCurrentSubscriptionWithError(nullptr);
  // A missing value would mean the products could not be read; the list must also hold something.
  ASSERT_TRUE(products);
  EXPECT_FALSE(products->empty());
}

}  // namespace
}  // namespace lumidor
