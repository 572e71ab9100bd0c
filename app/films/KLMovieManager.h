// Films built from content media and content infos, cached.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLMovie;
class KLMovieCategory;
class KLMediaResource;

// The film service. Its operations are class operations that block the
// calling thread (they may ask the middleware); screens call them on a
// background queue. What it keeps lives in the memory cache, scoped by
// region and profile.
class KLMovieManager {
 public:
  static KLMovieManager& sharedInstance();

  // The film of a content media id: the one cached under MOVIES and
  // "<region>-<user id>-movie-<id>" while fresh (the same shared record),
  // else built from the content media and its content info, which the
  // older SDK facade's store fetches, cached and returned.
  // Without the content media: nullptr, and the store's error (20001
  // "Movie not found!" when the store gave none). Without the content info:
  // nullptr and that error when `error` is given; with no place for an
  // error the film is built from the content media alone.
  static std::shared_ptr<KLMovie> getMovieById(const std::string& movieId, platform::base::ErrorPtr* error);

  // The film's (trailer's) media resources as the middleware's film record
  // lists them; nothing, with an error line, when the record cannot be had.
  using MediaResources = std::vector<std::shared_ptr<KLMediaResource>>;
  static std::optional<MediaResources> getMovieMediaResourcesForMovieId(const platform::base::Any& movieId);
  static std::optional<MediaResources> getMovieTrailerMediaResourcesForMovieId(const platform::base::Any& movieId);

  // Marks or unmarks a film as a favourite of the profile; YES on
  // success, else NO and the error (20001 when there is no such film).
  static bool setFavorite(const std::string& movieId, platform::base::ErrorPtr* error);
  static bool deleteFavorite(const std::string& movieId, platform::base::ErrorPtr* error);

  // The film categories known here, by id. Least form: the system
  // recommendations category (-5) with the films of its first page.
  using Categories = std::map<std::int64_t, std::shared_ptr<KLMovieCategory>>;
  static Categories getMovieCategories();

 private:
  KLMovieManager();
};

}  // namespace lumidor
