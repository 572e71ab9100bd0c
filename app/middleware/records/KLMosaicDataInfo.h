#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLMediaResource;

// A mosaic channel: the channels its tiles show, their layout and its own
// streams. Keyed in answers by the channel that shows it.
class KLMosaicDataInfo {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;
  using MediaResources = std::vector<std::shared_ptr<KLMediaResource>>;

  KLMosaicDataInfo() = default;
  static std::shared_ptr<KLMosaicDataInfo> initWithDictionary(const Any& dictionary,
                                                              platform::base::ErrorPtr* error);

  Any id() const;
  void setId(Any id);
  Text uid() const;
  void setUid(Text uid);
  // Null when the answer had no "linkedChannelID".
  Any linkedChannelId() const;
  void setLinkedChannelId(Any linkedChannelId);
  platform::base::Array channelIds() const;
  void setChannelIds(platform::base::Array channelIds);
  Text matrix() const;
  void setMatrix(Text matrix);
  MediaResources mediaResources() const;
  void setMediaResources(MediaResources mediaResources);

 private:
  mutable std::mutex mutex_;
  Any id_;
  Text uid_;
  Any linkedChannelId_;
  platform::base::Array channelIds_;
  Text matrix_;
  MediaResources mediaResources_;
};

using KLMosaicDataInfoPtr = std::shared_ptr<KLMosaicDataInfo>;
// Linked channel id → mosaic.
using KLMosaicDataInfoMap = std::map<std::int64_t, KLMosaicDataInfoPtr>;

}  // namespace lumidor
