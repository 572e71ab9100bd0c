/*
 * Serves films, film infos, pages of film ids and film categories out of the store and the
 * middleware, with a cache in front of many of these look-ups. Ids and infos are kept apart: a
 * page fetch stores the page's ids under its category and merges the infos into one dictionary per
 * region, which info look-ups and sorting then read. System categories are built from such pages,
 * and the tree look-ups work on those categories. A favourites edit goes to the middleware first
 * and to the cached category after, under a lock, and a push message makes the manager rebuild
 * that category.
 */
#include "store/KLMovieManager.h"
#include "middleware/records/KLRecordLookups.h"

#include <algorithm>
#include <mutex>

#include "store/KOLSdk.h"
#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KLMovieCategory.h"
#include "middleware/records/KLMovieInfo.h"
#include "middleware/responses/KLMoviesResponse.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "store/KOLStore.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Array;
using platform::base::Dictionary;
using platform::base::ErrorPtr;

namespace {

// A look-up can come back empty without leaving an error; 20001 fills that gap so the caller is
// told something whenever it gets no film.
ErrorPtr orMovieNotFound(const ErrorPtr& error) { return error ? error : KLError::errorWithCode(20001); }

constexpr const char* kNoCachedData = "Server difficulties! We don't have cached data.";

Any movieRegion() { return KLUserManager::sharedInstance().getRegion(); }

Any userId() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  return user ? user->id() : Any();
}

std::string regionKey() { return platform::base::format("%@", movieRegion()); }
// Adds the profile to the region, for records that differ between users. The film dictionary uses
// the region alone, so all profiles of a region share it.
std::string regionUserKey() { return platform::base::format("%@-%@", movieRegion(), userId()); }

// The region's film dictionary is read, extended and stored back by page
// fetches, film infos and searches; one at a time so none loses another's entries.
std::mutex& moviesDictionaryMutex() {
  // Allocated once and never deleted, so the mutex still exists if a background task runs while
  // static objects are being destroyed at exit.
  static auto* m = new std::mutex;
  return *m;
}

// Mark, unmark and the push rebuild edit the one cached favourites
// category; each edit is read, changed and stored whole.
std::mutex& favouritesMutex() {
  // Lock order: a holder may load a favourites page, which takes the film dictionary's mutex
  // inside this one. Taking this mutex while holding the dictionary's would risk a deadlock.
  static auto* m = new std::mutex;
  return *m;
}

struct SystemCategory {
  std::int64_t id;
  const char* titleKey;
  std::string_view cacheType;
};

// Each row needs a cache type of its own, because the five categories are stored under the same
// region and user key and only the type tells them apart.
const std::vector<SystemCategory>& systemCategoryTable() {
  static const std::vector<SystemCategory> table{
      {-3, "RAZIV_VOD_SYSTEM_CATEGORY_TOP_RATED", KLCacheType::TOP_RATED_MOVIES},
      {-1, "RAZIV_VOD_SYSTEM_CATEGORY_MOST_WATCHED", KLCacheType::MOST_WATCHED_MOVIES},
      {-6, "RAZIV_VOD_SYSTEM_CATEGORY_MOST_PURCHASED", KLCacheType::MOST_PURCHASED_MOVIES},
      {-7, "RAZIV_VOD_SYSTEM_CATEGORY_FAVORITES", KLCacheType::USER_FAVORITES_MOVIES},
      {-5, "RAZIV_VOD_SYSTEM_CATEGORY_RECOMMENDED", KLCacheType::VOD_RECOMMENDATIONS},
  };
  return table;
}

// Takes no lock itself; the edits below call it with the favourites mutex already held. Its id,
// title key and cache type must match the -7 row of the table, or edits would go to a different
// record than the one readers get.
std::shared_ptr<KLMovieCategory> favouritesCategory() {
  return KLMovieManager::constructSystemCategoryWithId(-7, "RAZIV_VOD_SYSTEM_CATEGORY_FAVORITES",
                                                       KLCacheType::USER_FAVORITES_MOVIES);
}

// For example, region 4, category -7 and page 1 give "4--7-1". The push handler builds the same
// key to drop a page, so both must use the same page numbers and id format.
std::string pageKey(const Any& categoryId, std::uint64_t page) {
  return platform::base::format("%@-%@-%lu", movieRegion(), categoryId, static_cast<unsigned long>(page));
}

}  // namespace

