// The film manager's film infos, film-id pages and system categories with
// their cache and stale rules, the favourites and their push rebuild, and
// stepping through a category.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/LogCapture.h"
#include "app/middleware/MiddlewareTestSupport.h"
#include "middleware/signin/KLUserManager.h"
#include "core/KLCacheManager.h"
#include "core/KLEventManager.h"
#include "store/KLMovieManager.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KLMovieCategory.h"
#include "middleware/records/KLMovieInfo.h"
#include "platform/base/Clock.h"
#include "platform/foundation/JSON.h"
#include "sim/FilmCatalogue.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::ErrorPtr;
using sim::Fault;

// Signs in a profile and replaces the process clock with a manual one, so cached records age only
// when a test calls advance().
class FilmCategoriesTest : public testing::MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
    clock_ = std::make_shared<platform::base::ManualClock>(platform::base::Clock::currentDate());
    platform::base::Clock::setCurrent(clock_);
  }
  // The clock is a process-wide static, so it is cleared here before the base teardown. Left in
  // place, the stopped clock would carry over into later tests.
  void TearDown() override {
    platform::base::Clock::setCurrent(nullptr);
    MiddlewareTest::TearDown();
  }
  // Tests take this count before and after a call: an unchanged number shows the answer came from
  // the cache.
  std::size_t filmRequests() { return sim_.requestsTo("MOVIES_LIST_URL").size(); }
  // Goes through the manager on each call, so it also serves as setup: the first call fetches page
  // one and fills the film infos that other tests read.
  std::shared_ptr<KLMovieCategory> topRated() {
    return KLMovieManager::constructSystemCategoryWithId(-3, "RAZIV_VOD_SYSTEM_CATEGORY_TOP_RATED",
                                                         KLCacheType::TOP_RATED_MOVIES);
  }
  std::shared_ptr<platform::base::ManualClock> clock_;
};

TEST_F(FilmCategoriesTest, ASystemCategoryHoldsItsFirstPageAndIsCached) {
  auto category = topRated();
  ASSERT_TRUE(category);
  // Only page one is held, 20 ids out of a larger total, which is why a next page exists and is
  // number 2.
  EXPECT_EQ(category->movieIds().size(), 20u);
  EXPECT_GT(category->totalMoviesCount(), 20u);
  EXPECT_TRUE(category->isNextPageAvailable());
  EXPECT_EQ(category->nextPage(), 2u);
  const auto requests = filmRequests();
  // Comparing shared pointers checks identity: an equal but rebuilt record would fail.
  EXPECT_EQ(topRated(), category) << "the same record while fresh";
  EXPECT_EQ(filmRequests(), requests);

  const auto all = KLMovieManager::constructSystemCategoriesList();
  std::vector<std::int64_t> ids;
  for (const auto& [id, c] : all) ids.push_back(id);
  // The comparison covers order as well as membership: the ids must come out ascending, and -4 and
  // -2 are not among them.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{-7, -6, -5, -3, -1}));
  EXPECT_EQ(KLMovieManager::getCategoryById(-3, nullptr), category) << "categories are keyed by number";
  ErrorPtr error;
  EXPECT_FALSE(KLMovieManager::getCategoryById(42, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20005);
}

// The system categories are roots: most watched (-1) is no parent of the
// others (their records' -1 marks the top), nor of itself.
TEST_F(FilmCategoriesTest, MostWatchedIsNoParentOfTheSystemCategories) {
  const auto all = KLMovieManager::getMovieCategories();
  ASSERT_EQ(all.size(), 5u);
  auto mostWatched = all.at(-1);
  ASSERT_TRUE(mostWatched);
  // Its id and its parent mark are both -1, so a child search by plain equality of parent id would
  // find most watched under itself.
  EXPECT_EQ(mostWatched->parentCategoryId(), Any(static_cast<std::int64_t>(-1)));
  ErrorPtr error;
  const auto children = KLMovieManager::getChildCategories(-1, &error);
  // No children is a successful, empty answer; a missing value would mean the lookup failed.
  ASSERT_TRUE(children) << (error ? error->localizedDescription() : "");
  EXPECT_TRUE(children->empty()) << children->size() << " children";

  std::map<std::string, Any> items;
  // The map passed in is filled with films keyed by id text. Keys and own ids are then compared as
  // sets, so neither order nor repeats matter.
  KLMovieManager::getAllChildItems(-1, all, items);
  std::set<std::string> own;
  for (const auto& id : mostWatched->movieIds()) own.insert(id.stringValue());
  std::set<std::string> found;
  for (const auto& [key, id] : items) found.insert(key);
  EXPECT_EQ(found, own) << "only most watched's own films";

  // Its films and its children's: its next page alone is asked for.
  sim_.clearRequests();
  // The request log was emptied just above, so the one request must come from this call. A child
  // category's page would raise the count, and order_type shows whose page was asked for.
  KLMovieManager::getAllMoviesForCategoryIdIncludingChilds(-1);
  const auto asked = sim_.requestsTo("MOVIES_LIST_URL");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked.front().query.find("order_type=most-watched"), std::string::npos) << asked.front().query;

  EXPECT_FALSE(KLMovieManager::movieCategories(Any())) << "a new store holds no categories of its own";
}

