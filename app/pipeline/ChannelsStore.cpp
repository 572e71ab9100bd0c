// The newer road's channel list: the channels and categories stores, the
// data provider with its collector and builder, and the channels API.
#include "pipeline/ChannelsStore.h"
#include "pipeline/ProductsApi.h"
#include "pipeline/ChannelsApi.h"
#include "pipeline/ChannelsDataProvider.h"
#include "pipeline/KolvaneSdk.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "middleware/signin/KLDeviceManager.h"
#include "core/Console.h"
#include "pipeline/NetworkRequest.h"
#include "pipeline/RequestOperation.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/records/ManagedObjectContext.h"

namespace lumidor {

using platform::base::Dictionary;
using platform::base::Error;
using Resource = NetworkRequest::Resource;

namespace {

constexpr const char* kURLLocalizedLabelKey = "NSURLLocalizedLabel";

// An operation for a signed GET of the resource; a request that cannot be
// built becomes an operation that fails with that error, so the chain and
// its single report stay as they are.
RequestOperationPtr getOperation(Resource resource, platform::ErrorPtr* buildError) {
  platform::ErrorPtr error;
  auto request = NetworkRequest(std::move(resource)).urlRequest(&error);
  if (!request) {
    *buildError = error ? error : Error::make(NetworkRequest::kErrorDomain, -1, "Could not build the request");
    return nullptr;
  }
  return RequestOperation::initWithRequest(std::move(*request));
}

// The working state of one channel fetch, shared by its three completions.
// Dependencies keep them from overlapping; the lock only makes that plain.
struct ChannelFetch {
  std::mutex mutex;
  std::vector<double> expiries;
  std::optional<ChannelResponseDataList> channels;
  std::optional<std::vector<std::int64_t>> hidden;
  bool reported = false;
  ChannelsStoreProtocol::ChannelsCompletion completion;
  // The channel list is parsed while the changes are fetched; the changes'
  // end waits for the parse here when it comes first.
  bool parsingChannels = false;
  std::function<void()> afterChannelsParsed;

