// Films built from content media and content infos, cached.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace platform::foundation {
struct Notification;
}

namespace lumidor {

class KLMovie;
class KLMovieCategory;
class KLMovieInfo;
class KLMediaResource;
class KLProduct;

// The film service. Its operations are class operations that block the
// calling thread (they may ask the middleware); screens call them on a
// background queue. What it keeps lives in the memory cache, scoped by
// region and profile.
//
// Film categories are keyed by their number everywhere: the film system
// categories (-3 top rated, -1 most watched, -6 most purchased, -7
// favourites, -5 recommended) are the categories this manager knows, so
// the favourites test of a film (-7) and the recommendations (-5) read the
// same records the films requests fill.
class KLMovieManager {
 public:
  using ErrorPtr = platform::base::ErrorPtr;
  using Any = platform::base::Any;

  static KLMovieManager& sharedInstance();
  KLMovieManager(const KLMovieManager&) = delete;
  KLMovieManager& operator=(const KLMovieManager&) = delete;

  // The film of a content media id: the one cached under MOVIES and
  // "<region>-<user id>-movie-<id>" while fresh (the same shared record),
  // else built from the content media and its content info, which the
  // older SDK facade's store fetches, cached and returned.
  // Without the content media: nullptr, and the store's error (20001
  // "Movie not found!" when the store gave none). Without the content info:
  // nullptr and that error when `error` is given; with no place for an
  // error the film is built from the content media alone.
  static std::shared_ptr<KLMovie> getMovieById(const std::string& movieId, ErrorPtr* error);
  // The film of a content info: the info and its first content media, each
  // as the store gives them (uncached); a failed look-up leaves its error.
  static std::shared_ptr<KLMovie> getMovieByContentId(const std::string& contentInfoId, ErrorPtr* error);
  // The films of the ids, in order (those found), on the main queue.
  static void getMoviesByIds(const platform::base::Array& movieIds,
                             std::function<void(std::vector<std::shared_ptr<KLMovie>>)> completionHandler);

  // The film's info: from the region's film dictionary while fresh, else
  // asked for; a stale dictionary answers for 408, 500 and 503 (kept for
  // half its lifetime). Otherwise nullptr and 10000.
  static std::shared_ptr<KLMovieInfo> getMovieInfoById(const Any& movieId, ErrorPtr* error);
  // The cached info while fresh; never asks the middleware.
  static std::shared_ptr<KLMovieInfo> tryToGetMovieInfoFromCache(const Any& movieId);

  // The film's (trailer's) media resources from its info; nothing, with an
  // error line, when there is no info or it holds no list of them.
  using MediaResources = std::vector<std::shared_ptr<KLMediaResource>>;
  static std::optional<MediaResources> getMovieMediaResourcesForMovieId(const Any& movieId);
  static std::optional<MediaResources> getMovieTrailerMediaResourcesForMovieId(const Any& movieId);

  // Marks or unmarks a film as a favourite of the profile; YES on
  // success. Marking needs the film (20001 without); a failed unmark
  // reports 20001. The cached favourites category follows.
  static bool setFavorite(const std::string& movieId, ErrorPtr* error);
  static bool deleteFavorite(const std::string& movieId, ErrorPtr* error);

  // A system film category with its first page of ids, cached per region
  // and profile under its own cache type.
  static std::shared_ptr<KLMovieCategory> constructSystemCategoryWithId(std::int64_t categoryId,
                                                                      const std::string& localizationKey,
                                                                      std::string_view cacheSelector);
  using Categories = std::map<std::int64_t, std::shared_ptr<KLMovieCategory>>;
  // The five system categories by id.
  static Categories constructSystemCategoriesList();

  // One page of film ids of a category (cached per region, category and
  // page; 200 and 304 answer, stale pages serve 408/500/503); never
  // nothing: an empty list with 10000 when neither answers.
  static platform::base::Array p_getMoviesIdsForCategory(const std::shared_ptr<KLMovieCategory>& category,
                                                         std::uint64_t currentPage, ErrorPtr* error);
  // The same on a global queue, answered on the main queue.
  static void moviesIdsForCategory(std::shared_ptr<KLMovieCategory> category, std::uint64_t currentPage,
                                   std::function<void(std::optional<platform::base::Array>, ErrorPtr)> completionHandler);
  // The ids with a cached info, ordered by title.
  static platform::base::Array sortMovieIds(const platform::base::Array& movieIds);

  // The film categories known here, keyed by number (the system categories).
  // A system category is a root: the -1 its record carries as parent marks
  // the top of the tree, not most watched (-1), so no category is a child of
  // most watched, nor its own.
  static Categories getMovieCategories(ErrorPtr* error = nullptr);
  // The store's categories, as a new store over a new request manager (of
  // the shared user manager) holds them; the argument is not read.
  static std::optional<std::vector<std::shared_ptr<KLProduct>>> movieCategories(const Any& unused);
  // The category of that id; nullptr and 20005 when unknown.
  static std::shared_ptr<KLMovieCategory> getCategoryById(std::int64_t categoryId, ErrorPtr* error);
  // Its children by id; 20015 for a leaf, 20005 when unknown.
  static std::optional<Categories> getChildCategories(std::int64_t categoryId, ErrorPtr* error);
  // The film after (1) or before (2) the current one in the category,
  // wrapping; nullptr when the current one is not there.
  static std::shared_ptr<KLMovie> getMovieForCategoryId(std::int64_t categoryId, const Any& currentMovieId,
                                                        std::uint64_t direction, ErrorPtr* error);
  static std::shared_ptr<KLMovie> getNextMovieById(const Any& movieId, std::int64_t categoryId, ErrorPtr* error);
  static std::shared_ptr<KLMovie> getPreviousMovieById(const Any& movieId, std::int64_t categoryId, ErrorPtr* error);
  // The category's and its children's next pages of ids, ordered by title.
  static platform::base::Array getAllMoviesForCategoryIdIncludingChilds(std::int64_t categoryId);
  // Every film id of the category and its descendants into `resultData`.
  static void getAllChildItems(std::int64_t categoryId, const Categories& allCategories,
                               std::map<std::string, Any>& resultData);
  // The categories with the films of category 0's first page added to the
  // categories their infos list; categories without children marked leaves.
  static Categories getContentForAllCategoriesList(const Categories& categories);

  // Event 29: a FAVOURITE_MOVIES change rebuilds the favourites.
  void onEventReceived(const platform::foundation::Notification& notification);
  void invalidateFavouriteMoviesCache();

 private:
  KLMovieManager();
  ~KLMovieManager();
};

}  // namespace lumidor
