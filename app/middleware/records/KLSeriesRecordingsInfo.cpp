/*
 * Maps a series recording from middleware JSON into a record whose fields are read and written
 * under one mutex. The field table fills a temporary SeriesMapping, where the raw episode elements
 * wait until each has become a KLRecordingInfo; only then does the finished list go into the
 * record. The same list may hold id texts later, so episodeIds() and episodeRecords() each pick
 * out the elements of their own kind.
 */
#include "middleware/records/KLSeriesRecordingsInfo.h"

#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLRecordingInfo.h"

namespace lumidor {

using platform::base::Any;

namespace {

// Target of the field table. info is a reference, so the record must outlive the mapping.
struct SeriesMapping {
  KLSeriesRecordingsInfo& info;
  Any episodes;
};

// Built on first use and shared by later calls; C++ makes that initialisation thread-safe.
const std::vector<KLJSONField<SeriesMapping>>& seriesRecordingsInfoFields() {
  using Field = KLJSONField<SeriesMapping>;
  static const std::vector<Field> table = {
      {"seriesUid", "seriesUid", KLJSONKind::Text,
       [](SeriesMapping& m, const Any& v) { m.info.setSeriesUid(KLJSONValue::text(v)); }, nullptr},
      {"channelId", "channelId", KLJSONKind::Number, [](SeriesMapping& m, const Any& v) { m.info.setChannelId(v); },
       nullptr},
      {"windowSize", "windowSize", KLJSONKind::Number, [](SeriesMapping& m, const Any& v) { m.info.setWindowSize(v); },
       nullptr},
      {"episodes", "episodes", KLJSONKind::Array, [](SeriesMapping& m, const Any& v) { m.episodes = v; }, nullptr},
  };
  return table;
}

}  // namespace

std::shared_ptr<KLSeriesRecordingsInfo> KLSeriesRecordingsInfo::initWithDictionary(const Any& dictionary,
                                                                                   platform::base::ErrorPtr* error) {
  auto info = std::make_shared<KLSeriesRecordingsInfo>();
  SeriesMapping mapping{*info, Any()};
  if (!KLJSONMapper::map(dictionary, mapping, seriesRecordingsInfoFields(), error)) return nullptr;
  // When no array was stored, the record keeps its empty list.
  if (const platform::base::Array* elements = mapping.episodes.getArray()) {
    platform::base::Array episodes;
    episodes.reserve(elements->size());
    for (const Any& element : *elements) {
      auto episode = KLRecordingInfo::initWithDictionary(element, error);
      // One episode that cannot be mapped rejects the whole series.
      if (!episode) return nullptr;
      episodes.push_back(Any::object(std::move(episode)));
    }
    info->setEpisodes(std::move(episodes));
  }
  return info;
}

std::vector<std::string> KLSeriesRecordingsInfo::episodeIds() const {
  std::vector<std::string> ids;
  // episodes() returns by value, so the lock is held for that call only and not during the loop.
  for (const Any& episode : episodes()) {
    if (const std::string* id = episode.getString()) ids.push_back(*id);
  }
  return ids;
}

std::vector<std::shared_ptr<KLRecordingInfo>> KLSeriesRecordingsInfo::episodeRecords() const {
  std::vector<std::shared_ptr<KLRecordingInfo>> records;
  for (const Any& episode : episodes()) {
    if (auto record = episode.getObject<KLRecordingInfo>()) records.push_back(std::move(record));
  }
  return records;
}

// Each call is atomic by itself, but reading a value and setting it back takes two separate locks.
// Getters return by value, so no reference to a member escapes the lock.
#define KL_SERIES_INFO_ACCESSORS(Type, getter, setter, member) \
  Type KLSeriesRecordingsInfo::getter() const {                \
    std::lock_guard lock(mutex_);                              \
    return member;                                             \
  }                                                            \
  void KLSeriesRecordingsInfo::setter(Type value) {            \
    std::lock_guard lock(mutex_);                              \
    member = std::move(value);                                 \
  }

KL_SERIES_INFO_ACCESSORS(KLSeriesRecordingsInfo::Text, seriesUid, setSeriesUid, seriesUid_)
KL_SERIES_INFO_ACCESSORS(Any, channelId, setChannelId, channelId_)
KL_SERIES_INFO_ACCESSORS(Any, windowSize, setWindowSize, windowSize_)
KL_SERIES_INFO_ACCESSORS(platform::base::Array, episodes, setEpisodes, episodes_)
KL_SERIES_INFO_ACCESSORS(KLSeriesRecordingsInfo::Text, seriesTitle, setSeriesTitle, seriesTitle_)

#undef KL_SERIES_INFO_ACCESSORS

}  // namespace lumidor