  // Hands the outcome on unless the fetch already reported.
  void report(Result<ResourceResponse<ChannelResponseDataList>> result) {
    ChannelsStoreProtocol::ChannelsCompletion call;
    {
      std::lock_guard lock(mutex);
      if (reported) return;
      reported = true;
      call = std::move(completion);
    }
    if (call) call(std::move(result));
  }
  double shortestExpiry() const {
    return expiries.empty() ? 0 : *std::min_element(expiries.begin(), expiries.end());
  }
};

// The changes' answer joined with the parsed list: the hidden marks and each
// channel's changes set, then the list handed on.
void mergeChannelChanges(ChannelFetch& fetch, const Response& answer,
                         std::optional<std::vector<std::shared_ptr<ChannelChange>>> changes) {
  std::unique_lock lock(fetch.mutex);
  if (!fetch.channels) {
    lock.unlock();
    Dictionary info;
    info.set(kURLLocalizedLabelKey, "No channels present");
    return fetch.report(Result<ResourceResponse<ChannelResponseDataList>>::failure(Error::make("KOL", -1, info)));
  }
  if (auto maxAge = answer.maxAge()) fetch.expiries.push_back(*maxAge);
  const double expiry = fetch.shortestExpiry();
  ChannelResponseDataList channels = std::move(*fetch.channels);
  fetch.channels.reset();
  const auto hidden = fetch.hidden;
  lock.unlock();
  // The hidden ids do not shorten the list; they mark the channels the
  // profile hides under parental control, so what is stored knows them.
  if (hidden) {
    for (const auto& channel : channels) {
      if (channel) channel->isHidden = std::find(hidden->begin(), hidden->end(), channel->id) != hidden->end();
    }
  }
  if (changes) {
    for (const auto& change : *changes) {
      const std::int64_t id = change->channelId.intValue();
      auto it = std::find_if(channels.begin(), channels.end(),
                             [id](const ChannelResponseDataPtr& channel) { return channel && channel->id == id; });
      if (it != channels.end()) (*it)->userChanges = change;
    }
  }
  fetch.report(Result<ResourceResponse<ChannelResponseDataList>>::success({std::move(channels), expiry}));
}

}  // namespace

void ChannelsStore::fetchChannelsWithExpiration(ChannelsCompletion completion) const {
  if (!userData) {
    completion(Result<ResourceResponse<ChannelResponseDataList>>::failure(
        Error::make("kol", -1, "No targetUserId available! Can't make channels/hidden request!")));
    return;
  }
  platform::ErrorPtr buildError;
  auto hiddenOperation = getOperation(Resource::channelsHidden(userData->userId), &buildError);
  auto channelsOperation = getOperation(Resource::channels(), &buildError);
  auto changesOperation = getOperation(Resource::channelsChanges(), &buildError);
  if (!hiddenOperation || !channelsOperation || !changesOperation) {
    completion(Result<ResourceResponse<ChannelResponseDataList>>::failure(buildError));
    return;
  }
  auto fetch = std::make_shared<ChannelFetch>();
  fetch->completion = std::move(completion);

  channelsOperation->addDependency(hiddenOperation);
  changesOperation->addDependency(channelsOperation);

  hiddenOperation->setOnFinished([fetch](Result<Response> result) {
    consolePrint("onFinished channelsHiddenOperation");
    if (result.isFailure()) return fetch->report(Result<ResourceResponse<ChannelResponseDataList>>::failure(result.error()));
    auto ids = IntMapper::mapResponse(result.value().data);
    if (!ids) {
      consolePrint("Failed to parse hidden channels response");
      return;
    }
    std::lock_guard lock(fetch->mutex);
    if (auto maxAge = result.value().maxAge()) fetch->expiries.push_back(*maxAge);
    fetch->hidden = std::move(ids);
  });

  channelsOperation->setOnFinished([fetch](Result<Response> result) {
    consolePrint("onFinished ChannelsOperationFinished");
    if (result.isFailure()) return fetch->report(Result<ResourceResponse<ChannelResponseDataList>>::failure(result.error()));
    {
      std::lock_guard lock(fetch->mutex);
      if (auto maxAge = result.value().maxAge()) fetch->expiries.push_back(*maxAge);
      fetch->parsingChannels = true;
    }
    // The changes request starts as this one ends, so the list is parsed
    // beside it rather than before it.
    platform::dispatch::global()->async([fetch, data = std::move(result.value().data)] {
      auto channels = ChannelResponseData::mapResponse(data);
      std::function<void()> next;
      {
        std::lock_guard lock(fetch->mutex);
        fetch->channels = std::move(channels);
        fetch->parsingChannels = false;
        next = std::move(fetch->afterChannelsParsed);
      }
      if (next) next();
    });
  });

  changesOperation->setOnFinished([fetch](Result<Response> result) {
    if (result.isFailure()) {
      consolePrint("Operation failed - Channel Changes. Error: " + consoleErrorDescription(result.error()));
      return fetch->report(Result<ResourceResponse<ChannelResponseDataList>>::failure(result.error()));
    }
    consolePrint("onFinished channelChangesOperation");
    auto changes = ChannelChange::mapResponse(result.value().data);
    {
      std::lock_guard lock(fetch->mutex);
      if (fetch->parsingChannels) {
        fetch->afterChannelsParsed = [fetch, result = std::move(result), changes = std::move(changes)]() mutable {
          mergeChannelChanges(*fetch, result.value(), std::move(changes));
        };
        return;
      }
    }
    mergeChannelChanges(*fetch, result.value(), std::move(changes));
  });

  networkController->addOperations({channelsOperation, changesOperation, hiddenOperation});
}

void ChannelsStore::changeChannel(const std::string& channelId, const std::string& deviceUid,
                                  const std::optional<std::string>& audioLanguage,
                                  const std::optional<std::string>& subtitleLanguage,
                                  ChangeCompletion completion) const {
  Resource::ChannelChangeParams params{channelId, deviceUid, audioLanguage, subtitleLanguage};
  platform::ErrorPtr error;
  auto request = NetworkRequest(Resource::channelChanges(std::move(params)))
                     .urlRequestWithParameters(NetworkRequest::HeaderFields{{"Content-Type",
                                                                             "application/x-www-form-urlencoded"}},
                                               std::nullopt, NetworkRequest::Method::put, &error);
  if (!request) {
    if (completion) completion(Result<bool>::failure(error));
    return;
  }
  auto operation = RequestOperation::initWithRequest(std::move(*request));
  operation->setOnFinished([completion = std::move(completion)](Result<Response> result) {
    if (!completion) return;
    if (result.isFailure()) return completion(Result<bool>::failure(result.error()));
    completion(Result<bool>::success(true));
  });
  networkController->queue().addOperation(operation);
}

namespace {

// The working state of one categories fetch.
struct CategoriesFetch {
  std::mutex mutex;
  std::optional<ChannelCategories> categories;
  platform::ErrorPtr error;
};

}  // namespace

void ChannelsCategories::fetchCategories(CategoriesCompletion completion) const {
  platform::ErrorPtr buildError;
  auto categoriesOperation = getOperation(Resource::channelsCategories(), &buildError);
  auto userOperation = getOperation(Resource::userChannelsCategories(), &buildError);
  if (!categoriesOperation || !userOperation) {
    platform::dispatch::main()->async([completion = std::move(completion), buildError] {
      if (completion) completion(Result<ChannelCategories>::failure(buildError));
    });
    return;
  }
  userOperation->addDependency(categoriesOperation);
  auto fetch = std::make_shared<CategoriesFetch>();
  auto group = std::make_shared<platform::dispatch::Group>();
  group->enter();
  group->enter();

  categoriesOperation->setOnFinished([fetch, group](Result<Response> result) {
    if (result.isFailure()) {
      consolePrint("Error in ChannelCategories network operation. Error: " + result.error()->localizedDescription());
      std::lock_guard lock(fetch->mutex);
      fetch->error = result.error();
    } else if (auto categories = ChannelCategory::mapResponse(result.value().data)) {
      std::lock_guard lock(fetch->mutex);
      fetch->categories = std::move(categories);
    }
    group->leave();
  });

  userOperation->setOnFinished([fetch, group](Result<Response> result) {
    if (result.isFailure()) {
      consolePrint("Error in UserChannels network operation. Error: " + consoleErrorDescription(result.error()));
      std::lock_guard lock(fetch->mutex);
      fetch->error = result.error();
    } else if (auto mine = ChannelCategory::mapResponse(result.value().data)) {
      std::lock_guard lock(fetch->mutex);
      if (fetch->categories) {
        for (const auto& own : *mine) {
          auto it = std::find_if(fetch->categories->begin(), fetch->categories->end(),
                                 [&](const std::shared_ptr<ChannelCategory>& c) { return c && c->id == own->id; });
          if (it == fetch->categories->end()) continue;
          (*it)->channelIds = own->channelIds;
          (*it)->name = own->name;
        }
      }
    }
    group->leave();
  });

  group->notify(platform::dispatch::main(), [fetch, group, completion = std::move(completion)] {
    if (!completion) return;
    std::unique_lock lock(fetch->mutex);
    auto error = fetch->error;
    auto categories = fetch->categories;
    lock.unlock();
    if (error) return completion(Result<ChannelCategories>::failure(error));
    if (categories) return completion(Result<ChannelCategories>::success(std::move(*categories)));
    completion(Result<ChannelCategories>::failure(Error::make("Kolvane", -1, "Could not get channels categories")));
  });
  networkController->addOperations({categoriesOperation, userOperation});
}


// ==== data provider, collector and builder ====


using platform::base::Any;

namespace {

constexpr const char* kCollectorPath = "Source/KolSDK/Channels/ChannelsDataCollector";

// A decimal number with at least one fractional digit (3600 prints 3600.0).
std::string decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  std::string out = text;
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

double nowSeconds() { return platform::base::Clock::currentDate().timeIntervalSince1970(); }

// One join of the collector: the holders of the three lists and the expiries.
struct Collection {
  std::mutex mutex;
  std::optional<ProductsList> products;
  std::optional<ChannelResponseDataList> channels;
  std::optional<SubscriptionsList> subscriptions;
  std::vector<double> expiries;
};

// Holds what the collector answered until the old list is deleted. The
// answer comes on the main queue (or at once on the calling thread, when a
// store is missing); the delete ends on the calling thread. What waited
// runs where it would have run: an answer from the main queue goes back to
// it, one given at once runs on the calling thread.
class AfterClear {
 public:
  void then(std::function<void()> next) {
    {
      std::lock_guard lock(mutex_);
      if (!cleared_) {
        waiting_ = std::move(next);
        waitingFromMain_ = platform::dispatch::isMainThread();
        return;
      }
    }
    next();
  }
  void done() {
    std::function<void()> next;
    bool fromMain = false;
    {
      std::lock_guard lock(mutex_);
      cleared_ = true;
      next = std::move(waiting_);
      fromMain = waitingFromMain_;
    }
    if (!next) return;
    if (fromMain && !platform::dispatch::isMainThread()) {
      platform::dispatch::main()->async(std::move(next));
    } else {
      next();
    }
  }

