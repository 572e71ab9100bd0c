#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/KLChannelProtocol.h"
#include "middleware/records/KLParentalLockable.h"
#include "platform/base/Any.h"

namespace lumidor {

class KLChannelInfo;
class KLMediaResource;
class KLMosaicData;
class KLMosaicDataInfo;
class KLUser;
class KLUserChannelInfo;

// One channel as the signed-in profile sees it: the middleware's channel
// record, the profile's settings for it (may be absent) and its mosaic
// data. Every value is computed from the wrapped records on each read;
// where the profile's settings exist they win, even when empty ("user
// first"). The active profile and the mobile-HLS answer are fixed at first
// use. Shared by reference between the channel manager's cache and screens.
class KLUserChannel : public KLChannelProtocol, public KLParentalLockable {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;

  KLUserChannel(std::shared_ptr<KLChannelInfo> channelInfo, std::shared_ptr<KLUserChannelInfo> userChannelInfo,
                std::shared_ptr<KLMosaicDataInfo> mosaicDataInfo);
  static std::shared_ptr<KLUserChannel> initWithChannelInfo(std::shared_ptr<KLChannelInfo> channelInfo,
                                                            std::shared_ptr<KLUserChannelInfo> userChannelInfo,
                                                            std::shared_ptr<KLMosaicDataInfo> mosaicDataInfo);

  const std::shared_ptr<KLChannelInfo>& channelInfo() const { return channelInfo_; }
  const std::shared_ptr<KLUserChannelInfo>& userChannelInfo() const { return userChannelInfo_; }
  const std::shared_ptr<KLMosaicData>& mosaicData() const { return mosaicData_; }

  Any id() const;
  Text uid() const;
  Text name() const;
  Any number() const;
  Text audioLanguage() const;
  Text subtitleLanguage() const;
  // 1 video, 2 audio, 3 mosaic, 0 other.
  std::uint64_t type() const;
  Text iconUrl() const;
  std::int64_t ageRating() const;
  bool isHD() const;
  bool timeshift() const;
  bool isTimeshiftEnabled() const;
  bool isInstantRecordable() const;
  bool isProgramRecordable() const;
  // The profile's flag; false without settings.
  bool parentalHidden() const;
  std::vector<std::shared_ptr<KLMediaResource>> mediaResources() const;

  // Locked for the active profile, or (for a mosaic) when a channel it shows
  // is locked; the mosaic's channels are looked up in the channel manager.
  bool isParentalLocked() const;
  // The purchase status of the channel id is 1 or 2.
  bool isAvailableForWatching() const;
  // A stream both for mobile devices and over HLS; the first answer is kept.
  bool hasMobileResourcesInHls() const;
  // "defaultImageParentalLockProgram" when locked, else nothing.
  Text iconUrlOrParentalLockedImage() const;

  // The profile this record answers for: the current one at first use.
  std::shared_ptr<KLUser> activeUser() const;

  // KLChannelProtocol. The protocol's setter leaves the id as it is.
  Any channelId() const override { return id(); }
  void setChannelId(Any) override {}
  Text channelName() const override { return name(); }
  Text channelIconUrl() const override { return iconUrl(); }
  Any channelNumber() const override { return number(); }
  Text channelAudioLanguage() const override { return audioLanguage(); }
  Text channelSubtitleLanguage() const override { return subtitleLanguage(); }
  bool isMosaic() const override { return type() == 3; }

  // KLParentalLockable.
  bool isParentalLockHidden() const override { return parentalHidden(); }
  std::int64_t parentalLockAgeRating() const override { return ageRating(); }

 private:
  const std::shared_ptr<KLChannelInfo> channelInfo_;
  const std::shared_ptr<KLUserChannelInfo> userChannelInfo_;
  const std::shared_ptr<KLMosaicData> mosaicData_;

  mutable std::mutex mutex_;
  mutable bool activeUserFetched_ = false;
  mutable std::shared_ptr<KLUser> activeUser_;
  mutable std::optional<bool> mobileHls_;
};

using KLUserChannelPtr = std::shared_ptr<KLUserChannel>;
// Channel id → merged channel, the shape of the channel manager's lists.
using KLUserChannelMap = std::map<std::int64_t, KLUserChannelPtr>;

}  // namespace lumidor
