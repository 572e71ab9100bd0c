/*
 * Builds recording records from the middleware's JSON and guards their fields. The mapper walks a
 * table whose entries write through the record's own setters, after converters have turned the
 * type word into a number and milliseconds into seconds. Media resources are set aside raw in that
 * pass and made into records afterwards. Each generated accessor locks for its own call only, so
 * two reads in a row may have a write between them.
 */
#include "middleware/records/KLRecordingInfo.h"

#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLMediaResource.h"
#include "platform/base/Clock.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Date;

namespace {

// What the mapper fills: the record itself, and the raw media-resource
// array, which becomes records once the plain fields are in.
struct Mapping {
  // A reference, so the setters act on the very record that initWithDictionary returns; that
  // record must outlive the mapping.
  KLRecordingInfo& info;
  Any mediaResources;
};

// Milliseconds since 1970 to seconds; other kinds pass on so that the
// mapper reports them.
Any millisecondsToSeconds(const Any* value) {
  if (!value) return Any();
  // Dividing by 1000.0 keeps the fraction: 1500 becomes 1.5 seconds.
  if (value->isNumber() || value->isString()) return Any(value->doubleValue() / 1000.0);
  return *value;
}

// Null has to be caught first, so that a missing date stays missing and is not converted as a
// number.
std::optional<Date> dateOf(const Any& seconds) {
  if (seconds.isNull()) return std::nullopt;
  return Date::fromTimeIntervalSince1970(seconds.doubleValue());
}

KLRecordingInfo::Text textOf(const Any& value) { return KLJSONValue::text(value); }

const std::vector<KLJSONField<Mapping>>& recordingInfoFields() {
  using Field = KLJSONField<Mapping>;
  // startDelta and endDelta have no entry here, so mapping leaves them at 0.
  static const std::vector<Field> table = {
      {"id", "idRecording", KLJSONKind::Text, [](Mapping& m, const Any& v) { m.info.setId(textOf(v)); }, nullptr},
      {"channelId", "idChannel", KLJSONKind::Number, [](Mapping& m, const Any& v) { m.info.setChannelId(v); },
       nullptr},
      {"programId", "idProgram", KLJSONKind::Number, [](Mapping& m, const Any& v) { m.info.setProgramId(v); },
       nullptr},
      {"title", "title", KLJSONKind::Text, [](Mapping& m, const Any& v) { m.info.setTitle(textOf(v)); }, nullptr},
      {"type", "recordingType", KLJSONKind::Integer,
       [](Mapping& m, const Any& v) { m.info.setType(static_cast<std::uint64_t>(v.intValue())); }, nullptr,
       [](const Any* value) -> Any {
         // A missing value, or one that holds no string, gives 0 just as an unknown word does, so
         // the converter itself hands on a number in every case.
         const std::string* word = value ? value->getString() : nullptr;
         return Any(static_cast<std::int64_t>(word ? KLRecordingInfo::recordingTypeForWord(*word) : 0));
       }},
      {"parentalRating", "parentalRating", KLJSONKind::Integer,
       [](Mapping& m, const Any& v) { m.info.setParentalRating(v.intValue()); }, nullptr},
      {"mediaResources", "mediaResources", KLJSONKind::Value, [](Mapping& m, const Any& v) { m.mediaResources = v; },
       nullptr},
      {"startDate", "start", KLJSONKind::Real, [](Mapping& m, const Any& v) { m.info.setStartDate(dateOf(v)); },
       nullptr, millisecondsToSeconds},
      {"endDate", "end", KLJSONKind::Real, [](Mapping& m, const Any& v) { m.info.setEndDate(dateOf(v)); }, nullptr,
       millisecondsToSeconds},
      {"seriesUid", "seriesUid", KLJSONKind::Text, [](Mapping& m, const Any& v) { m.info.setSeriesUid(textOf(v)); },
       nullptr},
  };
  return table;
}

}  // namespace

