#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "middleware/records/KLSeriesRecordingsInfo.h"

namespace lumidor {

class KLRecording;

// The view of one series recording: reads its uid and channel through to
// the series info and resolves its title and episodes into recordings
// through the recording manager.
class KLSeriesRecordings {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;

  explicit KLSeriesRecordings(std::shared_ptr<KLSeriesRecordingsInfo> seriesRecordingInfo);
  static std::shared_ptr<KLSeriesRecordings> initWithData(std::shared_ptr<KLSeriesRecordingsInfo> seriesRecordingInfo);

  const std::shared_ptr<KLSeriesRecordingsInfo>& getSeriesRecordingsInfo() const { return seriesRecordingInfo_; }

  Text seriesUid() const { return seriesRecordingInfo_->seriesUid(); }
  Any channelId() const { return seriesRecordingInfo_->channelId(); }
  // The title once found (cached); else the info's own seriesTitle (not
  // cached); else the title of the recording of the first episode id, which
  // is then cached. Nothing while no recording can be found; the next call
  // tries again. May ask the middleware.
  Text seriesTitle() const;
  // The recordings of the episode ids, in order; ids without a recording
  // are left out. A new list on every call. May ask the middleware.
  std::vector<std::shared_ptr<KLRecording>> episodes() const;

 private:
  std::shared_ptr<KLSeriesRecordingsInfo> seriesRecordingInfo_;
  mutable std::mutex mutex_;
  mutable Text seriesTitleCache_;
};

using KLSeriesRecordingsPtr = std::shared_ptr<KLSeriesRecordings>;

}  // namespace lumidor
