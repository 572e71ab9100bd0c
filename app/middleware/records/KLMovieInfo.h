#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLMediaResource;

// One film of the film list interface, as the films request gives it.
//
// Filled once by the JSON-to-record mapper (initWithDictionary) on the
// thread that parses the answer, then shared read-only by reference between
// the film manager's caches and its callers: it has no setters, so no lock.
// A key the object lacks leaves its property at its initial value (nothing,
// 0 or false).
class KLMovieInfo {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;
  using MediaResources = std::vector<std::shared_ptr<KLMediaResource>>;

  KLMovieInfo() = default;
  KLMovieInfo(const KLMovieInfo&) = delete;
  KLMovieInfo& operator=(const KLMovieInfo&) = delete;

  // nullptr, and the mapper's error, when the object cannot be mapped.
  static std::shared_ptr<KLMovieInfo> initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error);

  const Any& id() const { return id_; }  // "idContents", a number
  const Text& title() const { return title_; }
  const Text& movieDescription() const { return movieDescription_; }  // "description"
  // "linkCover": JSON null, "" and "null" give "".
  const Text& coverUrl() const { return coverUrl_; }
  std::int64_t duration() const { return duration_; }
  bool hd() const { return hd_; }
  // Read as a single-precision number and widened, as the middleware's
  // ratings always were.
  double userRating() const { return userRating_; }
  std::int64_t ageRating() const { return ageRating_; }
  std::int64_t activated() const { return activated_; }
  const Text& director() const { return director_; }
  const Text& cast() const { return cast_; }
  std::int64_t year() const { return year_; }
  const Text& country() const { return country_; }
  const Any& genres() const { return genres_; }  // the JSON list as given, or nothing
  const MediaResources& movieMediaResources() const { return movieMediaResources_; }
  const MediaResources& trailerMediaResources() const { return trailerMediaResources_; }
  // False when the answer held no list under the key (absent or null): the
  // film then has no resources at all, which is not the same as an empty list.
  bool hasMovieMediaResources() const { return hasMovieMediaResources_; }
  bool hasTrailerMediaResources() const { return hasTrailerMediaResources_; }
  // The "idCategory" of each element of "categories", in order.
  const platform::base::Array& categories() const { return categories_; }
  std::int64_t watchCount() const { return watchCount_; }
  std::int64_t purchaseCount() const { return purchaseCount_; }
  std::int64_t trailerDuration() const { return trailerDuration_; }

 private:
  struct Fields;
  static const Fields& fields();

  Any id_;
  Text title_;
  Text movieDescription_;
  Text coverUrl_;
  std::int64_t duration_ = 0;
  bool hd_ = false;
  double userRating_ = 0;
  std::int64_t ageRating_ = 0;
  std::int64_t activated_ = 0;
  Text director_;
  Text cast_;
  std::int64_t year_ = 0;
  Text country_;
  Any genres_;
  MediaResources movieMediaResources_;
  MediaResources trailerMediaResources_;
  bool hasMovieMediaResources_ = false;
  bool hasTrailerMediaResources_ = false;
  platform::base::Array categories_;
  std::int64_t watchCount_ = 0;
  std::int64_t purchaseCount_ = 0;
  std::int64_t trailerDuration_ = 0;
};

using KLMovieInfoPtr = std::shared_ptr<KLMovieInfo>;

}  // namespace lumidor
