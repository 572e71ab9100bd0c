#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "model/KLStoreTypes.h"

namespace lumidor {

// The descriptive data of a film, as contents and screens read it. Numbers
// are platform numbers (Null when absent); genres an array of texts; the
// media-resource lists arrays of resources. The newer road's ContentInfo
// implements it; the older layer's KOLContentInfo is reached through it
// when a content is made of one.
class KLContentInfoProtocol {
 public:
  using Any = platform::base::Any;
  using Text = KLText;
  virtual ~KLContentInfoProtocol() = default;

  virtual Text actors() const = 0;
  virtual void setActors(Text actors) = 0;
  virtual Any ageRating() const = 0;
  virtual void setAgeRating(Any ageRating) = 0;
  virtual Text ageRatingDescription() const = 0;
  virtual void setAgeRatingDescription(Text ageRatingDescription) = 0;
  virtual Text awards() const = 0;
  virtual void setAwards(Text awards) = 0;
  virtual Text contentDescription() const = 0;
  virtual void setContentDescription(Text contentDescription) = 0;
  virtual Text contentInfoId() const = 0;
  virtual void setContentInfoId(Text contentInfoId) = 0;
  virtual Text countries() const = 0;
  virtual void setCountries(Text countries) = 0;
  virtual Text director() const = 0;
  virtual void setDirector(Text director) = 0;
  virtual Any duration() const = 0;
  virtual void setDuration(Any duration) = 0;
  virtual Any genres() const = 0;
  virtual void setGenres(Any genres) = 0;
  virtual Text imdbId() const = 0;
  virtual void setImdbId(Text imdbId) = 0;
  virtual Any imdbRating() const = 0;
  virtual void setImdbRating(Any imdbRating) = 0;
  virtual Text imdbVotes() const = 0;
  virtual void setImdbVotes(Text imdbVotes) = 0;
  virtual Any metaScore() const = 0;
  virtual void setMetaScore(Any metaScore) = 0;
  virtual Any movieMediaResources() const = 0;
  virtual void setMovieMediaResources(Any movieMediaResources) = 0;
  virtual Text poster() const = 0;
  virtual void setPoster(Text poster) = 0;
  virtual Text producer() const = 0;
  virtual void setProducer(Text producer) = 0;
  virtual Any rating() const = 0;
  virtual void setRating(Any rating) = 0;
  virtual Text releaseDate() const = 0;
  virtual void setReleaseDate(Text releaseDate) = 0;
  virtual Any rottenTomatoes() const = 0;
  virtual void setRottenTomatoes(Any rottenTomatoes) = 0;
  virtual Any trailerMediaResources() const = 0;
  virtual void setTrailerMediaResources(Any trailerMediaResources) = 0;
  virtual Text title() const = 0;
  virtual void setTitle(Text title) = 0;
  virtual Text writer() const = 0;
  virtual void setWriter(Text writer) = 0;
  virtual Text year() const = 0;
  virtual void setYear(Text year) = 0;
};

using KLContentInfoPtr = std::shared_ptr<KLContentInfoProtocol>;

}  // namespace lumidor
