/*
 * Fills a film's metadata record from JSON and then serves and changes its values one at a time.
 * parse writes the fields in one locked pass; the getters return copies and the setters replace
 * single values under the same lock, so a caller never holds a reference into the record. Most
 * accessors are stamped out by three macros, which differ in how a value is held: as text, as a
 * number behind Any, or as a plain Any.
 */
#include "pipeline/ContentInfo.h"

#include "pipeline/RecordReads.h"

namespace lumidor {

namespace reads = RecordReads;
using platform::base::Any;

namespace {
// An absent number becomes an empty Any, so callers can tell it from a real 0.
Any numberAny(const std::optional<double>& v) { return v ? Any(*v) : Any(); }
// Accepts an integer or a double and stores both as double: an integer 7 set here is read back as
// 7.0. A value of another kind, such as a text, gives no number and so clears the field in the
// setters.
std::optional<double> numberOf(const Any& v) {
  return v.isInt() || v.isDouble() ? std::optional<double>(v.doubleValue()) : std::nullopt;
}
}  // namespace

// The lock is held for the whole pass, so a getter on another thread waits and cannot see a
// half-filled record. The plain assignments overwrite what was there, including with an absent
// value.
void ContentInfo::parse(const JSON& j) {
  std::lock_guard lock(mutex_);
  id_ = reads::text(j["id"]);
  title_ = reads::text(j["title"]);
  poster_ = reads::text(j["poster"]);
  background_ = reads::text(j["background"]);
  ageRating_ = reads::number(j["ageRating"]);
  rating_ = reads::number(j["rating"]);
  const JSON details = j["details"];
  // Without a details object the whole block is skipped and its fields keep what they held before.
  if (details.type() == JSON::Type::object) {
    ageRatingDescription_ = reads::text(details["ageRatingDescription"]);
    year_ = reads::text(details["year"]);
    releaseDate_ = reads::text(details["releaseDate"]);
    runtime_ = reads::text(details["runtime"]);
    director_ = reads::text(details["director"]);
    // One text holds the whole list: "Drama,Comedy" becomes two entries.
    if (auto text = reads::text(details["genres"])) genres_ = reads::splitAtCommas(*text);
    actors_ = reads::text(details["actors"]);
    writer_ = reads::text(details["writer"]);
    producer_ = reads::text(details["producer"]);
    contentDescription_ = reads::text(details["description"]);
    awards_ = reads::text(details["awards"]);
    countries_ = reads::text(details["contries"]);  // the wire's spelling
    rottenTomatoes_ = reads::number(details["rottenTomatoes"]);
    imdbId_ = reads::text(details["imdbId"]);
    imdbRating_ = reads::number(details["imdbRating"]);
    imdbVotes_ = reads::text(details["imdbVotes"]);
    metaScore_ = reads::number(details["metaScore"]);
  }
  // Assigned only when the text is there, so parsing again without it leaves the earlier list in
  // place.
  if (auto text = reads::text(j["languages"])) languages_ = reads::splitAtCommas(*text);
}

// Text is returned by value, so the copy is made while the lock is held and stays valid after a
// later set.
#define INFO_TEXT(getter, setter, member)        \
  ContentInfo::Text ContentInfo::getter() const { \
    std::lock_guard lock(mutex_);                 \
    return member;                                \
  }                                               \
  void ContentInfo::setter(Text value) {          \
    std::lock_guard lock(mutex_);                 \
    member = std::move(value);                    \
  }
// The field is an optional double while the interface speaks Any; numberAny and numberOf convert
// on the way out and in.
#define INFO_NUMBER(getter, setter, member) \
  Any ContentInfo::getter() const {         \
    std::lock_guard lock(mutex_);           \
    return numberAny(member);               \
  }                                         \
  void ContentInfo::setter(Any value) {     \
    std::lock_guard lock(mutex_);           \
    member = numberOf(value);               \
  }
// For the values that parse does not fill: they stay an empty Any until a setter stores something,
// and are kept exactly as given.
#define INFO_ANY(getter, setter, member) \
  Any ContentInfo::getter() const {      \
    std::lock_guard lock(mutex_);        \
    return member;                       \
  }                                      \
  void ContentInfo::setter(Any value) {  \
    std::lock_guard lock(mutex_);        \
    member = std::move(value);           \
  }

INFO_TEXT(actors, setActors, actors_)
INFO_NUMBER(ageRating, setAgeRating, ageRating_)
INFO_TEXT(ageRatingDescription, setAgeRatingDescription, ageRatingDescription_)
INFO_TEXT(awards, setAwards, awards_)
INFO_TEXT(contentDescription, setContentDescription, contentDescription_)
INFO_TEXT(countries, setCountries, countries_)
INFO_TEXT(director, setDirector, director_)
INFO_ANY(duration, setDuration, duration_)
INFO_TEXT(imdbId, setImdbId, imdbId_)
INFO_NUMBER(imdbRating, setImdbRating, imdbRating_)
INFO_TEXT(imdbVotes, setImdbVotes, imdbVotes_)
INFO_NUMBER(metaScore, setMetaScore, metaScore_)
INFO_ANY(movieMediaResources, setMovieMediaResources, movieMediaResources_)
INFO_TEXT(poster, setPoster, poster_)
INFO_TEXT(producer, setProducer, producer_)
INFO_NUMBER(rating, setRating, rating_)
INFO_TEXT(releaseDate, setReleaseDate, releaseDate_)
INFO_NUMBER(rottenTomatoes, setRottenTomatoes, rottenTomatoes_)
INFO_ANY(trailerMediaResources, setTrailerMediaResources, trailerMediaResources_)
INFO_TEXT(title, setTitle, title_)
INFO_TEXT(writer, setWriter, writer_)
INFO_TEXT(year, setYear, year_)
#undef INFO_TEXT
#undef INFO_NUMBER
#undef INFO_ANY

Any ContentInfo::genres() const {
  // Same list as genreList, wrapped in an Any for the content-info interface.
  std::lock_guard lock(mutex_);
  return reads::textsAny(genres_);
}
void ContentInfo::setGenres(Any value) {
  std::lock_guard lock(mutex_);
  genres_ = reads::textsOf(value);
}

ContentInfo::Text ContentInfo::id() const {
  std::lock_guard lock(mutex_);
  return id_;
}
ContentInfo::Text ContentInfo::background() const {
  std::lock_guard lock(mutex_);
  return background_;
}
ContentInfo::Text ContentInfo::runtime() const {
  std::lock_guard lock(mutex_);
  return runtime_;
}
ContentInfo::Texts ContentInfo::genreList() const {
  std::lock_guard lock(mutex_);
  return genres_;
}
ContentInfo::Texts ContentInfo::languages() const {
  std::lock_guard lock(mutex_);
  return languages_;
}

// Reads the members directly: id() and title() take the same non-recursive mutex, so calling them
// with the lock held would deadlock.
std::string ContentInfo::description() const {
  std::lock_guard lock(mutex_);
  return "Info: id: " + id_.value_or("not-set") + " Title: " + title_.value_or("not-set!");
}

}  // namespace lumidor