 private:
  std::mutex mutex_;
  bool cleared_ = false;
  std::function<void()> waiting_;
  bool waitingFromMain_ = false;
};

// The process's loads, one at a time.
struct LoadGate {
  std::mutex mutex;
  bool loading = false;
  std::deque<std::function<void()>> waiting;
  std::atomic<std::uint64_t> generation{0};
};
LoadGate& gate() {
  static auto* g = new LoadGate();
  return *g;
}

}  // namespace

// ---- collector ----

std::shared_ptr<ChannelsNetworkDataCollector> ChannelsNetworkDataCollector::initWithStores(
    std::shared_ptr<const ChannelsStoreProtocol> channelsStore, std::shared_ptr<const ProductsStoreProtocol> productsStore,
    std::shared_ptr<const SubscriptionsStoreProtocol> subscriptionsStore) {
  return std::make_shared<ChannelsNetworkDataCollector>(std::move(channelsStore), std::move(productsStore),
                                                        std::move(subscriptionsStore));
}

void ChannelsNetworkDataCollector::fetchBuildItems(BuildItemsCompletion completion) const {
  if (!channelsStore || !productsStore || !subscriptionsStore) {
    consolePrint("Missing resources stores!");
    completion(std::nullopt, 0);
    return;
  }
  auto collection = std::make_shared<Collection>();
  auto group = std::make_shared<platform::dispatch::Group>();

  group->enter();
  productsStore->fetchProductsWithExpiration([collection, group](auto result) {
    if (result.isFailure()) {
      consolePrint("Failed to get Live Products. Error:" + consoleErrorDescription(result.error()));
    } else {
      ProductsList live;
      for (const auto& product : result.value().resource) {
        if (product && product->type == ProductType::live) live.push_back(product);
      }
      const double expiry = result.value().maxAge;
      consolePrint(std::string(kCollectorPath) + " - Got Products for Live: " + std::to_string(live.size()) +
                   " with expiration: " + decimal(expiry));
      std::lock_guard lock(collection->mutex);
      collection->products = std::move(live);
      collection->expiries.push_back(expiry);
    }
    group->leave();
  });

  group->enter();
  subscriptionsStore->fetchSubscriptionsWithExpiration([collection, group](auto result) {
    if (result.isFailure()) {
      consolePrint("Failed to fetch Subscriptions. Error:" + consoleErrorDescription(result.error()));
    } else {
      const double expiry = result.value().maxAge;
      consolePrint(std::string(kCollectorPath) + " - Got Subscriptions: " +
                   std::to_string(result.value().resource.size()) + " with expiration: " + decimal(expiry));
      std::lock_guard lock(collection->mutex);
      collection->subscriptions = SubscriptionsList(result.value().resource.begin(), result.value().resource.end());
      collection->expiries.push_back(expiry);
    }
    group->leave();
  });

  group->enter();
  channelsStore->fetchChannelsWithExpiration([collection, group](auto result) {
    if (result.isFailure()) {
      consolePrint("Failed to get channels. Error: " + consoleErrorDescription(result.error()));
    } else {
      const double expiry = result.value().maxAge;
      consolePrint(std::string(kCollectorPath) + " - Got channels: " + std::to_string(result.value().resource.size()) +
                   " with expiration: " + decimal(expiry));
      std::lock_guard lock(collection->mutex);
      collection->channels = std::move(result.value().resource);
      collection->expiries.push_back(expiry);
    }
    group->leave();
  });

  group->notify(platform::dispatch::main(), [collection, completion = std::move(completion)] {
    std::unique_lock lock(collection->mutex);
    if (!collection->products || !collection->channels || !collection->subscriptions) {
      lock.unlock();
      consolePrint("Some response data missing .. could not set BuilderItems");
      completion(std::nullopt, 0);
      return;
    }
    const double expiry = collection->expiries.empty()
                              ? 0
                              : *std::min_element(collection->expiries.begin(), collection->expiries.end());
    ChannelBuildItems items{std::move(*collection->products), std::move(*collection->channels),
                            std::move(*collection->subscriptions)};
    lock.unlock();
    completion(std::move(items), expiry);
  });
}

void ChannelsNetworkDataCollector::changeChannel(const std::string& channelId,
                                                 const std::optional<std::string>& audioLanguage,
                                                 const std::optional<std::string>& subtitleLanguage,
                                                 ChannelsStoreProtocol::ChangeCompletion completion) const {
  const std::string deviceUid = KLDeviceManager::sharedInstance().getDeviceUID();
  if (!channelsStore) return;
  channelsStore->changeChannel(channelId, deviceUid, audioLanguage, subtitleLanguage, std::move(completion));
}

// ---- builder ----

// The products API keeps subscriptions and products by the same rules.
ChannelBuildItems ChannelsBuilder::filterSubscriptions(ChannelBuildItems items) {
  items.subscriptions = ProductsApi::availableSubscriptions(items.subscriptions);
  return items;
}

ChannelBuildItems ChannelsBuilder::filterProducts(ChannelBuildItems items) {
  items.products = ProductsApi::productsInSubscriptions(items.products, items.subscriptions);
  return items;
}

namespace {

// A product's item ids, to look channel ids up in: an open-addressed table
// of the ids as numbers, made again for each product without a node per id.
// A channel's id matches an item's id when its decimal text is that id, so
// only an id written as a number's text is kept ("007" or "+7" names none).
class ItemIds {
 public:
  void assign(const std::vector<ProductItemPtr>& items) {
    std::size_t size = 16;
    while (size < items.size() * 2) size *= 2;
    slots_.assign(size, 0);
    used_.assign(size, 0);
    for (const auto& item : items) {
      if (!item) continue;
      const auto id = numberOf(item->id);
      if (!id) continue;
      std::size_t at = slotOf(*id);
      if (used_[at]) continue;  // already there
      slots_[at] = *id;
      used_[at] = 1;
    }
  }
  bool contains(std::int64_t id) const { return used_[slotOf(id)] != 0; }

