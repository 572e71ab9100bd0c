/*
 * Fills a content info record from a dictionary by way of a static table that ties each property
 * to a JSON key, a kind, a setter and a getter. Six properties share the key "details", and each
 * has a transform that picks its own part of that object. After mapping, most fields are read
 * without a lock because they no longer change. The age rating and the two media lists can still
 * be replaced, so they are reached through locking accessors, by the table as well.
 */
#include "middleware/records/KOLContentInfo.h"

#include <vector>

#include "middleware/rest/KLJSONMapper.h"

namespace lumidor {

using platform::base::Any;
using ContentInfoField = KLJSONField<KOLContentInfo>;

namespace {

std::optional<std::string> text(const Any& v) { return KLJSONValue::text(v); }
// The reverse of text() for the table's getters: an empty optional becomes Null.
Any textValue(const std::optional<std::string>& t) { return t ? Any(*t) : Any(); }

// One member of the "details" object; `absent` when it lacks the member
// (or is not an object).
KLJSONTransform detail(std::string key, Any absent) {
  // Key and default are captured by value, because the transform is stored in the static table and
  // outlives this call.
  return [key = std::move(key), absent = std::move(absent)](const Any* details) -> Any {
    if (!details || !details->isDictionary()) return absent;
    const Any* value = details->getDictionary()->find(key);
    if (!value) return absent;
    // A member that is present is returned as it is, even if it is null; the default stands in
    // only for a missing one.
    return *value;
  };
}

// The details' genres when the list holds at least one element.
Any detailGenres(const Any* details) {
  if (!details) return Any();
  const Any& genres = (*details)["genres"];
  const platform::base::Array* list = genres.getArray();
  // An empty list counts as no genres: [] gives Null, while a list with one element is returned
  // whole. Anything that is not a list gives Null too.
  if (!list || list->empty()) return Any();
  return genres;
}

}  // namespace

// Declared in the header but defined here, which keeps the mapper's types out of the header.
struct KOLContentInfo::Fields {
  std::vector<ContentInfoField> list;
};

// A member function, so that the lambdas inside it may touch the private fields.
const KOLContentInfo::Fields& KOLContentInfo::fields() {
  using R = KOLContentInfo;
  // Makes the setter and getter of a plain text property from a member pointer. The pointer is
  // captured by value, so the lambdas stay valid after the helper is gone.
  auto textField = [](const char* property, const char* key, std::optional<std::string> R::*member) {
    return ContentInfoField{property, key, KLJSONKind::Text, [member](R& r, const Any& v) { r.*member = text(v); },
                 [member](const R& r) { return textValue(r.*member); }};
  };
  // The same for numbers, but the value is stored as Any without conversion, so Null remains
  // distinct from 0.
  auto numberField = [](const char* property, const char* key, Any R::*member) {
    return ContentInfoField{property, key, KLJSONKind::Number, [member](R& r, const Any& v) { r.*member = v; },
                 [member](const R& r) { return r.*member; }};
  };
  // Built once, on first use, and only read afterwards. A new property needs a row here as well as
  // a field; without the row the mapper does not fill it.
  static const Fields table{{
      textField("contentInfoId", "id", &R::contentInfoId_),
      {"contentDescription", "details", KLJSONKind::Text,
       [](R& r, const Any& v) { r.contentDescription_ = text(v); },
       [](const R& r) { return textValue(r.contentDescription_); }, detail("description", Any())},
      {"genres", "details", KLJSONKind::Array, [](R& r, const Any& v) { r.genres_ = v; },
       [](const R& r) { return r.genres_; }, detailGenres},
      {"director", "details", KLJSONKind::Text, [](R& r, const Any& v) { r.director_ = text(v); },
       [](const R& r) { return textValue(r.director_); }, detail("director", Any(std::string()))},
      {"actors", "details", KLJSONKind::Text, [](R& r, const Any& v) { r.actors_ = text(v); },
       [](const R& r) { return textValue(r.actors_); }, detail("actors", Any(std::string()))},
      {"imdbRating", "details", KLJSONKind::Number, [](R& r, const Any& v) { r.imdbRating_ = v; },
       [](const R& r) { return r.imdbRating_; }, detail("imdbRating", Any())},
      {"rottenTomatoes", "details", KLJSONKind::Number, [](R& r, const Any& v) { r.rottenTomatoes_ = v; },
       [](const R& r) { return r.rottenTomatoes_; }, detail("rottenTomatoes", Any())},
      textField("title", "", &R::title_),
      textField("poster", "", &R::poster_),
      {"ageRating", "", KLJSONKind::Number, [](R& r, const Any& v) { r.setAgeRating(v); },
       [](const R& r) { return r.ageRating(); }},
      numberField("rating", "", &R::rating_),
      textField("ageRatingDescription", "", &R::ageRatingDescription_),
      numberField("year", "", &R::year_),
      {"releaseDate", "", KLJSONKind::Value, [](R& r, const Any& v) { r.releaseDate_ = v; },
       [](const R& r) { return r.releaseDate_; }},
      textField("writer", "", &R::writer_),
      textField("producer", "", &R::producer_),
      textField("awards", "", &R::awards_),
      textField("countries", "", &R::countries_),
      numberField("imdbId", "", &R::imdbId_),
      numberField("metaScore", "", &R::metaScore_),
      numberField("imdbVotes", "", &R::imdbVotes_),
      numberField("duration", "", &R::duration_),
      {"movieMediaResources", "", KLJSONKind::Array, [](R& r, const Any& v) { r.setMovieMediaResources(v); },
       [](const R& r) { return r.movieMediaResources(); }},
      {"trailerMediaResources", "", KLJSONKind::Array, [](R& r, const Any& v) { r.setTrailerMediaResources(v); },
       [](const R& r) { return r.trailerMediaResources(); }},
  }};
  return table;
}

std::shared_ptr<KOLContentInfo> KOLContentInfo::initWithDictionary(const Any& dictionary,
                                                                   platform::base::ErrorPtr* error) {
  auto info = std::make_shared<KOLContentInfo>();
  // If mapping fails the partly filled record is discarded and never reaches the caller.
  if (!KLJSONMapper::map(dictionary, *info, fields().list, error)) return nullptr;
  return info;
}

// Returns by value, unlike the getters of the fixed fields: a reference would be read after the
// lock is released, while another thread may be setting the rating.
Any KOLContentInfo::ageRating() const {
  std::lock_guard lock(mutex_);
  return ageRating_;
}
void KOLContentInfo::setAgeRating(Any ageRating) {
  std::lock_guard lock(mutex_);
  ageRating_ = std::move(ageRating);
}
Any KOLContentInfo::movieMediaResources() const {
  std::lock_guard lock(mutex_);
  return movieMediaResources_;
}
// Replaces the whole value; nothing is merged with the earlier list.
void KOLContentInfo::setMovieMediaResources(Any movieMediaResources) {
  std::lock_guard lock(mutex_);
  movieMediaResources_ = std::move(movieMediaResources);
}
Any KOLContentInfo::trailerMediaResources() const {
  std::lock_guard lock(mutex_);
  return trailerMediaResources_;
}
// Each of the three setters locks on its own, so changing both media lists is two separate steps
// to a reader.
void KOLContentInfo::setTrailerMediaResources(Any trailerMediaResources) {
  std::lock_guard lock(mutex_);
  trailerMediaResources_ = std::move(trailerMediaResources);
}

}  // namespace lumidor
