/*
 * Resolves a series record into recordings on demand. Ids come from the shared info object and go
 * through the installed recordingById look-up; without that look-up, or when it finds nothing, the
 * result is empty rather than an error. Only a title found through a recording is kept between
 * calls, guarded by mutex_.
 */
#include "middleware/records/KLSeriesRecordings.h"

#include "middleware/records/KLRecordLookups.h"
#include "middleware/records/KLRecording.h"

namespace lumidor {

// A null argument becomes an empty info, so the other methods can dereference seriesRecordingInfo_
// unchecked.
KLSeriesRecordings::KLSeriesRecordings(std::shared_ptr<KLSeriesRecordingsInfo> seriesRecordingInfo)
    : seriesRecordingInfo_(seriesRecordingInfo ? std::move(seriesRecordingInfo)
                                               : std::make_shared<KLSeriesRecordingsInfo>()) {}

std::shared_ptr<KLSeriesRecordings> KLSeriesRecordings::initWithData(
    std::shared_ptr<KLSeriesRecordingsInfo> seriesRecordingInfo) {
  return std::make_shared<KLSeriesRecordings>(std::move(seriesRecordingInfo));
}

KLSeriesRecordings::Text KLSeriesRecordings::seriesTitle() const {
  {
    std::lock_guard lock(mutex_);
    if (seriesTitleCache_) return seriesTitleCache_;
  }
  if (auto own = seriesRecordingInfo_->seriesTitle()) return own;
  const auto ids = seriesRecordingInfo_->episodes();
  if (ids.empty()) return std::nullopt;
  // The look-up may ask the middleware: never under our lock.
  const auto& recordingOf = KLRecordLookups::installed().recordingById;
  auto recording = recordingOf ? recordingOf(ids.front().stringValue()) : nullptr;
  if (!recording) return std::nullopt;
  // The lock was free during the look-up, so two threads may both arrive here; the later one
  // overwrites the cache.
  std::lock_guard lock(mutex_);
  seriesTitleCache_ = recording->title();
  return seriesTitleCache_;
}

std::vector<std::shared_ptr<KLRecording>> KLSeriesRecordings::episodes() const {
  std::vector<std::shared_ptr<KLRecording>> recordings;
  const auto& recordingOf = KLRecordLookups::installed().recordingById;
  if (!recordingOf) return recordings;
  for (const auto& id : seriesRecordingInfo_->episodeIds()) {
    if (auto recording = recordingOf(id)) recordings.push_back(std::move(recording));
  }
  return recordings;
}

}  // namespace lumidor
