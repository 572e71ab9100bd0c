#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/ChannelsDataProvider.h"
#include "pipeline/ChannelsStore.h"

namespace lumidor {

// Which media resources this device can play, as bit masks in the layout of
// the media-resource option sets.
enum class DeviceProfile { stb, mobileDevice, tablet, pcWeb, unknown };
enum class ProtocolStack { hls, http, dvbc, mcast, unknown, mp4 };
std::int8_t maskOf(const std::vector<DeviceProfile>& profiles);
std::int8_t maskOf(const std::vector<ProtocolStack>& protocols);

// The channel questions of the newer screens: the categories, the playable
// channels of given categories, and a channel's chosen languages. Made by
// the SDK facade, with its own provider and stores, for each caller.
class ChannelsApi {
 public:
  using ChannelsResult = Result<ChannelsDataProvider::Channels>;
  using ChannelsCompletion = std::function<void(ChannelsResult)>;
  using CategoriesCompletion = std::function<void(Result<ChannelCategories>)>;

  ChannelsApi(std::shared_ptr<ChannelsDataProvider> dataProvider,
              std::shared_ptr<const ChannelsCategoriesStoreProtocol> channelsCategoriesStore)
      : dataProvider(std::move(dataProvider)), channelsCategoriesStore(std::move(channelsCategoriesStore)) {}

  const std::shared_ptr<ChannelsDataProvider> dataProvider;
  const std::shared_ptr<const ChannelsCategoriesStoreProtocol> channelsCategoriesStore;

  // The categories merged with the user's own; later, on the main queue.
  void categories(CategoriesCompletion completion) const;
  // The channels of the categories that this device can play (an HLS stream
  // for the phone or the tablet), category after category in channel-list
  // order, a channel once per category that lists it; later, on the main queue.
  void channelsForCategories(const ChannelCategories& categories, ChannelsCompletion completion) const;
  // callback(YES, nullptr) or callback(NO, the error), on the request's thread.
  void changeChannelWithIdWithChannelId(const std::string& channelId, const std::optional<std::string>& language_audio,
                                        const std::optional<std::string>& language_subtitles,
                                        std::function<void(bool, platform::ErrorPtr)> callback) const;

  // A list becomes success, nothing "Failed to fetch all Channels!" ("kol", -1); at once.
  static void handleAllChannelsResult(std::optional<ChannelsDataProvider::Channels> channels,
                                      const ChannelsCompletion& completion);
  // The store's result, unchanged, later on the main queue.
  static void handleCategoriesResult(Result<ChannelCategories> result, CategoriesCompletion completion);
};

}  // namespace lumidor
