#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLRecordingInfo;

// One series recording (a series recorded on one channel) as the
// middleware describes it. The mapper makes each element of "episodes"
// into a KLRecordingInfo (held as Any::object); the series request then
// replaces the list with those recordings' ids (texts), in the same order,
// before anyone else sees the record. seriesTitle is never read from JSON:
// a screen that makes a series entry of its own sets it.
class KLSeriesRecordingsInfo {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;

  KLSeriesRecordingsInfo() = default;

  // The mapper's initialiser over "seriesUid", "channelId", "windowSize" and
  // "episodes". nullptr, and the mapper's error, when it (or one of its
  // episodes) cannot be mapped.
  static std::shared_ptr<KLSeriesRecordingsInfo> initWithDictionary(const Any& dictionary,
                                                                    platform::base::ErrorPtr* error);

  Text seriesUid() const;
  void setSeriesUid(Text seriesUid);
  Any channelId() const;
  void setChannelId(Any channelId);
  Any windowSize() const;
  void setWindowSize(Any windowSize);
  // Recording ids (texts) once the series request has processed the record;
  // the mapped KLRecordingInfo objects before that.
  platform::base::Array episodes() const;
  void setEpisodes(platform::base::Array episodes);
  // The text elements of episodes: the recording ids.
  std::vector<std::string> episodeIds() const;
  // The KLRecordingInfo elements of episodes, as mapped.
  std::vector<std::shared_ptr<KLRecordingInfo>> episodeRecords() const;
  Text seriesTitle() const;
  void setSeriesTitle(Text seriesTitle);

 private:
  mutable std::mutex mutex_;
  Text seriesUid_;
  Any channelId_;
  Any windowSize_;
  platform::base::Array episodes_;
  Text seriesTitle_;
};

using KLSeriesRecordingsInfoPtr = std::shared_ptr<KLSeriesRecordingsInfo>;

}  // namespace lumidor