 private:
  // The number whose std::to_string is `text`, if there is one.
  static std::optional<std::int64_t> numberOf(std::string_view text) {
    const std::size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() <= digits || text[digits] < '0' || text[digits] > '9') return std::nullopt;
    if (text[digits] == '0' && (text.size() > digits + 1 || digits == 1)) return std::nullopt;  // "0" alone
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
  }
  // The slot holding `id`, or the empty one where it would go.
  std::size_t slotOf(std::int64_t id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (used_[at] && slots_[at] != id) at = (at + 1) & mask;
    return at;
  }
  std::vector<std::int64_t> slots_;
  std::vector<char> used_;
};

// The channels of the list that the products sell: grouped by product in
// product order, each group in list order, each channel once.
std::vector<const ChannelResponseDataPtr*> channelsSold(const ProductsList& products,
                                                        const ChannelResponseDataList& channels) {
  std::vector<const ChannelResponseDataPtr*> sold;
  sold.reserve(channels.size());
  // Whether a channel was picked is kept per channel object (a list may hold
  // one twice), in a sorted array rather than a set: a list is rebuilt on
  // every refresh and a set allocates for each of its thousand channels.
  std::vector<const ChannelResponseData*> objects;
  objects.reserve(channels.size());
  for (const auto& channel : channels) {
    if (channel) objects.push_back(channel.get());
  }
  std::sort(objects.begin(), objects.end());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  std::vector<std::size_t> slot(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (channels[i]) {
      slot[i] = static_cast<std::size_t>(std::lower_bound(objects.begin(), objects.end(), channels[i].get()) -
                                         objects.begin());
    }
  }
  std::vector<char> picked(objects.size(), 0);
  ItemIds itemIds;
  for (const auto& product : products) {
    if (!product->items) continue;
    itemIds.assign(*product->items);
    for (std::size_t i = 0; i < channels.size(); ++i) {
      const auto& channel = channels[i];
      if (!channel || picked[slot[i]]) continue;
      if (!itemIds.contains(channel->id)) continue;
      picked[slot[i]] = 1;
      sold.push_back(&channel);
    }
  }
  return sold;
}

}  // namespace

