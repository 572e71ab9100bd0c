/*
 * Turns a channel's JSON dictionary into a KLChannelInfo in two stages. The field table, run by
 * the mapper, fills the plain values; then the streams list, which has no row in the table, is
 * mapped to media resources. A failure in either stage yields nullptr, so a returned channel has
 * passed both. The accessors here lock for the id and the age rating, while the table writes
 * members directly before the channel is handed out.
 */
#include "middleware/records/KLChannelInfo.h"

#include "middleware/rest/KLJSONMapper.h"
#include "platform/base/Format.h"
#include "middleware/records/KLMediaResource.h"

namespace lumidor {

using platform::base::Any;

// The key table: property, JSON key, kind, how the value is stored.
struct KLChannelInfoMapping {
  using Field = KLJSONField<KLChannelInfo>;
  using R = KLChannelInfo;

  // Rows write the members without locking, so they may only run on a channel that is not yet
  // shared. The type is converted twice: its rule turns the word into a signed number, and the
  // setter casts that back to unsigned for type_.
  static const std::vector<Field>& fields() {
    // "timeshift" feeds two properties, timeshift_ and isTimeshiftEnabled_, so a change to that
    // key concerns two rows. Some JSON keys differ from the property, such as "icon" for iconUrl
    // and "programRecordable" for isProgramRecordable. activated, deactivated and previewDuration
    // name noValueToZero as their rule, while ageRating, also an integer, has none.
    static const std::vector<Field> table = {
        {"id", "id", KLJSONKind::Number, [](R& r, const Any& v) { r.id_ = v; }, nullptr},
        {"uid", "uid", KLJSONKind::Text, [](R& r, const Any& v) { r.uid_ = KLJSONValue::text(v); }, nullptr},
        {"name", "name", KLJSONKind::Text, [](R& r, const Any& v) { r.name_ = KLJSONValue::text(v); }, nullptr},
        {"shortName", "shortName", KLJSONKind::Text,
         [](R& r, const Any& v) { r.shortName_ = KLJSONValue::text(v); }, nullptr},
        {"number", "number", KLJSONKind::Number, [](R& r, const Any& v) { r.number_ = v; }, nullptr},
        {"activated", "activated", KLJSONKind::Integer, [](R& r, const Any& v) { r.activated_ = v.intValue(); },
         nullptr, KLJSONMapper::noValueToZero},
        {"deactivated", "deactivated", KLJSONKind::Integer,
         [](R& r, const Any& v) { r.deactivated_ = v.intValue(); }, nullptr, KLJSONMapper::noValueToZero},
        {"broadcasting", "broadcasting", KLJSONKind::Boolean,
         [](R& r, const Any& v) { r.broadcasting_ = v.boolValue(); }, nullptr},
        {"pauseAndResume", "pauseAndResume", KLJSONKind::Boolean,
         [](R& r, const Any& v) { r.pauseAndResume_ = v.boolValue(); }, nullptr},
        {"voidEpgPopup", "voidEpgPopup", KLJSONKind::Boolean,
         [](R& r, const Any& v) { r.voidEpgPopup_ = v.boolValue(); }, nullptr},
        {"localRecordable", "localRecordable", KLJSONKind::Boolean,
         [](R& r, const Any& v) { r.localRecordable_ = v.boolValue(); }, nullptr},
        {"previewDuration", "previewDuration", KLJSONKind::Integer,
         [](R& r, const Any& v) { r.previewDuration_ = v.intValue(); }, nullptr, KLJSONMapper::noValueToZero},
        {"type", "type", KLJSONKind::Integer, [](R& r, const Any& v) { r.type_ = static_cast<std::uint64_t>(v.intValue()); },
         nullptr, [](const Any* v) { return Any(static_cast<std::int64_t>(KLChannelInfo::channelTypeFromText(v))); }},
        {"iconUrl", "icon", KLJSONKind::Text, [](R& r, const Any& v) { r.iconUrl_ = KLJSONValue::text(v); }, nullptr,
         KLJSONMapper::emptyTextRule},
        {"hd", "hd", KLJSONKind::Boolean, [](R& r, const Any& v) { r.hd_ = v.boolValue(); }, nullptr},
        {"timeshift", "timeshift", KLJSONKind::Boolean, [](R& r, const Any& v) { r.timeshift_ = v.boolValue(); },
         nullptr},
        {"isTimeshiftEnabled", "timeshift", KLJSONKind::Boolean,
         [](R& r, const Any& v) { r.isTimeshiftEnabled_ = v.boolValue(); }, nullptr},
        {"isInstantRecordable", "instantRecordable", KLJSONKind::Boolean,
         [](R& r, const Any& v) { r.isInstantRecordable_ = v.boolValue(); }, nullptr},
        {"isProgramRecordable", "programRecordable", KLJSONKind::Boolean,
         [](R& r, const Any& v) { r.isProgramRecordable_ = v.boolValue(); }, nullptr},
        {"ageRating", "ageRating", KLJSONKind::Integer, [](R& r, const Any& v) { r.ageRating_ = v.intValue(); },
         nullptr},
        {"poster", "poster", KLJSONKind::Text, [](R& r, const Any& v) { r.poster_ = KLJSONValue::text(v); }, nullptr},
        {"audioLanguage", "audioLanguage", KLJSONKind::Text,
         [](R& r, const Any& v) { r.audioLanguage_ = KLJSONValue::text(v); }, nullptr},
        {"subtitleLanguage", "subtitleLanguage", KLJSONKind::Text,
         [](R& r, const Any& v) { r.subtitleLanguage_ = KLJSONValue::text(v); }, nullptr},
    };
    return table;
  }
};

std::uint64_t KLChannelInfo::channelTypeFromText(const Any* value) {
  const std::string* text = value ? value->getString() : nullptr;
  // No value and a value without text end here; an unlisted word falls through to the same result.
  if (!text) return KLChannelTypeUnknown;
  // The comparison is exact, so "Video" with a capital is unknown.
  if (*text == "video") return KLChannelTypeVideo;
  if (*text == "audio") return KLChannelTypeAudio;
  if (*text == "mosaic") return KLChannelTypeMosaic;
  return KLChannelTypeUnknown;
}

std::shared_ptr<KLChannelInfo> KLChannelInfo::initWithDictionary(const Any& dictionary,
                                                                 platform::base::ErrorPtr* error) {
  auto channel = std::make_shared<KLChannelInfo>();
  // Must come first: the streams step dereferences getDictionary() directly and so relies on the
  // mapper having accepted the value as a dictionary.
  if (!KLJSONMapper::map(dictionary, *channel, KLChannelInfoMapping::fields(), error)) return nullptr;
  // The streams: every element must map, as for any list of records.
  if (const Any* streams = dictionary.getDictionary()->find("streams")) {
    // A list that maps is moved into the channel, and a JSON null leaves the channel without
    // streams. Any other value that gives no list fails the whole channel. With no "streams" key
    // this step is skipped.
    auto resources = KLMediaResource::arrayOfModelsFromArray(*streams, error);
    if (!resources && !streams->isNull()) return nullptr;
    if (resources) channel->mediaResources_ = std::move(*resources);
  }
  return channel;
}

// Locked because setId may replace the value while another thread reads it.
Any KLChannelInfo::id() const {
  std::lock_guard lock(mutex_);
  return id_;
}
void KLChannelInfo::setId(Any id) {
  std::lock_guard lock(mutex_);
  id_ = std::move(id);
}
std::int64_t KLChannelInfo::ageRating() const {
  std::lock_guard lock(mutex_);
  return ageRating_;
}
void KLChannelInfo::setAgeRating(std::int64_t ageRating) {
  std::lock_guard lock(mutex_);
  ageRating_ = ageRating;
}

// Calls id(), which takes the lock, so mutex_ must not be held here. name_ is read directly, which
// requires it to stay unchanged once the channel is shared.
std::string KLChannelInfo::description() const {
  return platform::base::format("[%@] id: %@, name: %@", "KLChannelInfo", id(), name_ ? Any(*name_) : Any());
}

}  // namespace lumidor