// The film operations are static and work without this object. It is needed for the push
// subscription, which the constructor makes, so favourites changes are heard only after the first
// call here.
KLMovieManager& KLMovieManager::sharedInstance() {
  static KLMovieManager* instance = new KLMovieManager();
  return *instance;
}

KLMovieManager::KLMovieManager() {
  KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, this,
                                 [this](const platform::foundation::Notification& n) { onEventReceived(n); });
  KLLogger::logInfo("Loaded MovieManager.");
}

// The listener captured a bare `this`, so it must be gone before the object is.
KLMovieManager::~KLMovieManager() { KLEventManager::removeListener(this); }

// ---- Films ----

std::shared_ptr<KLMovie> KLMovieManager::getMovieById(const std::string& movieId, ErrorPtr* error) {
  // Single films share the MOVIES cache type with the region's film dictionary. The longer key
  // keeps them apart: the dictionary sits under the bare region.
  const std::string key = platform::base::format("%@-%@-movie-%@", movieRegion(), userId(), movieId);
  auto& cache = KLCacheManager::sharedInstance();
  if (auto cached = cache.objectForKey(key, KLCacheType::MOVIES).getObject<KLMovie>()) return cached;

  auto store = KOLSdk::sharedInstance().store();
  ErrorPtr storeError;
  auto media = store->syncContentMediaForId(movieId, &storeError);
  if (!media) {
    platform::base::setError(error, orMovieNotFound(storeError));
    return nullptr;
  }

  std::shared_ptr<KOLContentInfo> info;
  // The film is put together in two steps, as the media names its content info. Here `error` also
  // acts as a switch: with a place for it, a missing info ends the look-up; with null, the look-up
  // goes on with `info` empty.
  if (const auto contentInfoId = media->contentInfoId()) {
    ErrorPtr infoError;
    info = store->syncContentInfoForId(*contentInfoId, &infoError);
    if (!info && error) {
      platform::base::setError(error, orMovieNotFound(infoError));
      return nullptr;
    }
  } else if (error) {
    platform::base::setError(error, KLError::errorWithCode(20001));
    return nullptr;
  }

  auto movie = KLMovie::initWithContentInfo(std::move(info), std::move(media));
  cache.setObject(movie, key, KLCacheType::MOVIES);
  return movie;
}

std::shared_ptr<KLMovie> KLMovieManager::getMovieByContentId(const std::string& contentInfoId, ErrorPtr* error) {
  auto store = KOLSdk::sharedInstance().store();
  ErrorPtr lookupError;
  auto info = store->syncContentInfoForId(contentInfoId, &lookupError);
  std::shared_ptr<KOLContentMedia> media;
  if (info) {
    // Both look-ups write to the same local error, so a failure of either reaches the caller. An
    // info with an empty media list is no failure in itself; the film is then built without a
    // media.
    const auto medias = store->syncContentMediasForContentInfo(*info, &lookupError);
    if (medias && !medias->empty()) media = medias->front();
  }
  // The caller may give no place for the error.
  if (lookupError) platform::base::setError(error, lookupError);
  return KLMovie::initWithContentInfo(std::move(info), std::move(media));
}

void KLMovieManager::getMoviesByIds(const Array& movieIds,
                                    std::function<void(std::vector<std::shared_ptr<KLMovie>>)> completionHandler) {
  // The work outlives this call, so the ids and the handler are captured by value.
  platform::dispatch::global()->async([movieIds, completionHandler = std::move(completionHandler)] {
    std::vector<std::shared_ptr<KLMovie>> movies;
    for (const auto& id : movieIds) {
      // The null error asks for the lenient form of the look-up. Ids that still give no film are
      // left out, so the result can be shorter than `movieIds` and positions in the two lists need
      // not match.
      if (auto movie = getMovieById(id.stringValue(), nullptr)) movies.push_back(std::move(movie));
    }
    if (!completionHandler) return;
    platform::dispatch::main()->async([completionHandler, movies = std::move(movies)] { completionHandler(movies); });
  });
}

// ---- Film infos ----