ChannelBuildItems ChannelsBuilder::filterChannels(ChannelBuildItems items) {
  ChannelResponseDataList result;
  for (const auto* channel : channelsSold(items.products, items.channels)) result.push_back(*channel);
  items.channels = std::move(result);
  return items;
}

ChannelPtr ChannelsBuilder::makeChannel(const ChannelResponseData& response) const {
  if (!context_) return nullptr;
  auto channel = context_->insertNewObject<Channel>(Channel::kEntityName);
  if (!channel) return nullptr;
  channel->updateWithResponseData(response);
  // Kept as a boolean, as the attribute keeps any number; found once.
  static const platform::records::AttributePositions<1> purchased({"isPurchased"});
  channel->setValueAt(purchased.of(*channel)[0], Any(true));
  return channel;
}

std::vector<ChannelPtr> ChannelsBuilder::managedObjects() const {
  Channel::registerEntityClass();
  // The three filters, without copying the channel list between them.
  const auto products =
      ProductsApi::productsInSubscriptions(items.products, ProductsApi::availableSubscriptions(items.subscriptions));
  const auto sold = channelsSold(products, items.channels);
  std::vector<ChannelPtr> channels;
  channels.reserve(sold.size());
  for (const auto* response : sold) {
    if (auto channel = makeChannel(**response)) channels.push_back(std::move(channel));
  }
  return channels;
}

