#include "middleware/records/KLSeriesRecordings.h"

#include "channeldata/KLRecordingManager.h"
#include "middleware/records/KLRecording.h"

namespace lumidor {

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
  auto recording = KLRecordingManager::getRecordingById(ids.front().stringValue(), nullptr);
  if (!recording) return std::nullopt;
  std::lock_guard lock(mutex_);
  seriesTitleCache_ = recording->title();
  return seriesTitleCache_;
}

std::vector<std::shared_ptr<KLRecording>> KLSeriesRecordings::episodes() const {
  std::vector<std::shared_ptr<KLRecording>> recordings;
  for (const auto& id : seriesRecordingInfo_->episodeIds()) {
    if (auto recording = KLRecordingManager::getRecordingById(id, nullptr)) recordings.push_back(std::move(recording));
  }
  return recordings;
}

}  // namespace lumidor