std::shared_ptr<KLMovieInfo> KLMovieManager::getMovieInfoById(const Any& movieId, ErrorPtr* error) {
  auto& cache = KLCacheManager::sharedInstance();
  const std::string key = regionKey();
  const std::string id = movieId.stringValue();
  bool expired = true;
  const Any cached = cache.objectForKey(key, KLCacheType::MOVIES, expired);
  const Dictionary* films = cached.getDictionary();
  // Leaves three cases for the code below: no dictionary, a fresh one, or a stale one with
  // `expired` set. `films` points at what `cached` holds, so `cached` must stay in scope as long
  // as it is used.
  if (!films) expired = false;
  if (films && !expired) {
    // A fresh dictionary without this film settles nothing, since it holds just the films loaded
    // so far; the request below is then made.
    if (const Any* entry = films->find(id)) {
      if (auto info = entry->getObject<KLMovieInfo>()) return info;
    }
  }

  long status = 0;
  auto answer = KLRestAPIManager::sharedInstance().requestMovieInfoForId(movieId, status);
  if (status == 200 && answer) {
    // Locked only after the request, so that a slow answer does not hold up other writers. The
    // dictionary is read again here because another thread may have added films during the wait.
    std::lock_guard lock(moviesDictionaryMutex());
    bool currentExpired = false;
    const Any current = cache.objectForKey(key, KLCacheType::MOVIES, currentExpired);
    // The answer extends a dictionary that exists but does not start one; without one it is
    // returned uncached. The entry goes into a copy, which is then stored whole.
    if (const Dictionary* held = current.getDictionary()) {
      Dictionary copy = *held;
      copy.set(id, Any::object(answer));
      cache.setObject(Any(std::move(copy)), key, KLCacheType::MOVIES);
    }
    return answer;
  }
  // Reached when the request failed. With a status such as 503 the stale dictionary is given more
  // time and searched; with no usable dictionary the look-up ends in error 10000.
  if (films && expired && KLRestAPIManager::useStaleCacheData(status)) {
    cache.extendCacheForObjectWithKey(key, KLCacheType::MOVIES);
    if (const Any* entry = films->find(id)) {
      if (auto info = entry->getObject<KLMovieInfo>()) return info;
    }
    // A stale dictionary without the film is no answer: say so.
  }
  KLLog(3, "Failed to retrieve movie info for id %@", movieId);
  platform::base::setError(error, KLError::errorWithDescription(kNoCachedData, 10000));
  return nullptr;
}

// Makes no request, so it can be called for each id of a long list, as sorting does. A null result
// means the info is not at hand, not that the film is unknown.
std::shared_ptr<KLMovieInfo> KLMovieManager::tryToGetMovieInfoFromCache(const Any& movieId) {
  const Any cached = KLCacheManager::sharedInstance().objectForKey(regionKey(), KLCacheType::MOVIES);
  const Dictionary* films = cached.getDictionary();
  if (!films) return nullptr;
  const Any* entry = films->find(movieId.stringValue());
  return entry ? entry->getObject<KLMovieInfo>() : nullptr;
}

std::optional<KLMovieManager::MediaResources> KLMovieManager::getMovieMediaResourcesForMovieId(const Any& movieId) {
  auto info = getMovieInfoById(movieId, nullptr);
  if (!info) {
    KLLog(3, "Could not retrieve movie media resources for movieId %@!", movieId);
    return std::nullopt;
  }
  if (!info->hasMovieMediaResources()) {
    KLLog(3, "Could not get movie media resources for movie id %@!", movieId);
    return std::nullopt;
  }
  return info->movieMediaResources();
}

std::optional<KLMovieManager::MediaResources> KLMovieManager::getMovieTrailerMediaResourcesForMovieId(
    const Any& movieId) {
  auto info = getMovieInfoById(movieId, nullptr);
  if (!info) {
    KLLog(3, "Could not retrieve movie trailer media resources for movieId %@!", movieId);
    return std::nullopt;
  }
  if (!info->hasTrailerMediaResources()) {
    KLLog(3, "Could not get movie trailer media resources for movie id %@!", movieId);
    return std::nullopt;
  }
  return info->trailerMediaResources();
}

// ---- Film id pages and system categories ----

