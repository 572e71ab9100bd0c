// The region's channels merged with the profile's settings, the channel
// categories, favourites and most-watched channels, zapping and the
// current channel.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace platform::foundation {
struct Notification;
}

namespace lumidor {

class KLChannelCategoryInfo;
class KLChannelInfo;
class KLMediaResource;
class KLMosaicDataInfo;
class KLUserChannel;
class KLUserChannelCategory;
class KLUserChannelCategoryInfo;
class KLUserChannelInfo;

// The one place screens get channels and channel categories of the
// request-manager layer. It fetches the region's channel list, the
// profile's channel settings and the mosaics, keeps the channels of the
// subscriptions the profile may watch, merges the three per channel id into
// KLUserChannel records and keeps everything in the memory cache:
//
// | entry           | key                                   | type                | value                           |
// |-----------------|---------------------------------------|---------------------|---------------------------------|
// | channels        | "ALL-<region>"                        | CHANNEL_LIST        | ChannelInfos                    |
// | user channels   | "USER-<region>-<user id>"             | CHANNEL_LIST        | UserChannelInfos                |
// | mosaics         | "MOSAIC-<region>-<user id>"           | CHANNEL_LIST        | MosaicInfos                     |
// | all channels    | "<region>all-channels-<user id>"      | CHANNEL_LIST        | UserChannels, the merge         |
// | categories      | "ALL_CATEGORIES-<region>"             | CHANNEL_LIST        | CategoryInfos (middleware order)|
// | user categories | "USER_CATEGORIES-<region>-<user id>"  | CHANNEL_LIST        | UserCategoryInfos               |
// | most watched    | "<region>-mostWatched-channels-<user>"| TOP_PLAYED_CHANNELS | Uids                            |
//
// The merged list and the most-watched list carry the user id as well as
// the region, so one profile never reads another's channels, parental
// marks or viewing. Values are shared records (Any::object); nothing is
// copied, so category edits and parental marks land in the cached records
// (each record locks its own fields).
//
// A merged list built while a step failed (it gave its empty value with
// error 10000, the parental-hidden list could not be read, or the
// subscription filter could not read its lists) is answered but not
// cached, so a missing parental mark or a missing channel never outlives
// the failure.
//
// The class operations block the calling thread (never the main thread:
// they may ask the middleware several times). Push reactions (event 29)
// run on the push thread; a fetch that was under way when its entries were
// dropped answers its caller but stores nothing.
class KLChannelManager {
 public:
  using Any = platform::base::Any;
  using ErrorPtr = platform::base::ErrorPtr;
  using ChannelInfos = std::map<std::int64_t, std::shared_ptr<KLChannelInfo>>;
  using UserChannelInfos = std::map<std::int64_t, std::shared_ptr<KLUserChannelInfo>>;
  using MosaicInfos = std::map<std::int64_t, std::shared_ptr<KLMosaicDataInfo>>;
  using CategoryInfos = std::vector<std::shared_ptr<KLChannelCategoryInfo>>;
  using UserCategoryInfos = std::map<std::int64_t, std::shared_ptr<KLUserChannelCategoryInfo>>;
  using Uids = std::vector<std::string>;
  using UserChannels = std::map<std::int64_t, std::shared_ptr<KLUserChannel>>;
  using ChannelList = std::vector<std::shared_ptr<KLUserChannel>>;
  using Categories = std::vector<std::shared_ptr<KLUserChannelCategory>>;
  using MediaResources = std::vector<std::shared_ptr<KLMediaResource>>;
  using ChannelsCompletion = std::function<void(std::optional<ChannelList> channels, ErrorPtr error)>;
  using UidsCompletion = std::function<void(std::optional<Uids> uids, ErrorPtr error)>;

  static KLChannelManager& sharedInstance();
  // Tests: no channel or category is current or previous, as at a launch.
  static void resetForTesting();
  // The channels of a list that the subscriber's subscriptions hold, and
  // whether that answer is complete: the store answers it, and installs this
  // when the program starts.
  static std::function<ChannelInfos(const ChannelInfos& channels, bool* complete)>& subscribedChannels();

  // ---- Channels ----

