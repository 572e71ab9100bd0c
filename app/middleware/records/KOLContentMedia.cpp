/*
 * Turns the JSON of one content variant into a record whose properties are guarded by a lock. A
 * static table ties each property to its JSON key, a setter, a getter and, for the resource lists,
 * a converter; initWithDictionary passes that table to KLJSONMapper along with a new record.
 * Resource lists cross the mapper as a single packed Any: the converters build and pack the
 * records, and the setters unpack them into protocol pointers. The queries at the end work on
 * copies taken through the locked getters.
 */
#include "middleware/records/KOLContentMedia.h"

#include <algorithm>
#include <vector>

#include "middleware/records/KLFilmRecordsSupport.h"
#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLMediaResource.h"

namespace lumidor {

using platform::base::Any;
using ContentMediaField = KLJSONField<KOLContentMedia>;

namespace {

// This and mediaTextValue below are the two directions of a text property. An unset text becomes
// an empty Any rather than an empty string, so "not set" and "set to nothing" stay distinct.
std::optional<std::string> mediaText(const Any& v) { return KLJSONValue::text(v); }
Any mediaTextValue(const std::optional<std::string>& t) { return t ? Any(*t) : Any(); }

// The records behind a protocol list, for the mapper's packed form.
Any packResources(const KLContentMediaProtocol::MediaResources& list) {
  KLFilmRecordsSupport::MediaResources records;
  for (const auto& resource : list) {
    // The packed form holds concrete KLMediaResource records, while the property accepts any
    // implementation of the protocol. A null entry or another implementation fails the cast and is
    // dropped, so a list of three with one such entry packs as two.
    if (auto record = std::dynamic_pointer_cast<KLMediaResource>(resource)) records.push_back(std::move(record));
  }
  return KLFilmRecordsSupport::pack(records);
}
// Inverse of packResources: the concrete records come back as protocol pointers, the type the
// property setters take.
KLContentMediaProtocol::MediaResources unpackResources(const Any& packed) {
  return klListOf<KLMediaResourceProtocol>(KLFilmRecordsSupport::unpack(packed));
}

// Converter for the "mediaResources" row. The result must be packed even when there is no value,
// because the row's setter passes what it gets to unpackResources.
Any readMediaResources(const Any* value) {
  if (!value) return KLFilmRecordsSupport::pack({});
  return KLFilmRecordsSupport::pack(KLFilmRecordsSupport::mediaResourcesFromJSON(*value));
}

// The promo object's own "mediaResources", read the same way.
Any readPromoResources(const Any* promo) {
  if (!promo) return KLFilmRecordsSupport::pack({});
  // The list sits one level down, so the row is keyed on "promo" and the lookup of the inner list
  // happens here.
  return KLFilmRecordsSupport::pack(KLFilmRecordsSupport::mediaResourcesFromJSON((*promo)["mediaResources"]));
}

}  // namespace

// Defined here and only declared in the header, which keeps the mapper's field type out of the
// header.
struct KOLContentMedia::Fields {
  std::vector<ContentMediaField> list;
};

const KOLContentMedia::Fields& KOLContentMedia::fields() {
  using R = KOLContentMedia;
  // Built once, on the first call, and shared by all records; C++ makes that initialisation
  // thread-safe. The lambdas capture nothing and work on the record passed to them. They go
  // through the public setters and getters, so each access takes the record's lock, and code that
  // runs the table must not already hold mutex_.
  static const Fields table{{
      {"contentMediaId", "id", KLJSONKind::Text, [](R& r, const Any& v) { r.setContentMediaId(mediaText(v)); },
       [](const R& r) { return mediaTextValue(r.contentMediaId()); }},
      {"mediaResources", "mediaResources", KLJSONKind::Array,
       [](R& r, const Any& v) { r.setMediaResources(unpackResources(v)); },
       [](const R& r) { return packResources(r.mediaResources()); }, readMediaResources},
      {"promoResources", "promo", KLJSONKind::Array,
       [](R& r, const Any& v) { r.setPromoResources(unpackResources(v)); },
       [](const R& r) { return packResources(r.promoResources()); }, readPromoResources},
      {"audios", "audios", KLJSONKind::Array, [](R& r, const Any& v) { r.setAudios(v); },
       [](const R& r) { return r.audios(); }},
      {"subtitles", "subtitles", KLJSONKind::Array, [](R& r, const Any& v) { r.setSubtitles(v); },
       [](const R& r) { return r.subtitles(); }},
      {"is3D", "threeD", KLJSONKind::Boolean, [](R& r, const Any& v) { r.setIs3D(v.boolValue()); },
       [](const R& r) { return Any(r.is3D()); }},
      {"uid", "", KLJSONKind::Text, [](R& r, const Any& v) { r.setUid(mediaText(v)); },
       [](const R& r) { return mediaTextValue(r.uid()); }},
      {"quality", "", KLJSONKind::Text, [](R& r, const Any& v) { r.setQuality(mediaText(v)); },
       [](const R& r) { return mediaTextValue(r.quality()); }},
      {"contentInfoId", "", KLJSONKind::Text, [](R& r, const Any& v) { r.setContentInfoId(mediaText(v)); },
       [](const R& r) { return mediaTextValue(r.contentInfoId()); }},
      {"isPurchased", "", KLJSONKind::Boolean, [](R& r, const Any& v) { r.setIsPurchased(v.boolValue()); },
       [](const R& r) { return Any(r.isPurchased()); }},
  }};
  return table;
}

std::shared_ptr<KOLContentMedia> KOLContentMedia::initWithDictionary(const Any& dictionary,
                                                                     platform::base::ErrorPtr* error) {
  auto media = std::make_shared<KOLContentMedia>();
  // A record that fails to map is discarded here, so a caller never receives a half-filled one.
  if (!KLJSONMapper::map(dictionary, *media, fields().list, error)) return nullptr;
  return media;
}

// Defines one getter and setter pair. The getter copies the member while the lock is held, and the
// setter takes its value by copy and moves it in. A Type containing a comma outside parentheses
// would be split into two macro arguments, so such types need an alias like those used below.
#define KOL_LOCKED_PROPERTY(Type, getter, setter, member) \
  Type KOLContentMedia::getter() const {                  \
    std::lock_guard lock(mutex_);                         \
    return member;                                        \
  }                                                       \
  void KOLContentMedia::setter(Type value) {              \
    std::lock_guard lock(mutex_);                         \
    member = std::move(value);                            \
  }

// All ten properties share one mutex. A single get or set is atomic, but a get followed by a set
// is not, nor are two properties read one after the other sure to belong together.
KOL_LOCKED_PROPERTY(KOLContentMedia::Text, contentMediaId, setContentMediaId, contentMediaId_)
KOL_LOCKED_PROPERTY(KOLContentMedia::Text, contentInfoId, setContentInfoId, contentInfoId_)
KOL_LOCKED_PROPERTY(KOLContentMedia::Text, uid, setUid, uid_)
KOL_LOCKED_PROPERTY(KOLContentMedia::Text, quality, setQuality, quality_)
KOL_LOCKED_PROPERTY(Any, audios, setAudios, audios_)
KOL_LOCKED_PROPERTY(Any, subtitles, setSubtitles, subtitles_)
KOL_LOCKED_PROPERTY(bool, is3D, setIs3D, is3D_)
KOL_LOCKED_PROPERTY(KOLContentMedia::MediaResources, mediaResources, setMediaResources, mediaResources_)
KOL_LOCKED_PROPERTY(KOLContentMedia::MediaResources, promoResources, setPromoResources, promoResources_)
KOL_LOCKED_PROPERTY(bool, isPurchased, setIsPurchased, isPurchased_)

#undef KOL_LOCKED_PROPERTY

bool KOLContentMedia::hasMobileMediaResource() const {
  // Works on a copy, so the lock is released before isMobileMedia is called on the entries, and
  // the copied shared pointers keep them alive. Null entries are skipped, and an empty list gives
  // false.
  const MediaResources resources = mediaResources();
  return std::any_of(resources.begin(), resources.end(), [](const auto& r) { return r && r->isMobileMedia(); });
}

// One resource must meet both conditions: an HLS stream that is not mobile beside a mobile file
// that is not HLS gives false.
bool KOLContentMedia::hasMobileResourcesInHls() const {
  const MediaResources resources = mediaResources();
  return std::any_of(resources.begin(), resources.end(),
                     [](const auto& r) { return r && r->isHls() && r->isMobileMedia(); });
}

// Judges only the resource passed in; it does not check that the resource belongs to
// promoResources.
bool KOLContentMedia::offersPromoResource(const KLMediaResourceProtocol& resource) const { return resource.isMobileMedia(); }

}  // namespace lumidor
