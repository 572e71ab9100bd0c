#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/Parsable.h"
#include "model/KLContentInfoProtocol.h"

namespace lumidor {

// A film's metadata on the newer road (the content-info answers). Filled
// once by parse; the content-info interface may set its values afterwards,
// so each is kept under the record's lock.
class ContentInfo : public ParsableRecord<ContentInfo>, public KLContentInfoProtocol {
 public:
  using Texts = std::optional<std::vector<std::string>>;

  // "id", "title", "poster", "background" (texts), "ageRating", "rating"
  // (numbers); from a "details" object every details field (a missing key
  // clears it; "genres" a text cut at "," and "contries" the countries);
  // "languages" a text cut at ",". Values of another JSON kind are left out.
  void parse(const JSON& json) override;

  Text id() const;
  Text background() const;
  Text runtime() const;
  Texts genreList() const;
  Texts languages() const;

  // ---- KLContentInfoProtocol ----
  Text actors() const override;
  void setActors(Text value) override;
  Any ageRating() const override;
  void setAgeRating(Any value) override;
  Text ageRatingDescription() const override;
  void setAgeRatingDescription(Text value) override;
  Text awards() const override;
  void setAwards(Text value) override;
  Text contentDescription() const override;
  void setContentDescription(Text value) override;
  Text contentInfoId() const override { return id(); }
  void setContentInfoId(Text) override {}  // the id is the record's own
  Text countries() const override;
  void setCountries(Text value) override;
  Text director() const override;
  void setDirector(Text value) override;
  Any duration() const override;
  void setDuration(Any value) override;
  Any genres() const override;  // an array of texts, or Null
  void setGenres(Any value) override;
  Text imdbId() const override;
  void setImdbId(Text value) override;
  Any imdbRating() const override;
  void setImdbRating(Any value) override;
  Text imdbVotes() const override;
  void setImdbVotes(Text value) override;
  Any metaScore() const override;
  void setMetaScore(Any value) override;
  Any movieMediaResources() const override;
  void setMovieMediaResources(Any value) override;
  Text poster() const override;
  void setPoster(Text value) override;
  Text producer() const override;
  void setProducer(Text value) override;
  Any rating() const override;
  void setRating(Any value) override;
  Text releaseDate() const override;
  void setReleaseDate(Text value) override;
  Any rottenTomatoes() const override;
  void setRottenTomatoes(Any value) override;
  Any trailerMediaResources() const override;
  void setTrailerMediaResources(Any value) override;
  Text title() const override;
  void setTitle(Text value) override;
  Text writer() const override;
  void setWriter(Text value) override;
  Text year() const override;
  void setYear(Text value) override;

  // "Info: id: <id or not-set> Title: <title or not-set!>".
  std::string description() const;

 private:
  mutable std::mutex mutex_;
  Any duration_, movieMediaResources_, trailerMediaResources_;
  Text id_, title_, poster_, background_;
  std::optional<double> ageRating_, rating_;
  Text ageRatingDescription_, year_, releaseDate_, runtime_, director_;
  Texts genres_;
  Text actors_, writer_, producer_, contentDescription_, awards_, countries_;
  std::optional<double> rottenTomatoes_;
  Text imdbId_;
  std::optional<double> imdbRating_;
  Text imdbVotes_;
  std::optional<double> metaScore_;
  Texts languages_;
};

using ContentInfoPtr = std::shared_ptr<ContentInfo>;

}  // namespace lumidor