Array KLMovieManager::p_getMoviesIdsForCategory(const std::shared_ptr<KLMovieCategory>& category,
                                                std::uint64_t currentPage, ErrorPtr* error) {
  // No category gives an empty list with no error set, so an empty result alone does not mean a
  // failure; callers that care must look at `error`.
  if (!category) return {};
  auto& cache = KLCacheManager::sharedInstance();
  const std::string key = pageKey(category->id(), currentPage);
  bool expired = true;
  const Any cached = cache.objectForKey(key, KLCacheType::MOVIE_CATEGORY_ITEMS_LIST, expired);
  const Array* page = cached.getArray();
  if (!page) expired = false;
  // A cached page is returned without touching the category: its total count and its ids change
  // only when a page is really fetched.
  if (page && !expired) return *page;
  // Checked after the cache, so a fresh page is still served when the category has no more to
  // load. Past its end the answer is an empty list without an error.
  if (!category->isNextPageAvailable()) return {};

  auto answer = KLRestAPIManager::sharedInstance().requestMoviesForCategory(category->id(),
                                                                           static_cast<std::int64_t>(currentPage));
  const long status = answer ? answer->httpStatusCode() : 0;
  if (answer && (status == 200 || status == 304)) {
    Array ids;
    Dictionary films;
    // An answer without a film list counts as an empty page and is cached as one. Ids and infos
    // are gathered in the same loop, so each id on the page has an info to go into the dictionary.
    for (const auto& info : answer->movies().value_or(std::vector<KLMovieInfoPtr>{})) {
      if (!info || info->id().isNull()) continue;
      ids.push_back(info->id());
      films.set(info->id().stringValue(), Any::object(info));
    }
    cache.setObject(Any(ids), key, KLCacheType::MOVIE_CATEGORY_ITEMS_LIST);
    {
      std::lock_guard lock(moviesDictionaryMutex());
      const Any held = cache.objectForKey(regionKey(), KLCacheType::MOVIES);
      // Films from earlier pages must survive, so this page's films are merged into what is held.
      // With no dictionary, or an empty one, they become the dictionary themselves.
      if (const Dictionary* existing = held.getDictionary(); existing && !existing->empty()) {
        Dictionary merged = *existing;
        merged.merge(films);
        films = std::move(merged);
      }
      cache.setObject(Any(std::move(films)), regionKey(), KLCacheType::MOVIES);
    }
    category->setTotalMoviesCount(answer->totalMoviesCount());
    category->appendMovieIds(ids);
    return ids;
  }
  if (page && expired && KLRestAPIManager::useStaleCacheData(status)) {
    cache.extendCacheForObjectWithKey(key, KLCacheType::MOVIE_CATEGORY_ITEMS_LIST);
    return *page;
  }
  KLLog(3, "Failed to retrieve movies list for movie categoryId %@!", category->id());
  platform::base::setError(error, KLError::errorWithDescription(kNoCachedData, 10000));
  return {};
}

void KLMovieManager::moviesIdsForCategory(std::shared_ptr<KLMovieCategory> category, std::uint64_t currentPage,
                                          std::function<void(std::optional<Array>, ErrorPtr)> completionHandler) {
  platform::dispatch::global()->async([category = std::move(category), currentPage,
                                       completionHandler = std::move(completionHandler)] {
    ErrorPtr error;
    Array ids = p_getMoviesIdsForCategory(category, currentPage, &error);
    if (!completionHandler) return;
    platform::dispatch::main()->async([completionHandler, ids = std::move(ids), error] {
      // The handler gets either an error and no list, or a list and no error. An empty list still
      // counts as success.
      if (error) return completionHandler(std::nullopt, error);
      completionHandler(ids, nullptr);
    });
  });
}

std::shared_ptr<KLMovieCategory> KLMovieManager::constructSystemCategoryWithId(std::int64_t categoryId,
                                                                             const std::string& localizationKey,
                                                                             std::string_view cacheSelector) {
  auto& cache = KLCacheManager::sharedInstance();
  const std::string key = regionUserKey();
  // The key is the same for all system categories, so `cacheSelector` decides which one is found.
  // Passing another category's selector would return that category.
  if (auto cached = cache.objectForKey(key, cacheSelector).getObject<KLMovieCategory>()) return cached;
  const std::string title = KLLocalizationManager::sharedInstance().getLocalisationForKey(localizationKey, std::nullopt);
  auto category = KLMovieCategory::initSystemCategoryWithId(categoryId, title, Array{});
  // The page fetch appends what it loads; the category holds that page alone.
  const Array ids = p_getMoviesIdsForCategory(category, category->nextPage(), nullptr);
  // A fetched page has already been appended to the category, a cached one has not. Setting the
  // ids outright makes both cases end the same, without doubling the fetched ids. If the load
  // fails, the category is simply empty.
  category->setMovieIds(ids);
  cache.setObject(category, key, cacheSelector);
  return category;
}

