// The region's channels merged with the profile's settings, cached; the current channel.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLChannelInfo;
class KLMosaicDataInfo;
class KLUserChannel;
class KLUserChannelInfo;

// The one place screens get channels of the request-manager layer. It
// fetches the region's channel list, the profile's channel settings and the
// mosaics, merges them per channel id into KLUserChannel records and keeps
// everything in the memory cache (type CHANNEL_LIST):
//
// | entry         | key                                  | value                         |
// |---------------|--------------------------------------|-------------------------------|
// | channels      | "ALL-<region>"                       | KLChannelInfoMap              |
// | user channels | "USER-<region>-<user id>"            | KLUserChannelInfoMap          |
// | mosaics       | "MOSAIC-<region>-<user id>"          | KLMosaicDataInfoMap           |
// | all channels  | "<region>all-channels-<user id>"     | KLUserChannelMap, the merge   |
//
// The merged list carries the user id as well as the region, so one
// profile never reads another's channels or parental marks. Values are
// stored as Any::object of the map; the records are shared, not copied.
//
// The class operations block the calling thread (never the main thread:
// they may ask the middleware several times).
class KLChannelManager {
 public:
  using Any = platform::base::Any;
  using ErrorPtr = platform::base::ErrorPtr;
  using UserChannels = std::map<std::int64_t, std::shared_ptr<KLUserChannel>>;

  static KLChannelManager& sharedInstance();

  // Every channel of the profile by id: the fresh merged entry, else built
  // under the channel-list lock from the three cache-or-fetch steps and
  // stored. Nothing (logged) when the channels or the user channels cannot
  // be had; a failed step that still gives its empty value passes out error
  // 10000 and the merge goes on.
  static std::optional<UserChannels> getAllChannelsWithError(ErrorPtr* error);
  // The channel of that id, or nothing with error 20017 "Channel not found!"
  // (logged; it replaces whatever the fetch passed out).
  static std::shared_ptr<KLUserChannel> getChannelById(const Any& channelId, ErrorPtr* error);

  // The channel of the current channel id; nothing when none is set or no
  // channel has it.
  std::shared_ptr<KLUserChannel> getCurrentPlayingChannel();

  // The current and previous channel and the category browsed in.
  Any currentChannelId() const;
  // Replaces the current id without touching the previous one.
  void setCurrentChannelId(Any channelId);
  Any previousChannelId() const;
  Any currentChannelCategoryId() const;
  void setCurrentChannelCategoryId(Any categoryId);
  // The full change: the current id becomes the previous one; a category is
  // stored when given, and -1 when none was ever stored.
  void setCurrentChannel(Any channelId, Any andCategory);

  // The memory-cache key of the merged list.
  static std::string cacheKeyAllChannels(const Any& region, const Any& userId);

  // Held for the whole build of the merged list.
  std::recursive_mutex& channelsListLockingObject() { return channelsListLockingObject_; }

 private:
  KLChannelManager();

  // The cache-or-fetch steps: a fresh entry, else the middleware's answer
  // (stored when its status is accepted), else a stale entry on 408, 500 or
  // 503 (extended by half its life), else the empty value with error 10000.
  static std::shared_ptr<std::map<std::int64_t, std::shared_ptr<KLChannelInfo>>> checkCacheAndGetChannels(
      ErrorPtr* error);
  static std::shared_ptr<std::map<std::int64_t, std::shared_ptr<KLUserChannelInfo>>> checkCacheAndGetUserChannels(
      ErrorPtr* error);
  static std::shared_ptr<std::map<std::int64_t, std::shared_ptr<KLMosaicDataInfo>>> checkCacheAndGetMosaicChannels(
      ErrorPtr* error);

  std::recursive_mutex channelsListLockingObject_;
  mutable std::mutex stateMutex_;
  Any currentChannelId_;
  Any previousChannelId_;
  Any currentChannelCategoryId_;
};

}  // namespace lumidor