// ---- provider ----

void ChannelsDataProvider::channelsInvalidated() { ++gate().generation; }

void ChannelsDataProvider::loadChannels(Completion completion) {
  {
    std::lock_guard lock(gate().mutex);
    if (gate().loading) {
      // Loaded again once the load under way ended, by then from what it stored.
      gate().waiting.push_back([self = shared_from_this(), completion = std::move(completion)]() mutable {
        self->load(std::move(completion));
      });
      return;
    }
    gate().loading = true;
  }
  load(std::move(completion));
}

void ChannelsDataProvider::finishLoad() {
  std::function<void()> next;
  {
    std::lock_guard lock(gate().mutex);
    if (gate().waiting.empty()) {
      gate().loading = false;
      return;
    }
    next = std::move(gate().waiting.front());
    gate().waiting.pop_front();
  }
  next();
}

void ChannelsDataProvider::load(Completion completion) {
  std::optional<Channels> cached;
  double expiry = 0;
  if (cacheStore) std::tie(cached, expiry) = cacheStore->fetch();
  const bool valid = cacheStore && nowSeconds() < expiry;
  consolePrint("\n\n======[Cached data check]======\n[Cache] data != nil (" +
               std::string(cacheStore ? "true" : "false") + "), data != nil (" + (cached ? "true" : "false") +
               ") isValid: (" + (cacheStore ? (valid ? "true" : "false") : "nil") + ") \n======\n\n");
  if (cached && expiry > nowSeconds()) {
    consolePrint("[ChannelsDataProvider] Returning valid cached Channels: " + std::to_string(cached->size()));
    finishLoad();
    completion(std::move(cached));
    return;
  }
  consolePrint("[ChannelsDataProvider] Fetching channels...");
  const std::uint64_t generation = gate().generation.load();
  auto self = shared_from_this();
  // The old list is deleted while the three lists are on their way; what
  // the collector answers waits for the delete, so nothing is built over
  // the old list and a failed fetch still leaves none.
  auto cleared = std::make_shared<AfterClear>();
  channelsNetworkData->fetchBuildItems([self, generation, cleared, completion = std::move(completion)](
                                           std::optional<ChannelBuildItems> items, double maxAge) mutable {
    cleared->then([self, generation, items = std::move(items), maxAge, completion = std::move(completion)]() mutable {
      self->finishBuild(generation, std::move(items), maxAge, std::move(completion));
    });
  });
  if (cacheStore) cacheStore->clear();
  cleared->done();
}

void ChannelsDataProvider::finishBuild(std::uint64_t generation, std::optional<ChannelBuildItems> items, double maxAge,
                                       Completion completion) {
  if (!items) {
    consolePrint("[ChannelsDataProvider] Failed to get ChannelBuildItems.");
    finishLoad();
    completion(std::nullopt);
    return;
  }
  Channels channels;
  // Without a store the entities are still made, in the app's own record
  // context, and handed on unstored.
  auto context = cacheStore ? cacheStore->moc : KolvaneSdk::channelsContext();
  auto build = [&] {
    channels = ChannelsBuilder(std::move(*items), context).managedObjects();
    const bool current = gate().generation.load() == generation;
    if (maxAge > 0 && current) {
      const double expiresAt = nowSeconds() + maxAge;
      consolePrint("[Cache] Expiration: " + decimal(expiresAt));
      if (cacheStore) {
        cacheStore->setExpiration(expiresAt);
        cacheStore->keep(channels, expiresAt);
      }
    } else {
      // The line says why: no expiry, or a push dropped the stored channels
      // while these were loading (they may predate the change it told of).
      consolePrint(maxAge > 0 ? "[ChannelsDataProvider] Not caching Channels - the stored channels were dropped "
                                "while they loaded."
                              : "[ChannelsDataProvider] Not caching Channels - no Expiration given.");
      // An expiry left from an earlier list must not date this one.
      if (cacheStore) {
        if (auto meta = cacheStore->resourceMeta(cacheStore->entityName)) {
          meta->setValue(Any(0.0), "expiresAt");
        }
      }
    }
  };
  if (context) {
    context->performBlockAndWait(build);
  } else {
    build();
  }
  finishLoad();
  completion(std::move(channels));
}