  // Every channel of the profile by id: the fresh merged entry (a copy of
  // the map; the records are shared), else built under the channel-list
  // lock from the three cache-or-fetch steps and the subscription filter.
  // Nothing (logged) when the channels or the user channels cannot be had.
  static std::optional<UserChannels> getAllChannelsWithError(ErrorPtr* error);
  // The channel of that id, or nothing with error 20017 "Channel not found!"
  // (logged; it replaces whatever the fetch passed out).
  static std::shared_ptr<KLUserChannel> getChannelById(const Any& channelId, ErrorPtr* error);
  // The channel of that id from the list already at hand, for readers on the
  // main thread: the kept merged entry, fresh or expired, else the last
  // complete list built for this profile (a channels push drops the kept
  // entry until the next build). Never asks the middleware and never waits
  // for the channel-list lock; nullptr when nothing is held or the id is not
  // in it. The next off-main build replaces what is held.
  static std::shared_ptr<KLUserChannel> heldChannelById(const Any& channelId);
  // The streams of a channel of the region (not filtered by subscriptions);
  // nothing, logged, when there is no such channel.
  static std::optional<MediaResources> getMediaResourcesForChannelId(const Any& channelId);
  // The streams of the mosaic shown by that channel; nothing, logged.
  static std::optional<MediaResources> getMosaicMediaResourcesForChannelId(const Any& channelId);

  // ---- Categories ----

  // One KLUserChannelCategory per category in the middleware's order, with
  // the profile's version of it; nothing (logged) when either list fails.
  static std::optional<Categories> getChannelCategoriesWithError(ErrorPtr* error);
  // The first category of that id. None matches: error 20005 passed out.
  // No id, or no categories: logged only.
  static std::shared_ptr<KLUserChannelCategory> getCategoryById(const Any& categoryId, ErrorPtr* error);
  // The ids of the categories of that type (1 all, 2 favourites, 3
  // standard), in category order; nothing (logged) without categories.
  static std::optional<std::vector<Any>> getCategoriesByType(std::uint64_t type);
  // The leaf categories; empty without categories.
  static Categories getLeafCategoriesList();
  // The categories whose parent is that id (-1: the top-level ones);
  // nothing when there is none (logged, not passed out) or without categories.
  static std::optional<Categories> getChildCategoriesForCategoryId(const Any& categoryId, ErrorPtr* withError);
  // The children of that category, once it is known to exist.
  static std::optional<Categories> getParentCategoriesForCategoryId(const Any& categoryId);
  // The profile's channels listed by the category, in its order (ids
  // outside the merged list skipped); a non-leaf category adds the channels
  // of its sub-categories, recursively, each channel once. A sub-category
  // that leads back to a category being listed is skipped (logged).
  static std::optional<ChannelList> getChannelsForCategory(const Any& categoryId, ErrorPtr* withError);
  // The same list, only channels with mobile HLS streams; nothing whenever
  // an error was passed out, even with a list. With no place for the error
  // given, a local one is used.
  static std::optional<ChannelList> getChannelsForCategoryForMobileInHlsWithError(const Any& categoryId,
                                                                                 ErrorPtr* error);
  // Stores the category's channel order on the middleware; a failure is
  // logged only and the cache is left as it is.
  static void saveUserCategory(const std::shared_ptr<KLUserChannelCategory>& category);

  // ---- Favourites and most watched ----

  // The channels of the first favourites category with mobile HLS streams;
  // empty without one; nothing (logged) when a fetch reported an error.
  static std::optional<ChannelList> getFavoriteChannels();
  // The same on the default global queue; the completion runs once on the
  // main queue: (list, nothing) or (nothing, 20017 "Failed to get channels!").
  static void favouritesChannelsWithCompletionHandler(ChannelsCompletion completion);
  // The uids of the profile's most-watched channels: the fresh entry, else
  // the middleware's list (200 or 304; an empty one replaced by the first
  // `size` channels of the first ALL category, 0 for all), else a stale
  // entry on 408, 500 or 503, else an empty list with error 10000.
  static Uids getCurrentlyMostWatchedChannelsWithSize(std::uint64_t size, ErrorPtr* error);
  // On the default global queue: the most-watched uids of merged channels
  // with mobile HLS streams, in the merged map's order. The completion runs
  // exactly once on the main queue: (uids, nothing), (nothing, error), or
  // (nothing, nothing) when none was selected.
  static void currentlyMostWatchedChannelsWithSize(std::uint64_t size, UidsCompletion completionHandler);