TEST_F(FilmCategoriesTest, FilmInfosComeFromThePagesAndServeStaleOnlyForServerTrouble) {
  auto category = topRated();
  const Any id = category->movieIds().front();
  const auto before = filmRequests();
  auto info = KLMovieManager::getMovieInfoById(id, nullptr);
  ASSERT_TRUE(info);
  EXPECT_EQ(filmRequests(), before) << "the page's films filled the region's dictionary";
  EXPECT_EQ(KLMovieManager::tryToGetMovieInfoFromCache(id), info);

  struct Step {
    const char* name;
    int status;
    bool answered;
  } steps[] = {{"503 serves the expired copy", 503, true}, {"404 is no answer", 404, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // Moves past the infos' lifetime, so the cache-only lookup misses and getMovieInfoById has to
    // ask the server, where it meets the fault.
    clock_->advance(3601);
    EXPECT_FALSE(KLMovieManager::tryToGetMovieInfoFromCache(id));
    sim_.addFault("GET", "MOVIES_LIST_URL", Fault::withStatus(step.status));
    ErrorPtr error;
    auto stale = KLMovieManager::getMovieInfoById(id, &error);
    EXPECT_EQ(static_cast<bool>(stale), step.answered);
    if (!step.answered) {
      ASSERT_TRUE(error);
      // The same film was served in the 503 round, so the status alone decides: a 404 gives no
      // film and sets the error.
      EXPECT_EQ(error->code(), 10000);
      EXPECT_EQ(error->localizedDescription(), "Server difficulties! We don't have cached data.");
    } else {
      EXPECT_FALSE(error);
      EXPECT_TRUE(KLMovieManager::tryToGetMovieInfoFromCache(id)) << "kept for half its lifetime";
      // Steps over the shorter life given to the re-served copy, so the 404 round starts with
      // nothing fresh.
      clock_->advance(1801);
    }
  }
}

TEST_F(FilmCategoriesTest, AnInfoAskedForBeforeAnyPageIsNotCached) {
  // The id comes from the catalogue and not from topRated(), because building a category would
  // fill the infos and defeat the test.
  const Any id(static_cast<std::int64_t>(sim::FilmCatalogue::films().front().movieId));
  auto info = KLMovieManager::getMovieInfoById(id, nullptr);
  ASSERT_TRUE(info);
  const auto requests = filmRequests();
  ASSERT_TRUE(KLMovieManager::getMovieInfoById(id, nullptr));
  // The first lookup left nothing behind, so the same question costs exactly one more request.
  EXPECT_EQ(filmRequests(), requests + 1);
  EXPECT_TRUE(KLMovieManager::getMovieMediaResourcesForMovieId(id));
}

// A missing list and a null list both give no value and a log line; an empty list gives a value
// that holds nothing, and no log line.
TEST_F(FilmCategoriesTest, AnInfoWithoutAResourceListHasNoResourcesAndSaysSo) {
  auto category = topRated();
  const Any id = category->movieIds().front();
  struct Case {
    const char* name;
    const char* json;
    bool films;
    bool trailers;
  } cases[] = {
      {"no lists", R"({"title": "A"})", false, false},
      {"null lists", R"({"title": "A", "movieMediaResources": null, "trailerMediaResources": null})", false, false},
      {"empty lists", R"({"title": "A", "movieMediaResources": [], "trailerMediaResources": []})", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& cache = KLCacheManager::sharedInstance();
    const std::string key = platform::base::format("%@", KLUserManager::sharedInstance().getRegion());
    // Works on a copy of the region's dictionary, which topRated() must have filled first because
    // the pointer is dereferenced here. Only this film's entry is replaced before the whole is
    // stored again under the same key.
    platform::base::Dictionary films = *cache.objectForKey(key, KLCacheType::MOVIES).getDictionary();
    films[id.stringValue()] =
        Any::object(KLMovieInfo::initWithDictionary(*platform::foundation::JSONSerialization::parse(c.json), nullptr));
    cache.setObject(Any(films), key, KLCacheType::MOVIES);
    // A new capture for each case, started just before the lookups, so a line logged for an
    // earlier case cannot satisfy this one.
    platform::testing::LogCapture log;
    const auto resources = KLMovieManager::getMovieMediaResourcesForMovieId(id);
    const auto trailers = KLMovieManager::getMovieTrailerMediaResourcesForMovieId(id);
    EXPECT_EQ(resources.has_value(), c.films);
    EXPECT_EQ(trailers.has_value(), c.trailers);
    if (resources) {
      EXPECT_TRUE(resources->empty());
    }
    EXPECT_EQ(log.contains("Could not get movie media resources for movie id " + id.stringValue() + "!"), !c.films);
    EXPECT_EQ(log.contains("Could not get movie trailer media resources for movie id " + id.stringValue() + "!"),
              !c.trailers);
  }
}

TEST_F(FilmCategoriesTest, PagesServeStaleCopiesOnlyForServerTrouble) {
  auto category = topRated();
  // Page one has outlived its cache time at 1801, so the call below goes to the server and gets
  // the 503. The old 20 ids come back with no error set, so the caller sees an ordinary success.
  clock_->advance(1801);
  sim_.addFault("GET", "MOVIES_LIST_URL", Fault::withStatus(503));
  ErrorPtr error;
  const auto page = KLMovieManager::p_getMoviesIdsForCategory(category, 1, &error);
  EXPECT_EQ(page.size(), 20u);
  EXPECT_FALSE(error);
  // The re-served page must have expired again after 901 more, 2702 since the first fetch;
  // otherwise the next call would answer from the cache and never meet the 404.
  clock_->advance(901);
  sim_.addFault("GET", "MOVIES_LIST_URL", Fault::withStatus(404));
  EXPECT_TRUE(KLMovieManager::p_getMoviesIdsForCategory(category, 1, &error).empty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);
}

TEST_F(FilmCategoriesTest, NextAndPreviousWrapAround) {
  auto category = topRated();
  const auto ids = category->movieIds();
  ErrorPtr error;
  // Wrapping happens at the ends of the ids the category holds, here the 20 of page one, and not
  // at the end of its larger total.
  auto next = KLMovieManager::getNextMovieById(ids.back(), -3, &error);
  ASSERT_TRUE(next) << (error ? error->localizedDescription() : "");
  EXPECT_EQ(next->id().stringValue(), ids.front().stringValue());
  auto previous = KLMovieManager::getPreviousMovieById(ids.front(), -3, &error);
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->id().stringValue(), ids.back().stringValue());
  // Cleared so that the null check below speaks for this lookup alone. A null film with no error
  // means the id is not in the category.
  error = nullptr;
  EXPECT_FALSE(KLMovieManager::getNextMovieById(Any(std::int64_t{1}), -3, &error));
  EXPECT_FALSE(error) << "a film not in the category is no failure";
}

// Wraps a parsed push message under "eventData" and posts it as the messaging client's event. The
// ASSERTs return from this helper only; the calling test runs on after a failure here.
void postFavouriteMoviesChanged() {
  auto value = platform::foundation::JSONSerialization::parse(
      R"({"type":"ResourceChanged","body":{"resource":"FAVOURITE_MOVIES"}})");
  ASSERT_TRUE(value);
  ErrorPtr error;
  auto message = KLBSMessage::initWithDictionary(*value, &error);
  ASSERT_TRUE(message);
  platform::base::Dictionary data;
  data.set("eventData", Any::object(message));
  KLEventManager::postEvent(KLEventMessagingClientMessageReceived, data);
}

// Compares ids as text, the form in which setFavorite and deleteFavorite take them.
bool holds(const std::shared_ptr<KLMovieCategory>& category, const std::string& id) {
  for (const auto& each : category->movieIds()) {
    if (each.stringValue() == id) return true;
  }
  return false;
}

TEST_F(FilmCategoriesTest, FavouritesFollowMarksAndThePush) {
  // The result is unused; the call makes sure the shared manager exists before the push event is
  // posted.
  KLMovieManager::sharedInstance();
  const std::string id = topRated()->movieIds()[3].stringValue();
  // Asks the manager anew at each check, so the test sees the current favourites and not a record
  // held from before a mark.
  auto favourites = [] {
    return KLMovieManager::constructSystemCategoryWithId(-7, "RAZIV_VOD_SYSTEM_CATEGORY_FAVORITES",
                                                         KLCacheType::USER_FAVORITES_MOVIES);
  };
  ErrorPtr error;
  ASSERT_TRUE(KLMovieManager::setFavorite(id, &error)) << (error ? error->localizedDescription() : "");
  EXPECT_TRUE(holds(favourites(), id));
  ASSERT_EQ(sim_.requestsTo("FAVORITE_MOVIE_URL").size(), 1u);
  const auto count = favourites()->movieIds().size();
  // Marking a marked film succeeds and must not add its id a second time.
  EXPECT_TRUE(KLMovieManager::setFavorite(id, &error));
  EXPECT_EQ(favourites()->movieIds().size(), count) << "marked once";

  // The middleware says the favourites changed: they are fetched again,
  // even while the first page is still fresh in the page cache.
  const auto before = sim_.requestsTo("USER_FAVORITES_MOVIES_URL").size();
  postFavouriteMoviesChanged();
  // Read straight after posting, so the refetch has to be done by the time postEvent returns.
  EXPECT_EQ(sim_.requestsTo("USER_FAVORITES_MOVIES_URL").size(), before + 1);
  EXPECT_TRUE(holds(favourites(), id)) << "the middleware keeps the mark";

  ASSERT_TRUE(KLMovieManager::deleteFavorite(id, &error));
  EXPECT_FALSE(holds(favourites(), id));
  // The fault is for DELETE only, on the route that marking uses too. The server's 500 reaches the
  // caller as false with code 20001.
  sim_.addFault("DELETE", "FAVORITE_MOVIE_URL", Fault::withStatus(500));
  EXPECT_FALSE(KLMovieManager::deleteFavorite(id, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20001);
}

}  // namespace
}  // namespace lumidor
