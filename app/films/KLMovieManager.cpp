/*
 * Looks up films, their media resources, favourites and categories, turning store and middleware
 * answers into records or error codes. A film is looked for in the MOVIES cache first and asked of
 * the store on a miss, its content media before its content info, because the media names the
 * info. Resources, favourites and categories do not use that cache and go to the REST manager
 * directly.
 */
#include "films/KLMovieManager.h"

#include "channeldata/KOLSdk.h"
#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/KLMovie.h"
#include "middleware/KLMovieCategory.h"
#include "middleware/KLMovieInfo.h"
#include "middleware/KLMoviesResponse.h"
#include "middleware/KLRestAPIManager.h"
#include "middleware/KLUser.h"
#include "middleware/KLUserManager.h"
#include "middleware/KOLContentInfo.h"
#include "middleware/KOLContentMedia.h"
#include "platform/base/Format.h"
#include "store/KOLStore.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;

namespace {

// Keeps the store's own error when there is one, so that a failed fetch always leaves the caller
// with a non-null error.
ErrorPtr orMovieNotFound(const ErrorPtr& error) { return error ? error : KLError::errorWithCode(20001); }

}  // namespace

// Made on the first call and never deleted, so it stays usable while other static objects are torn
// down at exit.
KLMovieManager& KLMovieManager::sharedInstance() {
  static KLMovieManager* instance = new KLMovieManager();
  return *instance;
}

KLMovieManager::KLMovieManager() { KLLogger::logInfo("Loaded MovieManager."); }

std::shared_ptr<KLMovie> KLMovieManager::getMovieById(const std::string& movieId, ErrorPtr* error) {
  auto& users = KLUserManager::sharedInstance();
  auto user = users.getCurrentUser();
  // Region and user are part of the key, so a film cached for one profile is not handed to
  // another. With no current user a null value takes the id's place.
  const std::string key =
      platform::base::format("%@-%@-movie-%@", users.getRegion(), user ? user->id() : Any(), movieId);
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
  if (const auto contentInfoId = media->contentInfoId()) {
    ErrorPtr infoError;
    info = store->syncContentInfoForId(*contentInfoId, &infoError);
    // Without a place for an error the missing info is let through, and info is still null when
    // the film is built below.
    if (!info && error) {
      platform::base::setError(error, orMovieNotFound(infoError));
      return nullptr;
    }
  } else if (error) {
    platform::base::setError(error, KLError::errorWithCode(20001));
    return nullptr;
  }

  auto movie = KLMovie::initWithContentInfo(std::move(info), std::move(media));
  // Reached only once a film is built: a failed lookup leaves nothing in the cache, and the next
  // call asks the store again.
  cache.setObject(movie, key, KLCacheType::MOVIES);
  return movie;
}

}  // namespace lumidor

namespace lumidor {

namespace {

// Shared by the two lookups below; the flag picks which list of the one film record is returned.
std::optional<KLMovieManager::MediaResources> movieInfoResources(const platform::base::Any& movieId, bool trailer) {
  long status = 0;
  auto info = KLRestAPIManager::sharedInstance().requestMovieInfoForId(movieId, status);
  if (!info) {
    KLLog(3, "Could not get media resources for movie %@ (status %ld)!", movieId, status);
    return std::nullopt;
  }
  return trailer ? info->trailerMediaResources() : info->movieMediaResources();
}

}  // namespace

std::optional<KLMovieManager::MediaResources> KLMovieManager::getMovieMediaResourcesForMovieId(
    const platform::base::Any& movieId) {
  return movieInfoResources(movieId, false);
}

std::optional<KLMovieManager::MediaResources> KLMovieManager::getMovieTrailerMediaResourcesForMovieId(
    const platform::base::Any& movieId) {
  return movieInfoResources(movieId, true);
}

KLMovieManager::Categories KLMovieManager::getMovieCategories() {
  Categories categories;
  auto answer = KLRestAPIManager::sharedInstance().requestMoviesForCategory(Any(-5), 1);
  platform::base::Array ids;
  if (answer && answer->movies()) {
    for (const auto& info : *answer->movies()) {
      // Ids are stored as text, the form getMovieById takes: an id of 42 becomes "42". Empty
      // entries and null ids are skipped.
      if (info && !info->id().isNull()) ids.push_back(Any(info->id().stringValue()));
    }
  }
  // Runs after a failed request too, so the map always has the -5 entry, then with an empty list
  // of films.
  categories[-5] = KLMovieCategory::initSystemCategoryWithId(-5, "Recommendations", ids);
  return categories;
}

bool KLMovieManager::setFavorite(const std::string& movieId, ErrorPtr* error) {
  // An empty id is refused here, before any request is made.
  if (movieId.empty()) {
    platform::base::setError(error, KLError::errorWithCode(20001));
    return false;
  }
  return KLRestAPIManager::sharedInstance().requestSetUserFavoriteMovie(Any(movieId), error);
}

bool KLMovieManager::deleteFavorite(const std::string& movieId, ErrorPtr* error) {
  if (movieId.empty()) {
    platform::base::setError(error, KLError::errorWithCode(20001));
    return false;
  }
  return KLRestAPIManager::sharedInstance().requestDeleteUserFavoriteMovie(Any(movieId), error);
}

}  // namespace lumidor