// ==== channels API ====


std::int8_t maskOf(const std::vector<DeviceProfile>& profiles) {
  std::int8_t mask = 0;
  for (auto profile : profiles) {
    switch (profile) {
      case DeviceProfile::stb: mask |= MediaResourceDeviceProfileStb; break;
      case DeviceProfile::mobileDevice: mask |= MediaResourceDeviceProfileMobileDevice; break;
      case DeviceProfile::tablet: mask |= MediaResourceDeviceProfileTablet; break;
      case DeviceProfile::pcWeb: mask |= MediaResourceDeviceProfilePcWeb; break;
      case DeviceProfile::unknown: mask |= MediaResourceDeviceProfileUnknown; break;
    }
  }
  return mask;
}

std::int8_t maskOf(const std::vector<ProtocolStack>& protocols) {
  std::int8_t mask = 0;
  for (auto protocol : protocols) {
    switch (protocol) {
      case ProtocolStack::hls: mask |= MediaResourceProtocolStackHls; break;
      case ProtocolStack::http: mask |= MediaResourceProtocolStackHttp; break;
      case ProtocolStack::dvbc: mask |= MediaResourceProtocolStackDvbc; break;
      case ProtocolStack::mcast: mask |= MediaResourceProtocolStackMcast; break;
      case ProtocolStack::unknown: mask |= MediaResourceProtocolStackUnknown; break;
      case ProtocolStack::mp4: mask |= MediaResourceProtocolStackMp4; break;
    }
  }
  return mask;
}

void ChannelsApi::handleAllChannelsResult(std::optional<ChannelsDataProvider::Channels> channels,
                                          const ChannelsCompletion& completion) {
  if (channels) return completion(ChannelsResult::success(std::move(*channels)));
  completion(ChannelsResult::failure(platform::base::Error::make("kol", -1, "Failed to fetch all Channels!")));
}

void ChannelsApi::handleCategoriesResult(Result<ChannelCategories> result, CategoriesCompletion completion) {
  platform::dispatch::main()->async([result = std::move(result), completion = std::move(completion)]() mutable {
    if (completion) completion(std::move(result));
  });
}

void ChannelsApi::categories(CategoriesCompletion completion) const {
  channelsCategoriesStore->fetchCategories([completion = std::move(completion)](Result<ChannelCategories> result) {
    handleCategoriesResult(std::move(result), completion);
  });
}

