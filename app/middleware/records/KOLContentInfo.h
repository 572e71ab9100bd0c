#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

// The descriptive part of a content of the content interface: names,
// people, ratings, description. The content-info request asks for the
// "details" object, from which six properties are taken.
//
// Filled once by the mapper, then shared by reference. Only ageRating and
// the two media-resource lists can be set afterwards; those three are
// guarded by the record's lock. Number properties are Null when absent.
class KOLContentInfo {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;

  KOLContentInfo() = default;
  KOLContentInfo(const KOLContentInfo&) = delete;
  KOLContentInfo& operator=(const KOLContentInfo&) = delete;

  // nullptr, and the mapper's error, when the object cannot be mapped.
  static std::shared_ptr<KOLContentInfo> initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error);

  const Text& contentInfoId() const { return contentInfoId_; }  // "id"
  // From "details": its "description" (nothing when absent), its "genres"
  // list when not empty (else nothing), its "director" and "actors" (""
  // when absent), its "imdbRating" and "rottenTomatoes" (Null when absent).
  const Text& contentDescription() const { return contentDescription_; }
  const Any& genres() const { return genres_; }
  const Text& director() const { return director_; }
  const Text& actors() const { return actors_; }
  const Any& imdbRating() const { return imdbRating_; }
  const Any& rottenTomatoes() const { return rottenTomatoes_; }

  const Text& title() const { return title_; }
  const Text& poster() const { return poster_; }  // the poster image address
  Any ageRating() const;
  void setAgeRating(Any ageRating);
  const Any& rating() const { return rating_; }
  const Text& ageRatingDescription() const { return ageRatingDescription_; }
  const Any& year() const { return year_; }
  const Any& releaseDate() const { return releaseDate_; }  // as given, unconverted
  const Text& writer() const { return writer_; }
  const Text& producer() const { return producer_; }
  const Text& awards() const { return awards_; }
  const Text& countries() const { return countries_; }
  const Any& imdbId() const { return imdbId_; }
  const Any& metaScore() const { return metaScore_; }
  const Any& imdbVotes() const { return imdbVotes_; }
  const Any& duration() const { return duration_; }
  // The JSON lists as given (Null when absent).
  Any movieMediaResources() const;
  void setMovieMediaResources(Any movieMediaResources);
  Any trailerMediaResources() const;
  void setTrailerMediaResources(Any trailerMediaResources);

 private:
  struct Fields;
  static const Fields& fields();

  Text contentInfoId_;
  Text contentDescription_;
  Any genres_;
  Text director_;
  Text actors_;
  Any imdbRating_;
  Any rottenTomatoes_;
  Text title_;
  Text poster_;
  Any rating_;
  Text ageRatingDescription_;
  Any year_;
  Any releaseDate_;
  Text writer_;
  Text producer_;
  Text awards_;
  Text countries_;
  Any imdbId_;
  Any metaScore_;
  Any imdbVotes_;
  Any duration_;

  mutable std::mutex mutex_;
  Any ageRating_;
  Any movieMediaResources_;
  Any trailerMediaResources_;
};

using KOLContentInfoPtr = std::shared_ptr<KOLContentInfo>;

}  // namespace lumidor