  // ---- Current channel and zapping ----

  std::shared_ptr<KLUserChannel> getCurrentPlayingChannel();
  std::shared_ptr<KLUserChannelCategory> getCurrentSetCategory();
  // The channel after that id in the current category's mobile-HLS list;
  // after the last comes the first; an id not listed gives the first.
  std::shared_ptr<KLUserChannel> getNextChannelWithId(const Any& channelId);
  // The channel before it; before the first comes the last; an id not
  // listed gives nothing (logged).
  std::shared_ptr<KLUserChannel> getPreviousChannelWithId(const Any& channelId);

  Any currentChannelId() const;
  // Replaces the current id without touching the previous one (zapping).
  void setCurrentChannelId(Any channelId);
  Any previousChannelId() const;
  Any currentChannelCategoryId() const;
  void setCurrentChannelCategoryId(Any categoryId);
  void setCurrentCategory(Any categoryId);
  // The full change: the current id becomes the previous one; a category is
  // stored when given, and -1 when none was ever stored.
  void setCurrentChannel(Any channelId, Any andCategory);

  // ---- Push reactions ----

  // Drops the channels, user channels, mosaics and merged entries of the
  // region and profile active now (the most-watched entry stays).
  void invalidateChannelsCache();
  // Drops the categories and user categories entries.
  void invalidateChannelCategoriesCache();
  // ResourceChanged: USER_INFO or CHANNELS drop the channels, CHANNEL_CATEGORIES
  // the categories; everything else is ignored.
  void onEventReceived(const platform::foundation::Notification& notification);

  // ---- Keys ----

  static std::string cacheKeyAllChannels(const Any& region, const Any& userId);
  static std::string cacheKeyCategories(const Any& region);
  static std::string cacheKeyUserCategories(const Any& region, const Any& userId);
  static std::string cacheKeyMostWatched(const Any& region, const Any& userId);

  // Held for the whole build of the merged list.
  std::recursive_mutex& channelsListLockingObject() { return channelsListLockingObject_; }

 private:
  KLChannelManager();
  void registerForEvents();

  // The cache-or-fetch steps: a fresh entry, else the middleware's answer
  // (stored when its status is accepted), else a stale entry on 408, 500 or
  // 503 (extended by half its life), else the empty value with error 10000.
  // `failed`, when given, is set when the empty value was answered.
  static std::shared_ptr<ChannelInfos> checkCacheAndGetChannels(ErrorPtr* error, bool* failed = nullptr);
  static std::shared_ptr<UserChannelInfos> checkCacheAndGetUserChannels(ErrorPtr* error, bool* failed = nullptr);
  static std::shared_ptr<MosaicInfos> checkCacheAndGetMosaicChannels(ErrorPtr* error, bool* failed = nullptr);
  static std::shared_ptr<CategoryInfos> checkCacheAndGetChannelCategories(ErrorPtr* error);
  static std::shared_ptr<UserCategoryInfos> checkCacheAndGetUserChannelCategories(ErrorPtr* error);

  static std::optional<ChannelList> p_channelsForCategory(const Any& categoryId, ErrorPtr* error,
                                                          std::set<std::int64_t>& listing);
  static Uids p_getChannelsForChannelCategoryType(std::uint64_t type, std::uint64_t withSize);
  static ChannelList p_filterChannelsWithMobileResourcesInHls(const ChannelList& channels);

  std::recursive_mutex channelsListLockingObject_;
  // Bumped by each push reaction: a fetch stores its answer only when no
  // reaction happened since it started.
  std::atomic<std::uint64_t> channelsGeneration_{0};
  std::atomic<std::uint64_t> categoriesGeneration_{0};

  // The last complete merged list and the key (region and profile) it was
  // built for: what `heldChannelById` answers from once the kept entry is gone.
  void holdChannels(std::string key, std::shared_ptr<const UserChannels> channels);
  std::mutex heldMutex_;
  std::string heldKey_;
  std::shared_ptr<const UserChannels> held_;

  mutable std::mutex stateMutex_;
  Any currentChannelId_;
  Any previousChannelId_;
  Any currentChannelCategoryId_;
};

}  // namespace lumidor
