#pragma once
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "middleware/rest/CachedDataStore.h"
#include "pipeline/Channel.h"
#include "pipeline/ChannelsStore.h"
#include "pipeline/Product.h"
#include "pipeline/Subscription.h"
#include "pipeline/ProductsStore.h"
#include "pipeline/SubscriptionsStore.h"

namespace lumidor {

using ProductsList = std::vector<std::shared_ptr<Product>>;
using SubscriptionsList = std::vector<std::shared_ptr<Subscription>>;

// The three lists a channel list is built from.
struct ChannelBuildItems {
  ProductsList products;            // the live products, purchased ones marked
  ChannelResponseDataList channels;  // the channel list with the user's changes
  SubscriptionsList subscriptions;   // all subscriptions, merged with the active ones
};

// Fetches the three lists side by side and joins them on the main queue with
// the shortest of the stores' expiries; forwards a channel's languages.
class ChannelsNetworkDataCollector {
 public:
  using BuildItemsCompletion = std::function<void(std::optional<ChannelBuildItems>, double expiry)>;

  static std::shared_ptr<ChannelsNetworkDataCollector> initWithStores(
      std::shared_ptr<const ChannelsStoreProtocol> channelsStore,
      std::shared_ptr<const ProductsStoreProtocol> productsStore,
      std::shared_ptr<const SubscriptionsStoreProtocol> subscriptionsStore);

  const std::shared_ptr<const ChannelsStoreProtocol> channelsStore;
  const std::shared_ptr<const ProductsStoreProtocol> productsStore;
  const std::shared_ptr<const SubscriptionsStoreProtocol> subscriptionsStore;

  // Once: the items and the smallest expiry, on the main queue; nothing and
  // 0 when a list is missing (at once, on the calling thread, when a store
  // is missing).
  void fetchBuildItems(BuildItemsCompletion completion) const;
  // The device's id is added; without a channels store nothing is sent and
  // the completion is not called.
  void changeChannel(const std::string& channelId, const std::optional<std::string>& audioLanguage,
                     const std::optional<std::string>& subtitleLanguage,
                     ChannelsStoreProtocol::ChangeCompletion completion) const;

  ChannelsNetworkDataCollector(std::shared_ptr<const ChannelsStoreProtocol> channelsStore,
                               std::shared_ptr<const ProductsStoreProtocol> productsStore,
                               std::shared_ptr<const SubscriptionsStoreProtocol> subscriptionsStore)
      : channelsStore(std::move(channelsStore)),
        productsStore(std::move(productsStore)),
        subscriptionsStore(std::move(subscriptionsStore)) {}
};

// Keeps the subscriptions that are active or public, the products sold in
// them and the channels those products hold, and makes a purchased Channel
// entity of each channel.
class ChannelsBuilder {
 public:
  ChannelsBuilder(ChannelBuildItems items, std::shared_ptr<platform::records::ManagedObjectContext> context)
      : items(std::move(items)), context_(std::move(context)) {}

  const ChannelBuildItems items;

  // The three filters in turn, then one new entity per channel left, in
  // order, inserted (unsaved) into the context.
  std::vector<ChannelPtr> managedObjects() const;

  static ChannelBuildItems filterSubscriptions(ChannelBuildItems items);
  static ChannelBuildItems filterProducts(ChannelBuildItems items);
  // Grouped by product in product order, each group in channel-list order,
  // each channel once, where the first product holding it puts it.
  static ChannelBuildItems filterChannels(ChannelBuildItems items);
  ChannelPtr makeChannel(const ChannelResponseData& channel) const;

 private:
  std::shared_ptr<platform::records::ManagedObjectContext> context_;
};

// The newer road's channel list: the stored Channel entities while their
// expiry lies ahead, otherwise built anew from the network and stored for
// the shortest max-age of the answers it was built from.
//
// Loads of the whole process run one at a time: a load that finds another
// under way waits for it and then loads (from what it stored, when it did).
// A list is built and its expiry stored in one step under the context's
// lock, so no reader of the context sees half a list; a list fetched while
// the stored channels were dropped (a push) is handed on but not stored.
class ChannelsDataProvider : public std::enable_shared_from_this<ChannelsDataProvider> {
 public:
  using Channels = std::vector<ChannelPtr>;
  using Completion = std::function<void(std::optional<Channels>)>;

  ChannelsDataProvider(std::shared_ptr<CachedDataStore<Channel>> cacheStore,
                       std::shared_ptr<ChannelsNetworkDataCollector> channelsNetworkData)
      : cacheStore(std::move(cacheStore)), channelsNetworkData(std::move(channelsNetworkData)) {}

  const std::shared_ptr<CachedDataStore<Channel>> cacheStore;
  const std::shared_ptr<ChannelsNetworkDataCollector> channelsNetworkData;

  // Once: the stored list at once on the calling thread while fresh, else
  // the built list (possibly empty) or nothing, on the main queue.
  void loadChannels(Completion completion);

  // The stored channels were dropped: a load under way must not store what
  // it fetched before.
  static void channelsInvalidated();

 private:
  void load(Completion completion);
  // Builds, stores and hands on what the collector answered (on the main
  // queue, or on the calling thread when nothing came).
  void finishBuild(std::uint64_t generation, std::optional<ChannelBuildItems> items, double maxAge,
                   Completion completion);
  void finishLoad();
};

}  // namespace lumidor
