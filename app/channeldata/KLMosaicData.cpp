/*
 * Keeps one shared mosaic record behind a mutex and answers the matrix and channel ids from it.
 * Both readers take the pointer through the locked getter, so a record put in by the setter shows
 * from the next read on.
 */
#include "channeldata/KLMosaicData.h"

#include "middleware/records/KLMosaicDataInfo.h"

namespace lumidor {

KLMosaicData::KLMosaicData(std::shared_ptr<KLMosaicDataInfo> mosaicDataInfo)
    : mosaicDataInfo_(std::move(mosaicDataInfo)) {}

std::shared_ptr<KLMosaicData> KLMosaicData::initWithMosaicDataInfo(std::shared_ptr<KLMosaicDataInfo> mosaicDataInfo) {
  return std::make_shared<KLMosaicData>(std::move(mosaicDataInfo));
}

std::shared_ptr<KLMosaicDataInfo> KLMosaicData::mosaicDataInfo() const {
  std::lock_guard lock(mutex_);
  return mosaicDataInfo_;
}

void KLMosaicData::setMosaicDataInfo(std::shared_ptr<KLMosaicDataInfo> mosaicDataInfo) {
  std::lock_guard lock(mutex_);
  mosaicDataInfo_ = std::move(mosaicDataInfo);
}

std::optional<std::string> KLMosaicData::matrix() const {
  // Works on its own copy of the pointer, so a concurrent set cannot release the record halfway
  // through.
  auto info = mosaicDataInfo();
  return info ? info->matrix() : std::nullopt;
}

std::vector<std::string> KLMosaicData::channelIds() const {
  std::vector<std::string> ids;
  if (auto info = mosaicDataInfo()) {
    for (const auto& id : info->channelIds()) ids.push_back(id.stringValue());
  }
  return ids;
}

}  // namespace lumidor
