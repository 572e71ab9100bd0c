/*
 * Builds bookmarks in two ways and gives locked access to their fields. initWithDictionary runs
 * the field table through the mapper, turning the type word into its number on the way;
 * initWithData stores the given values directly. The table has no row for the id, so a mapped
 * bookmark has an empty one until setId is called.
 */
#include "middleware/records/KLBookmark.h"

#include <vector>

#include "middleware/records/KLBookmarkTypesHelper.h"
#include "middleware/rest/KLJSONMapper.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;

namespace {

// The nullptr after each setter stands where a getter could go: these rows only fill a bookmark
// and offer nothing for writing one out.
const std::vector<KLJSONField<KLBookmark>>& bookmarkFields() {
  using Field = KLJSONField<KLBookmark>;
  static const std::vector<Field> table = {
      {"type", "type", KLJSONKind::Integer,
       [](KLBookmark& b, const Any& v) { b.setType(static_cast<std::uint64_t>(v.intValue())); }, nullptr,
       [](const Any* value) -> Any {
         // Without a text to look up, the type is 0, the undefined kind; "MANUAL" gives 2, which
         // the setter then stores.
         const std::string* word = value ? value->getString() : nullptr;
         return Any(word ? KLBookmarkTypesHelper::bookmarkTypeForString(*word) : std::uint64_t{0});
       }},
      {"contentUid", "contentUid", KLJSONKind::Text,
       [](KLBookmark& b, const Any& v) { b.setContentUid(KLJSONValue::text(v)); }, nullptr},
      {"offset", "offset", KLJSONKind::Number, [](KLBookmark& b, const Any& v) { b.setOffset(v); }, nullptr},
      {"subtitleLanguage", "subtitleLanguage", KLJSONKind::Text,
       [](KLBookmark& b, const Any& v) { b.setSubtitleLanguage(KLJSONValue::text(v)); }, nullptr},
      {"audioLanguage", "audioLanguage", KLJSONKind::Text,
       [](KLBookmark& b, const Any& v) { b.setAudioLanguage(KLJSONValue::text(v)); }, nullptr},
  };
  return table;
}

Any textOrNil(const std::optional<std::string>& text) { return text ? Any(*text) : Any(); }

}  // namespace

std::shared_ptr<KLBookmark> KLBookmark::initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error) {
  auto bookmark = std::make_shared<KLBookmark>();
  if (!KLJSONMapper::map(dictionary, *bookmark, bookmarkFields(), error)) return nullptr;
  return bookmark;
}

std::shared_ptr<KLBookmark> KLBookmark::initWithData(Any id, std::uint64_t andBookmarkType, Text andContentUid,
                                                     Any andOffset, Text subtitleLang, Text audioLang) {
  // The members are written without the lock because no other thread can hold this bookmark before
  // it is returned.
  auto bookmark = std::make_shared<KLBookmark>();
  bookmark->id_ = std::move(id);
  bookmark->type_ = andBookmarkType;
  bookmark->contentUid_ = std::move(andContentUid);
  bookmark->offset_ = std::move(andOffset);
  bookmark->subtitleLanguage_ = std::move(subtitleLang);
  bookmark->audioLanguage_ = std::move(audioLang);
  return bookmark;
}

std::string KLBookmark::description() const {
  // Read once, so both Type lines show the same number even if setType runs meanwhile. The other
  // values are locked separately, so the text as a whole is not one snapshot.
  const std::uint64_t kind = type();
  return platform::base::format("\nBookmark\nId: %@\nContent Uid: %@\nType: %lu\nOffset: %@\nType: %lu\n", id(),
                                textOrNil(contentUid()), kind, offset(), kind);
}

// Each accessor locks for a single read or write. Getters return by value, so no reference to a
// member outlives the lock.
#define KL_BOOKMARK_ACCESSORS(Type, getter, setter, member) \
  Type KLBookmark::getter() const {                         \
    std::lock_guard lock(mutex_);                           \
    return member;                                          \
  }                                                         \
  void KLBookmark::setter(Type value) {                     \
    std::lock_guard lock(mutex_);                           \
    member = std::move(value);                              \
  }

KL_BOOKMARK_ACCESSORS(Any, id, setId, id_)
KL_BOOKMARK_ACCESSORS(std::uint64_t, type, setType, type_)
KL_BOOKMARK_ACCESSORS(KLBookmark::Text, contentUid, setContentUid, contentUid_)
KL_BOOKMARK_ACCESSORS(Any, offset, setOffset, offset_)
KL_BOOKMARK_ACCESSORS(KLBookmark::Text, subtitleLanguage, setSubtitleLanguage, subtitleLanguage_)
KL_BOOKMARK_ACCESSORS(KLBookmark::Text, audioLanguage, setAudioLanguage, audioLanguage_)

#undef KL_BOOKMARK_ACCESSORS

}  // namespace lumidor
