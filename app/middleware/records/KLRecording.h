#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "middleware/records/KLRecordingInfo.h"

namespace lumidor {

// The read-only view of one recording that managers and screens pass
// around. Every read goes through to the wrapped info, which is given when
// the view is made and never replaced.
class KLRecording {
 public:
  using Any = platform::base::Any;
  using Date = platform::base::Date;
  using Text = std::optional<std::string>;

  explicit KLRecording(std::shared_ptr<KLRecordingInfo> recordingInfo);
  static std::shared_ptr<KLRecording> initWithData(std::shared_ptr<KLRecordingInfo> recordingInfo);

  const std::shared_ptr<KLRecordingInfo>& recordingInfo() const { return recordingInfo_; }

  Text id() const { return recordingInfo_->id(); }
  Any channelId() const { return recordingInfo_->channelId(); }
  Any programId() const { return recordingInfo_->programId(); }
  Text title() const { return recordingInfo_->title(); }
  std::uint64_t type() const { return recordingInfo_->type(); }
  std::int64_t parentalRating() const { return recordingInfo_->parentalRating(); }
  std::optional<Date> startDate() const { return recordingInfo_->startDate(); }
  std::optional<Date> endDate() const { return recordingInfo_->endDate(); }
  Text seriesUid() const { return recordingInfo_->seriesUid(); }

  bool isInstantRecordingRunning() const { return recordingInfo_->isInstantRecordingRunning(); }
  // True when the end lies strictly before now (false without an end).
  bool isFullyRecorded() const;
  // "%ih %im %is" of end minus start ("1h 30m 15s"); "" when either date is
  // missing, since there is no length to tell.
  std::string getFormattedDurationString() const;
  // The multi-line text of a log line: title, channel, programme, dates,
  // duration text and the type's text.
  std::string description() const;

 private:
  std::shared_ptr<KLRecordingInfo> recordingInfo_;
};

using KLRecordingPtr = std::shared_ptr<KLRecording>;

}  // namespace lumidor
