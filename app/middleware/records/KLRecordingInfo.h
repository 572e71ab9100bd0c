#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLMediaResource;

// A recording's kind. The middleware's words differ by direction: an
// answer's "recordingType" reads "PR" 1, "IN" 2, "EPG" 3, "SERIES" 4 (any
// other word 0), while a programme recording is started with "EPG" and an
// instant one with "IN".
enum KLRecordingType : std::uint64_t {
  KLRecordingTypeUndefined = 0,
  KLRecordingTypeProgram = 1,
  KLRecordingTypeInstant = 2,
  KLRecordingTypeTimeshift = 3,
  KLRecordingTypeSeries = 4,
};

// One network recording exactly as the middleware describes it. Made by the
// mapper from one JSON object and shared by the memory cache, the managers
// and the screens. The recording manager writes startDelta and endDelta of
// the recording it picks as a programme's time-shift recording, so every
// field is read and written under the record's lock.
class KLRecordingInfo {
 public:
  using Any = platform::base::Any;
  using Date = platform::base::Date;
  using Text = std::optional<std::string>;
  using MediaResources = std::vector<std::shared_ptr<KLMediaResource>>;

  KLRecordingInfo() = default;

  // The mapper's initialiser over "idRecording", "idChannel", "idProgram",
  // "title", "recordingType", "parentalRating", "mediaResources", "start",
  // "end" (milliseconds since 1970, UTC) and "seriesUid". nullptr, and the
  // mapper's error, when it cannot be mapped.
  static std::shared_ptr<KLRecordingInfo> initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error);

  // The type of an answer's word; 0 for any other word.
  static std::uint64_t recordingTypeForWord(const std::string& word);
  // "Undefined", "Program", "Instant", "Timeshift" or "Series".
  static std::string recordingTypeDescription(std::uint64_t type);

  Text id() const;
  void setId(Text id);
  Any channelId() const;
  void setChannelId(Any channelId);
  Any programId() const;
  void setProgramId(Any programId);
  Text title() const;
  void setTitle(Text title);
  std::uint64_t type() const;
  void setType(std::uint64_t type);
  std::int64_t parentalRating() const;
  void setParentalRating(std::int64_t parentalRating);
  MediaResources mediaResources() const;
  void setMediaResources(MediaResources mediaResources);
  std::optional<Date> startDate() const;
  void setStartDate(std::optional<Date> startDate);
  std::optional<Date> endDate() const;
  void setEndDate(std::optional<Date> endDate);
  // Seconds; 0 until the recording manager sets them.
  double startDelta() const;
  void setStartDelta(double startDelta);
  double endDelta() const;
  void setEndDelta(double endDelta);
  Text seriesUid() const;
  void setSeriesUid(Text seriesUid);

  // True for an instant recording (type 2) whose end lies strictly after now.
  bool isInstantRecordingRunning() const;

 private:
  mutable std::mutex mutex_;
  Text id_;
  Any channelId_;
  Any programId_;
  Text title_;
  std::uint64_t type_ = KLRecordingTypeUndefined;
  std::int64_t parentalRating_ = 0;
  MediaResources mediaResources_;
  std::optional<Date> startDate_;
  std::optional<Date> endDate_;
  double startDelta_ = 0;
  double endDelta_ = 0;
  Text seriesUid_;
};

using KLRecordingInfoPtr = std::shared_ptr<KLRecordingInfo>;

}  // namespace lumidor
