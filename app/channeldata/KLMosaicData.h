#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumidor {

class KLMosaicDataInfo;

// The mosaic data of a channel: wraps the middleware's mosaic record, which
// may be absent (its matrix and channel ids are then absent too).
class KLMosaicData {
 public:
  explicit KLMosaicData(std::shared_ptr<KLMosaicDataInfo> mosaicDataInfo = nullptr);
  static std::shared_ptr<KLMosaicData> initWithMosaicDataInfo(std::shared_ptr<KLMosaicDataInfo> mosaicDataInfo);

  std::shared_ptr<KLMosaicDataInfo> mosaicDataInfo() const;
  void setMosaicDataInfo(std::shared_ptr<KLMosaicDataInfo> mosaicDataInfo);
  // The record's matrix; nullopt without a record.
  std::optional<std::string> matrix() const;
  // The record's channel ids as decimal texts; empty without a record.
  std::vector<std::string> channelIds() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<KLMosaicDataInfo> mosaicDataInfo_;
};

}  // namespace lumidor