namespace {

// What the grouping depends on: the channel-id lists of the categories that
// have one, in order (a category without a list adds nothing).
using CategoriesKey = std::vector<std::vector<std::int64_t>>;

CategoriesKey keyOf(const ChannelCategories& categories) {
  CategoriesKey key;
  for (const auto& category : categories) {
    if (category && category->channelIds) key.push_back(*category->channelIds);
  }
  return key;
}

// The playable channels of a category set, kept for the list they were
// grouped from: the same entities in the same order (a stored list read
// again) give the same answer, since an entity's streams never change once
// built. A list of other entities (built anew, or dropped and read again)
// drops what was kept.
struct GroupedChannels {
  std::mutex mutex;
  ChannelsDataProvider::Channels from;
  std::map<CategoriesKey, std::shared_ptr<const ChannelsDataProvider::Channels>> byCategories;
};
GroupedChannels& grouped() {
  static auto* g = new GroupedChannels();
  return *g;
}
constexpr std::size_t kGroupingsKept = 16;

std::shared_ptr<const ChannelsDataProvider::Channels> groupedFor(const ChannelsDataProvider::Channels& channels,
                                                                 const CategoriesKey& key) {
  auto& g = grouped();
  std::lock_guard lock(g.mutex);
  if (g.from != channels) return nullptr;
  auto it = g.byCategories.find(key);
  return it == g.byCategories.end() ? nullptr : it->second;
}

void keepGrouped(const ChannelsDataProvider::Channels& channels, const CategoriesKey& key,
                 std::shared_ptr<const ChannelsDataProvider::Channels> result) {
  auto& g = grouped();
  std::lock_guard lock(g.mutex);
  if (g.from != channels) {
    g.from = channels;
    g.byCategories.clear();
  }
  if (g.byCategories.size() >= kGroupingsKept) g.byCategories.clear();
  g.byCategories[key] = std::move(result);
}

// Category after category, the filtered channels it lists, in list order.
ChannelsDataProvider::Channels groupByCategories(const ChannelsDataProvider::Channels& filtered,
                                                 const CategoriesKey& key) {
  // Where each channel id stands in the filtered list (a channel appears
  // there once; equal ids on two entities keep both, in order).
  std::unordered_map<std::int64_t, std::vector<std::size_t>> positions;
  positions.reserve(filtered.size());
  for (std::size_t i = 0; i < filtered.size(); ++i) {
    if (const auto id = filtered[i]->id()) positions[*id].push_back(i);
  }
  ChannelsDataProvider::Channels result;
  std::vector<std::size_t> picked;
  for (const auto& ids : key) {
    picked.clear();
    std::unordered_set<std::int64_t> seen;
    for (const auto id : ids) {
      if (!seen.insert(id).second) continue;
      if (auto it = positions.find(id); it != positions.end()) picked.insert(picked.end(), it->second.begin(), it->second.end());
    }
    std::sort(picked.begin(), picked.end());
    for (const auto i : picked) result.push_back(filtered[i]);
  }
  return result;
}

}  // namespace

void ChannelsApi::channelsForCategories(const ChannelCategories& categories, ChannelsCompletion completion) const {
  auto main = platform::dispatch::main();
  auto key = std::make_shared<const CategoriesKey>(keyOf(categories));
  // The grouping: on the main queue, then the completion once more later
  // there. A result kept for the same list and categories is handed on.
  struct Filtered {
    ChannelsResult result;
    ChannelsDataProvider::Channels from;  // the loaded list, for keeping the grouping
    std::shared_ptr<const ChannelsDataProvider::Channels> kept;
  };
  auto group = [key, completion = std::move(completion), main](Filtered filtered) {
    if (filtered.result.isFailure()) {
      main->async([completion, result = std::move(filtered.result)] { completion(result); });
      return;
    }
    auto result = filtered.kept;
    if (!result) {
      result = std::make_shared<const ChannelsDataProvider::Channels>(groupByCategories(filtered.result.value(), *key));
      keepGrouped(filtered.from, *key, result);
    }
    main->async([completion, result = std::move(result)] { completion(ChannelsResult::success(*result)); });
  };
  dataProvider->loadChannels([group = std::move(group), key, main](std::optional<ChannelsDataProvider::Channels> channels) {
    std::shared_ptr<const ChannelsDataProvider::Channels> kept;
    if (channels) kept = groupedFor(*channels, *key);
    ChannelsDataProvider::Channels from;
    if (channels && !kept) from = *channels;
    handleAllChannelsResult(std::move(channels), [&](ChannelsResult result) {
      if (result.isSuccess() && !kept) {
        result = ChannelsResult::success(Channel::filterByMediaResources(
            result.value(), maskOf({ProtocolStack::hls}), maskOf({DeviceProfile::mobileDevice, DeviceProfile::tablet})));
      }
      main->async([group, filtered = Filtered{std::move(result), std::move(from), std::move(kept)}]() mutable {
        group(std::move(filtered));
      });
    });
  });
}

void ChannelsApi::changeChannelWithIdWithChannelId(const std::string& channelId,
                                                   const std::optional<std::string>& language_audio,
                                                   const std::optional<std::string>& language_subtitles,
                                                   std::function<void(bool, platform::ErrorPtr)> callback) const {
  dataProvider->channelsNetworkData->changeChannel(
      channelId, language_audio, language_subtitles, [callback = std::move(callback)](Result<bool> result) {
        if (!callback) return;
        if (result.isFailure()) return callback(false, result.error());
        callback(true, nullptr);
      });
}

}  // namespace lumidor