KLMovieManager::Categories KLMovieManager::constructSystemCategoriesList() {
  Categories categories;
  for (const auto& system : systemCategoryTable()) {
    // With nothing cached this can mean five page requests, one after another. The result is a
    // map, so it runs by id from -7 up to -1 and not in the table's order.
    categories[system.id] = constructSystemCategoryWithId(system.id, system.titleKey, system.cacheType);
  }
  return categories;
}

Array KLMovieManager::sortMovieIds(const Array& movieIds) {
  std::vector<std::pair<std::string, Any>> titled;
  for (const auto& id : movieIds) {
    // Ids without a cached info are dropped, since there is no title to sort them by. An info
    // without a title counts as "" and comes first.
    if (auto info = tryToGetMovieInfoFromCache(id)) titled.emplace_back(info->title().value_or(""), id);
  }
  // Titles are compared byte by byte, so "Zulu" comes before "alien". The stable sort keeps films
  // of equal title in the order they came in.
  std::stable_sort(titled.begin(), titled.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Array sorted;
  for (auto& entry : titled) sorted.push_back(std::move(entry.second));
  return sorted;
}

// ---- Favourites ----

bool KLMovieManager::setFavorite(const std::string& movieId, ErrorPtr* error) {
  // The film's own look-up error is not asked for, as every failure here is reported as 20001. An
  // empty id skips the look-up.
  auto movie = movieId.empty() ? nullptr : getMovieById(movieId, nullptr);
  if (!movie) {
    KLLog(3, "Set favorite: Movie with id %@ could not be found!", movieId);
    platform::base::setError(error, KLError::errorWithCode(20001));
    return false;
  }
  if (!KLRestAPIManager::sharedInstance().requestSetUserFavoriteMovie(Any(movieId), error)) {
    KLLog(3, "Could not set favourite for movieId %@!", movieId);
    return false;
  }
  std::lock_guard lock(favouritesMutex());
  // If the category was not cached, it is built now, after the middleware took the mark, and may
  // already list the film. The loop below keeps it from being added twice.
  auto favourites = favouritesCategory();
  for (const auto& id : favourites->movieIds()) {
    if (id.stringValue() == movieId) return true;
  }
  if (!movie->id().isNull()) favourites->appendMovieId(movie->id());
  KLCacheManager::sharedInstance().setObject(favourites, regionUserKey(), KLCacheType::USER_FAVORITES_MOVIES);
  return true;
}

bool KLMovieManager::deleteFavorite(const std::string& movieId, ErrorPtr* error) {
  // The request's own error is dropped in favour of 20001. An empty id fails before any request is
  // made.
  if (movieId.empty() || !KLRestAPIManager::sharedInstance().requestDeleteUserFavoriteMovie(Any(movieId), nullptr)) {
    KLLog(3, "Delete favorite movie: Could not delete favorite for movie id %@!", movieId);
    platform::base::setError(error, KLError::errorWithCode(20001));
    return false;
  }
  std::lock_guard lock(favouritesMutex());
  auto favourites = favouritesCategory();
  // A copy of the list, so the id passed to the removal stays valid while the category's own list
  // changes. A film that was not listed leaves the cache as it is, and the call still succeeds.
  const Array ids = favourites->movieIds();
  auto it = std::find_if(ids.begin(), ids.end(), [&movieId](const Any& id) { return id.stringValue() == movieId; });
  if (it != ids.end() && favourites->removeMovieId(*it)) {
    KLCacheManager::sharedInstance().setObject(favourites, regionUserKey(), KLCacheType::USER_FAVORITES_MOVIES);
  }
  return true;
}

void KLMovieManager::onEventReceived(const platform::foundation::Notification& notification) {
  if (KLEventManager::getTypeForEvent(notification) != KLEventMessagingClientMessageReceived) return;
  auto message = KLEventManager::getObjectForEvent(notification).getObject<KLBSMessage>();
  if (!message || message->type() != KLBSMessageTypeResourceChanged) return;
  auto body = message->bodyAs<KLResourceChangedBody>();
  if (!body || body->resource() != KLResourceTypeFavouriteMovies) return;
  invalidateFavouriteMoviesCache();
}

void KLMovieManager::invalidateFavouriteMoviesCache() {
  // The mutex is not recursive, so this must not be called from code that already holds it, such
  // as the two edits above.
  std::lock_guard lock(favouritesMutex());
  auto& cache = KLCacheManager::sharedInstance();
  cache.setObject(Any(), regionUserKey(), KLCacheType::USER_FAVORITES_MOVIES);
  // The middleware said the favourites changed: a page of them still
  // fresh in the page cache is out of date, so it goes too.
  cache.setObject(Any(), pageKey(Any(static_cast<std::int64_t>(-7)), 1), KLCacheType::MOVIE_CATEGORY_ITEMS_LIST);
  // Called for its side effect: with both entries cleared, it loads the favourites again and
  // caches them. The lock is held throughout, so a mark or unmark cannot slip in between the
  // clearing and the rebuild.
  favouritesCategory();
}

// ---- Film category look-ups ----

namespace {
// The parent a look-up follows: none for a system category (its -1 marks the
// top of the tree) or a category without one.
std::optional<std::int64_t> parentOf(const KLMovieCategory& category) {
  if (category.isSystem() || category.parentCategoryId().isNull()) return std::nullopt;
  return category.parentCategoryId().intValue();
}
}  // namespace

std::optional<std::vector<std::shared_ptr<KLProduct>>> KLMovieManager::movieCategories(const Any&) {
  auto store = KOLStore::initWithRestApiManager(KLRestAPIManager::initWithUserManager(KLUserManager::sharedInstance()));
  return store->categories();
}

KLMovieManager::Categories KLMovieManager::getMovieCategories(ErrorPtr* error) {
  (void)error;  // the system categories are always there, possibly empty
  return constructSystemCategoriesList();
}

std::shared_ptr<KLMovieCategory> KLMovieManager::getCategoryById(std::int64_t categoryId, ErrorPtr* error) {
  // Finding one category collects all of them, so on a cold cache even a single look-up may ask
  // the middleware for each system category's page.
  const auto categories = getMovieCategories(nullptr);
  auto it = categories.find(categoryId);
  if (it != categories.end() && it->second) return it->second;
  KLLog(3, "Category not found!");
  platform::base::setError(error, KLError::errorWithCode(20005));
  return nullptr;
}

std::optional<KLMovieManager::Categories> KLMovieManager::getChildCategories(std::int64_t categoryId,
                                                                            ErrorPtr* error) {
  auto category = getCategoryById(categoryId, error);
  if (!category) return std::nullopt;
  if (category->isLeaf()) {
    platform::base::setError(error, KLError::errorWithCode(20015));
    return std::nullopt;
  }
  Categories children;
  for (const auto& [id, other] : getMovieCategories(nullptr)) {
    // An empty optional equals no number, so a category without a parent is never taken for a
    // child, whatever id is asked for.
    if (other && parentOf(*other) == categoryId) {
      children[id] = other;
    }
  }
  return children;
}

std::shared_ptr<KLMovie> KLMovieManager::getMovieForCategoryId(std::int64_t categoryId, const Any& currentMovieId,
                                                               std::uint64_t direction, ErrorPtr* error) {
  auto category = getCategoryById(categoryId, error);
  if (!category) return nullptr;
  // The neighbours come from the ids the category holds now; stepping past the last one goes back
  // to the first and loads no further page.
  const Array ids = category->movieIds();
  const std::string current = currentMovieId.stringValue();
  auto it = std::find_if(ids.begin(), ids.end(), [&current](const Any& id) { return id.stringValue() == current; });
  std::shared_ptr<KLMovie> movie;
  if (it != ids.end()) {
    auto index = static_cast<std::size_t>(it - ids.begin());
    // With three ids, next from index 2 gives (2 + 1) % 3 = 0. The list cannot be empty here,
    // since the current id was found in it. Any direction other than 1 or 2 returns the current
    // film.
    if (direction == 1) index = (index + 1) % ids.size();
    // The index is unsigned, so 0 - 1 would become a huge number; index 0 goes to the last one
    // instead, which is 2 in a list of three.
    if (direction == 2) index = index == 0 ? ids.size() - 1 : index - 1;
    movie = getMovieById(ids[index].stringValue(), error);
  }
  if (!movie) {
    KLLog(3, "Failed to retrieve movie for categoryId %@ with current movieId %@ in direction %lu", Any(categoryId),
          currentMovieId, static_cast<unsigned long>(direction));
  }
  return movie;
}

std::shared_ptr<KLMovie> KLMovieManager::getNextMovieById(const Any& movieId, std::int64_t categoryId, ErrorPtr* error) {
  return getMovieForCategoryId(categoryId, movieId, 1, error);
}

std::shared_ptr<KLMovie> KLMovieManager::getPreviousMovieById(const Any& movieId, std::int64_t categoryId,
                                                              ErrorPtr* error) {
  return getMovieForCategoryId(categoryId, movieId, 2, error);
}

Array KLMovieManager::getAllMoviesForCategoryIdIncludingChilds(std::int64_t categoryId) {
  Array all;
  for (const auto& [id, category] : getMovieCategories(nullptr)) {
    if (!category) continue;
    const bool isChild = parentOf(*category) == categoryId;
    if (id != categoryId && !isChild) continue;
    // Not a plain read: a page fetched here is also appended to the category. An id on the pages
    // of both the category and a child appears twice in the result.
    const Array ids = p_getMoviesIdsForCategory(category, category->nextPage(), nullptr);
    all.insert(all.end(), ids.begin(), ids.end());
  }
  return sortMovieIds(all);
}

void KLMovieManager::getAllChildItems(std::int64_t categoryId, const Categories& allCategories,
                                      std::map<std::string, Any>& resultData) {
  auto it = allCategories.find(categoryId);
  if (it == allCategories.end() || !it->second) return;
  // Keyed by the id's text, so a film listed in several categories is held once. Entries already
  // in `resultData` stay, which lets the recursion collect into one map.
  for (const auto& id : it->second->movieIds()) resultData[id.stringValue()] = id;
  for (const auto& [childId, child] : allCategories) {
    // A record naming itself as its parent would recurse for ever.
    if (!child || childId == categoryId) continue;
    // Goes down the tree one level per call: if 3 is a child of 2 and 2 of 1, a call for 1
    // collects the films of 1, 2 and 3.
    if (parentOf(*child) == categoryId) getAllChildItems(childId, allCategories, resultData);
  }
}

KLMovieManager::Categories KLMovieManager::getContentForAllCategoriesList(const Categories& categories) {
  // Copies the map but not the categories, which both maps share. Films added and leaves marked
  // below therefore show in the caller's map as well.
  Categories updated = categories;
  if (auto all = getCategoryById(0, nullptr)) {
    const Array sorted = sortMovieIds(p_getMoviesIdsForCategory(all, 1, nullptr));
    for (const auto& id : sorted) {
      auto info = tryToGetMovieInfoFromCache(id);
      if (!info) continue;
      for (const auto& listed : info->categories()) {
        auto target = updated.find(listed.intValue());
        if (target != updated.end() && target->second) target->second->appendMovieId(id);
      }
    }
  }
  for (const auto& [id, category] : categories) {
    const auto children = getChildCategories(id, nullptr);
    // Children are looked up among the categories this manager knows, not in the map passed in. An
    // id it does not know gives no result at all, rather than an empty one, and is not marked.
    if (category && children && children->empty()) category->setIsLeaf(true);
  }
  return updated;
}

namespace {
// A product asks after its film through this answer.
const bool kMovieManagerAnswersRecords = [] {
  // The constant exists so that this assignment runs during static initialisation, with no call
  // needed from elsewhere. Code that goes through the installed look-up can get a film without
  // including this manager's header.
  KLRecordLookups::installed().movieById = [](const std::string& movieId, ErrorPtr* error) {
    return KLMovieManager::getMovieById(movieId, error);
  };
  return true;
}();
}  // namespace

}  // namespace lumidor