std::shared_ptr<KLRecordingInfo> KLRecordingInfo::initWithDictionary(const Any& dictionary,
                                                                     platform::base::ErrorPtr* error) {
  auto info = std::make_shared<KLRecordingInfo>();
  Mapping mapping{*info, Any()};
  // The setters may already have run for some fields by the time mapping fails; the partly filled
  // record is dropped with the local pointer.
  if (!KLJSONMapper::map(dictionary, mapping, recordingInfoFields(), error)) return nullptr;
  // Without media resources the list stays empty and the recording is still good.
  if (!mapping.mediaResources.isNull()) {
    auto resources = KLMediaResource::arrayOfModelsFromArray(mapping.mediaResources, error);
    // Resources that cannot be made fail the whole recording; the error pointer was passed on to
    // their initialiser.
    if (!resources) return nullptr;
    info->setMediaResources(std::move(*resources));
  }
  return info;
}

// The match is exact, capitals included: "IN" gives 2, while "in" gives 0. Note that "EPG" means a
// time-shift recording here.
std::uint64_t KLRecordingInfo::recordingTypeForWord(const std::string& word) {
  if (word == "PR") return KLRecordingTypeProgram;
  if (word == "IN") return KLRecordingTypeInstant;
  if (word == "EPG") return KLRecordingTypeTimeshift;
  if (word == "SERIES") return KLRecordingTypeSeries;
  return KLRecordingTypeUndefined;
}

std::string KLRecordingInfo::recordingTypeDescription(std::uint64_t type) {
  switch (type) {
    case KLRecordingTypeProgram: return "Program";
    case KLRecordingTypeInstant: return "Instant";
    case KLRecordingTypeTimeshift: return "Timeshift";
    case KLRecordingTypeSeries: return "Series";
    default: return "Undefined";
  }
}

bool KLRecordingInfo::isInstantRecordingRunning() const {
  // One lock covers both fields, so type and end belong to the same moment. The members are read
  // directly because type() and endDate() would lock this non-recursive mutex a second time.
  std::lock_guard lock(mutex_);
  if (type_ != KLRecordingTypeInstant || !endDate_) return false;
  return *endDate_ > platform::base::Clock::currentDate();
}

// Defines a getter and setter pair. The getter returns a copy made under the lock, since a
// reference would be read after the lock is released. A type with a comma outside parentheses
// would split the macro's arguments, so such a type needs an alias.
#define KL_RECORDING_INFO_ACCESSORS(Type, getter, setter, member) \
  Type KLRecordingInfo::getter() const {                          \
    std::lock_guard lock(mutex_);                                 \
    return member;                                                \
  }                                                               \
  void KLRecordingInfo::setter(Type value) {                      \
    std::lock_guard lock(mutex_);                                 \
    member = std::move(value);                                    \
  }

// A new field needs its declarations in the class and a line here; without the line its accessors
// would not link.
KL_RECORDING_INFO_ACCESSORS(KLRecordingInfo::Text, id, setId, id_)
KL_RECORDING_INFO_ACCESSORS(Any, channelId, setChannelId, channelId_)
KL_RECORDING_INFO_ACCESSORS(Any, programId, setProgramId, programId_)
KL_RECORDING_INFO_ACCESSORS(KLRecordingInfo::Text, title, setTitle, title_)
KL_RECORDING_INFO_ACCESSORS(std::uint64_t, type, setType, type_)
KL_RECORDING_INFO_ACCESSORS(std::int64_t, parentalRating, setParentalRating, parentalRating_)
KL_RECORDING_INFO_ACCESSORS(KLRecordingInfo::MediaResources, mediaResources, setMediaResources, mediaResources_)
KL_RECORDING_INFO_ACCESSORS(std::optional<Date>, startDate, setStartDate, startDate_)
KL_RECORDING_INFO_ACCESSORS(std::optional<Date>, endDate, setEndDate, endDate_)
KL_RECORDING_INFO_ACCESSORS(double, startDelta, setStartDelta, startDelta_)
KL_RECORDING_INFO_ACCESSORS(double, endDelta, setEndDelta, endDelta_)
KL_RECORDING_INFO_ACCESSORS(KLRecordingInfo::Text, seriesUid, setSeriesUid, seriesUid_)

#undef KL_RECORDING_INFO_ACCESSORS

}  // namespace lumidor
