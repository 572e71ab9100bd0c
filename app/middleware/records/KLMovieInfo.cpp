/*
 * Turns one JSON object of a film into a KLMovieInfo through a table with a row per property. A
 * row names the property, its JSON key and its kind, then gives a function that stores the value,
 * one that reads it back and, for some, a conversion that prepares the raw value first.
 * initWithDictionary hands a fresh record and this table to the mapper. The record has no lock, so
 * the store functions may run only before it is shared with other threads.
 */
#include "middleware/records/KLMovieInfo.h"

#include <vector>

#include "middleware/records/KLFilmRecordsSupport.h"
#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLMediaResource.h"

namespace lumidor {

using platform::base::Any;
using MovieInfoField = KLJSONField<KLMovieInfo>;

namespace {

// Nothing reads as false.
Any noValueToFalse(const Any* value) { return value ? *value : Any(false); }

// Single precision, widened back: 7.3 reads as 7.300000190734863.
Any singlePrecision(const Any* value) {
  // The rating is a plain double with no unset state, so nothing becomes 0.0.
  if (!value) return Any(0.0);
  if (!value->isNumber() && !value->isString()) return *value;  // the mapper refuses it
  // Both casts matter: the inner one rounds to float precision, the outer one widens the rounded
  // number for storage. Numeric text takes the same path as a number.
  return Any(static_cast<double>(static_cast<float>(value->doubleValue())));
}

// The "idCategory" of every element, in order; nothing gives an empty list.
Any categoryIds(const Any* value) {
  platform::base::Array ids;
  if (!value) return Any(ids);
  // getArray gives a null pointer for a value that is not a list, which tells a wrong kind apart
  // from an empty list.
  const platform::base::Array* elements = value->getArray();
  if (!elements) return *value;  // not a list: the mapper refuses it
  for (const Any& element : *elements) {
    const Any& id = element["idCategory"];
    // An element without an id is left out, so positions here need not match the JSON list: ids 4,
    // none, 9 give [4, 9]. Repeated ids are kept.
    if (!id.isNull()) ids.push_back(id);
  }
  return Any(std::move(ids));
}

// A null list is no list: the property stays unset.
Any mediaResources(const Any* value) {
  // This must stay an empty Any and not an empty packed list: the store functions below set their
  // has... flags by whether a list arrives.
  if (!value) return Any();
  // The parsed resources are packed into an Any so that they can pass through the mapper; the
  // row's store function unpacks them again.
  return KLFilmRecordsSupport::pack(KLFilmRecordsSupport::mediaResourcesFromJSON(*value));
}

std::optional<std::string> text(const Any& v) { return KLJSONValue::text(v); }
Any textValue(const std::optional<std::string>& t) { return t ? Any(*t) : Any(); }

}  // namespace

// Defined here and only declared in the header, so that the header needs none of the mapper's
// types.
struct KLMovieInfo::Fields {
  std::vector<MovieInfoField> list;
};

// The table is built inside a member function because its lambdas touch private members directly;
// a free function could not do so, and the class has no setters.
const KLMovieInfo::Fields& KLMovieInfo::fields() {
  using R = KLMovieInfo;
  // Built once, on the first call, and only read afterwards. The language makes that first
  // initialisation thread-safe, so several threads may map films at the same time.
  static const Fields table{{
      {"id", "idContents", KLJSONKind::Number, [](R& r, const Any& v) { r.id_ = v; },
       [](const R& r) { return r.id_; }},
      {"title", "title", KLJSONKind::Text, [](R& r, const Any& v) { r.title_ = text(v); },
       [](const R& r) { return textValue(r.title_); }},
      {"movieDescription", "description", KLJSONKind::Text, [](R& r, const Any& v) { r.movieDescription_ = text(v); },
       [](const R& r) { return textValue(r.movieDescription_); }},
      {"coverUrl", "linkCover", KLJSONKind::Text, [](R& r, const Any& v) { r.coverUrl_ = text(v); },
       [](const R& r) { return textValue(r.coverUrl_); }, KLJSONMapper::emptyTextRule},
      {"duration", "duration", KLJSONKind::Integer, [](R& r, const Any& v) { r.duration_ = v.intValue(); },
       [](const R& r) { return Any(r.duration_); }, KLJSONMapper::noValueToZero},
      {"hd", "hd", KLJSONKind::Boolean, [](R& r, const Any& v) { r.hd_ = v.boolValue(); },
       [](const R& r) { return Any(r.hd_); }, noValueToFalse},
      {"userRating", "userRating", KLJSONKind::Real, [](R& r, const Any& v) { r.userRating_ = v.doubleValue(); },
       [](const R& r) { return Any(r.userRating_); }, singlePrecision},
      {"ageRating", "ageRating", KLJSONKind::Integer, [](R& r, const Any& v) { r.ageRating_ = v.intValue(); },
       [](const R& r) { return Any(r.ageRating_); }, KLJSONMapper::noValueToZero},
      {"activated", "activated", KLJSONKind::Integer, [](R& r, const Any& v) { r.activated_ = v.intValue(); },
       [](const R& r) { return Any(r.activated_); }, KLJSONMapper::noValueToZero},
      {"director", "director", KLJSONKind::Text, [](R& r, const Any& v) { r.director_ = text(v); },
       [](const R& r) { return textValue(r.director_); }},
      {"cast", "cast", KLJSONKind::Text, [](R& r, const Any& v) { r.cast_ = text(v); },
       [](const R& r) { return textValue(r.cast_); }},
      {"year", "year", KLJSONKind::Integer, [](R& r, const Any& v) { r.year_ = v.intValue(); },
       [](const R& r) { return Any(r.year_); }, KLJSONMapper::noValueToZero},
      {"country", "country", KLJSONKind::Text, [](R& r, const Any& v) { r.country_ = text(v); },
       [](const R& r) { return textValue(r.country_); }},
      {"genres", "genres", KLJSONKind::Array, [](R& r, const Any& v) { r.genres_ = v; },
       [](const R& r) { return r.genres_; }},
      {"movieMediaResources", "movieMediaResources", KLJSONKind::Array,
       [](R& r, const Any& v) {
         // The vector alone cannot tell "no list" from "empty list", so the flag is stored with
         // it. An empty list gives an empty vector and true; nothing gives an empty vector and
         // false.
         r.movieMediaResources_ = KLFilmRecordsSupport::unpack(v);
         r.hasMovieMediaResources_ = v.getArray() != nullptr;
       },
       [](const R& r) {
         // Reading back mirrors the store: without the flag the result is nothing, not an empty
         // list.
         return r.hasMovieMediaResources_ ? KLFilmRecordsSupport::pack(r.movieMediaResources_) : Any();
       },
       mediaResources},
      {"trailerMediaResources", "trailerMediaResources", KLJSONKind::Array,
       [](R& r, const Any& v) {
         r.trailerMediaResources_ = KLFilmRecordsSupport::unpack(v);
         // Kept apart from the film's own flag, as an answer can hold one list without the other.
         r.hasTrailerMediaResources_ = v.getArray() != nullptr;
       },
       [](const R& r) {
         return r.hasTrailerMediaResources_ ? KLFilmRecordsSupport::pack(r.trailerMediaResources_) : Any();
       },
       mediaResources},
      {"categories", "categories", KLJSONKind::Array,
       [](R& r, const Any& v) {
         const platform::base::Array* ids = v.getArray();
         // Categories need no flag: a missing list and an empty one both end as an empty array.
         r.categories_ = ids ? *ids : platform::base::Array{};
       },
       [](const R& r) { return Any(r.categories_); }, categoryIds},
      {"watchCount", "", KLJSONKind::Integer, [](R& r, const Any& v) { r.watchCount_ = v.intValue(); },
       [](const R& r) { return Any(r.watchCount_); }, KLJSONMapper::noValueToZero},
      {"purchaseCount", "", KLJSONKind::Integer, [](R& r, const Any& v) { r.purchaseCount_ = v.intValue(); },
       [](const R& r) { return Any(r.purchaseCount_); }, KLJSONMapper::noValueToZero},
      {"trailerDuration", "", KLJSONKind::Integer, [](R& r, const Any& v) { r.trailerDuration_ = v.intValue(); },
       [](const R& r) { return Any(r.trailerDuration_); }, KLJSONMapper::noValueToZero},
  }};
  return table;
}

std::shared_ptr<KLMovieInfo> KLMovieInfo::initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error) {
  auto info = std::make_shared<KLMovieInfo>();
  // On failure the partly filled record is dropped here, so a caller gets either a mapped film or
  // nullptr.
  if (!KLJSONMapper::map(dictionary, *info, fields().list, error)) return nullptr;
  return info;
}

}  // namespace lumidor
