#include "store/KOLStore.h"

#include <algorithm>

#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/KLChannelInfo.h"
#include "middleware/KLContentInfoResponse.h"
#include "middleware/KLContentMediaResponse.h"
#include "middleware/KLProduct.h"
#include "middleware/KLRestAPIManager.h"
#include "middleware/KLUserManager.h"
#include "middleware/KOLContentInfo.h"
#include "middleware/KLStoreProductsResponse.h"
#include "middleware/KLPurchaseItem.h"
#include "middleware/KLSubscription.h"
#include "middleware/KLSubscriptionsResponse.h"
#include "middleware/KOLContentMedia.h"
#include "pipeline/Console.h"
#include "platform/base/Format.h"
#include "store/KLContentMediaProtocol.h"
#include "store/KLPurchaseManager.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;

namespace {

// The fresh entry under the key and type; Null when missing or expired.
Any freshEntry(std::string_view key) {
  bool isExpired = true;
  Any cached = KLCacheManager::sharedInstance().objectForKey(key, KLCacheType::DEFAULT, isExpired);
  if (cached.isNull() || isExpired) return Any();
  return cached;
}

template <class T>
Any packList(const std::vector<std::shared_ptr<T>>& records) {
  platform::base::Array packed;
  packed.reserve(records.size());
  for (const auto& record : records) packed.push_back(Any::object(record));
  return Any(std::move(packed));
}

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> unpackList(const Any& packed) {
  const platform::base::Array* elements = packed.getArray();
  if (!elements) return std::nullopt;
  std::vector<std::shared_ptr<T>> records;
  records.reserve(elements->size());
  for (const Any& element : *elements) {
    if (auto record = element.getObject<T>()) records.push_back(std::move(record));
  }
  return records;
}

std::string joined(const std::vector<std::string>& ids, const char* separator) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? separator : "") + ids[i];
  return out;
}

std::string describe(const ErrorPtr& error) { return error ? error->localizedDescription() : std::string(); }

}  // namespace

KOLStore::KOLStore(std::shared_ptr<KLRestAPIManager> restApiManager) : restApiManager_(std::move(restApiManager)) {}

std::shared_ptr<KOLStore> KOLStore::initWithRestApiManager(std::shared_ptr<KLRestAPIManager> restApiManager) {
  return std::shared_ptr<KOLStore>(new KOLStore(std::move(restApiManager)));
}

// ---- content infos and content media ----

std::shared_ptr<KOLContentMedia> KOLStore::syncContentMediaForId(const std::optional<std::string>& contentMediaId,
                                                                 ErrorPtr* error) {
  if (!contentMediaId) {
    platform::base::setError(error, KLError::errorWithDescription(std::string("No contentMediaId given"), -1));
    return nullptr;
  }
  // A content media id is asked for as a purchase item id.
  auto request = restApiManager_->requestContentMediaForPurchaseItemIds({*contentMediaId});
  const auto items = request ? request->contentMediaItems() : std::nullopt;
  const bool empty = !items || items->empty();
  if (request && request->error() && empty) {
    platform::base::setError(error, request->error());
    return nullptr;
  }
  if (items && items->size() == 1) return items->front();
  return nullptr;
}

std::optional<KOLStore::ContentInfoList> KOLStore::p_fetchContentInfoForContentInfoIds(
    const std::vector<std::string>& contentInfoIds, const platform::base::Array& subscriptionIds, ErrorPtr* error) {
  if (contentInfoIds.empty()) return std::nullopt;
  const std::string key = platform::base::format("%@-%@-%@", "contentInfo-contentInfoIds",
                                                 KLUserManager::sharedInstance().getRegion(),
                                                 joined(contentInfoIds, "-"));
  if (Any cached = freshEntry(key); !cached.isNull()) return unpackList<KOLContentInfo>(cached);

  auto request = restApiManager_->requestContentInfoWithContentInfoIds(contentInfoIds, subscriptionIds);
  const auto items = request ? request->contentInfoItems() : std::nullopt;
  const ErrorPtr requestError = request ? request->error() : nullptr;
  // Items that came with an error are still good items.
  if (!requestError || (items && !items->empty())) {
    KLCacheManager::sharedInstance().setObject(items ? packList(*items) : Any(), key, KLCacheType::DEFAULT);
    return items;
  }
  platform::base::setError(error, requestError);
  return std::nullopt;
}

std::shared_ptr<KOLContentInfo> KOLStore::syncContentInfoForId(const std::optional<std::string>& contentInfoId,
                                                               ErrorPtr* error) {
  std::vector<std::string> ids;
  if (contentInfoId) ids.push_back(*contentInfoId);
  const auto subscriptionIds = p_userSubscriptionIds(error);
  if (!subscriptionIds) return nullptr;
  ErrorPtr fetchError;
  const auto infos = p_fetchContentInfoForContentInfoIds(ids, *subscriptionIds, &fetchError);
  if (!infos) {
    platform::base::setError(error, fetchError);
    return nullptr;
  }
  return infos->size() == 1 ? infos->front() : nullptr;
}

std::optional<KOLStore::ContentMediaList> KOLStore::syncFetchContentMediasForContentInfo(
    const KOLContentInfo& contentInfo, ErrorPtr* error) {
  const std::string contentInfoId = contentInfo.contentInfoId().value_or("");
  const std::string key = platform::base::format("%@-%@", "content-media-content-info", contentInfoId);
  if (Any cached = freshEntry(key); !cached.isNull()) return unpackList<KOLContentMedia>(cached);

  auto request = restApiManager_->requestContentMediaForContentInfoId(contentInfoId);
  if (request && request->error()) {
    platform::base::setError(error, request->error());
    KLLog(3, "Failed to retrieve most watched content info. Error: %@", describe(request->error()));
  }
  const auto items = request ? request->contentMediaItems() : std::nullopt;
  // Stored in every case; an entry without a list reads as a miss.
  KLCacheManager::sharedInstance().setObject(items ? packList(*items) : Any(), key, KLCacheType::DEFAULT);
  return items;
}

std::optional<KOLStore::ContentMediaList> KOLStore::syncContentMediasForContentInfo(const KOLContentInfo& contentInfo,
                                                                                    ErrorPtr* error) {
  ErrorPtr fetchError;
  auto items = syncFetchContentMediasForContentInfo(contentInfo, &fetchError);
  if (fetchError) {
    platform::base::setError(error, fetchError);
    return std::nullopt;
  }
  return items;
}

// ---- subscriptions and purchase status ----

std::optional<platform::base::Array> KOLStore::p_userSubscriptionIds(ErrorPtr* error) {
  const auto subscriptions = KLPurchaseManager::sharedInstance().userSubscriptionsWithError(error);
  if (!subscriptions) return std::nullopt;
  platform::base::Array ids;
  for (const auto& subscription : *subscriptions) {
    if (!subscription) continue;
    if (const auto id = subscription->id()) ids.push_back(Any(*id));
  }
  return ids;
}

std::optional<KOLStore::ProductList> KOLStore::p_fetchStoreProductsWithError(ErrorPtr* error) {
  const std::string key =
      platform::base::format("storeProducts-%@", KLUserManager::sharedInstance().getRegion());
  if (Any cached = freshEntry(key); !cached.isNull()) return unpackList<KLProduct>(cached);

  auto request = restApiManager_->requestStoreProducts();
  if (request && request->error()) {
    platform::base::setError(error, request->error());
    KLLog(3, "Failed to retrieve store products. Error: %@", describe(request->error()));
    return std::nullopt;
  }
  // Without a request (no session) the entry holds nothing and reads as a miss.
  const Any list = request ? packList(request->storeProducts()) : Any();
  KLCacheManager::sharedInstance().setObject(list, key, KLCacheType::DEFAULT);
  if (!request) return std::nullopt;
  return request->storeProducts();
}

std::optional<KOLStore::ProductList> KOLStore::productsFromCurrentSubscriptionWithError(ErrorPtr* error) {
  const auto subscriptionIds = p_userSubscriptionIds(error);
  if (!subscriptionIds) return std::nullopt;
  const auto products = p_fetchStoreProductsWithError(error);
  if (!products) return std::nullopt;
  ProductList mine;
  for (const auto& product : *products) {
    if (!product) continue;
    for (const auto& subscription : product->subscriptions()) {
      if (std::find(subscriptionIds->begin(), subscriptionIds->end(), Any(subscription)) != subscriptionIds->end()) {
        mine.push_back(product);
        break;
      }
    }
  }
  return mine;
}

std::uint64_t KOLStore::syncPurchaseStatusForContentMedia(const KLContentMediaProtocol& contentMedia) {
  const auto id = contentMedia.contentMediaId();
  if (!id) return KLPurchaseManager::PurchaseStatusUnknown;
  return KLPurchaseManager::sharedInstance().purchaseStatusForContentId(*id);
}

// ---- channels ----

KOLStore::ChannelInfoMap KOLStore::channelsInAvailableSubscriptions(const ChannelInfoMap& channels, bool* complete) {
  bool allRead = true;
  auto printProducts = [](const char* heading, const ProductList& products) {
    consolePrint(heading);
    for (const auto& product : products) {
      consolePrint(platform::base::format("%@ (%@)", product->title().value_or(""), product->purchaseGroupId().value_or("")));
    }
  };

  // Every live product: no purchase item type and no order go with the request.
  ProductList live;
  auto request = restApiManager_->requestStoreProductsWithProductType(KLProductTypeLive, 4);
  if (!request || request->error()) {
    if (request) KLLog(3, "Failed to retrieve most watched content info. Error: %@", describe(request->error()));
    allRead = false;
  } else {
    for (const auto& product : request->storeProducts()) {
      if (product && product->type() == KLProductTypeLive) live.push_back(product);
    }
  }

  // Mine: the live products of the subscriptions the profile holds.
  std::vector<std::string> mySubscriptionIds;
  ErrorPtr subscriptionsError;
  if (const auto mine = KLPurchaseManager::sharedInstance().userSubscriptionsWithError(&subscriptionsError)) {
    for (const auto& subscription : *mine) {
      if (subscription && subscription->id()) mySubscriptionIds.push_back(*subscription->id());
    }
  } else {
    consolePrint("Failed to get my subscription. Error: " + describe(subscriptionsError));
    allRead = false;
  }
  ProductList mine, others;
  for (const auto& product : live) {
    const auto held = product->subscriptions();
    const bool isMine = std::any_of(held.begin(), held.end(), [&](const std::string& id) {
      return std::find(mySubscriptionIds.begin(), mySubscriptionIds.end(), id) != mySubscriptionIds.end();
    });
    (isMine ? mine : others).push_back(product);
  }

  // Public: the others whose subscription is a public one of the region.
  std::vector<std::string> publicSubscriptionIds;
  if (!others.empty()) {
    auto subscriptions = restApiManager_->requestSubscriptions();
    if (!subscriptions || subscriptions->error() || !subscriptions->isValidResponse()) {
      consolePrint("Failed to retrieve subscriptions. Error: " +
                   describe(subscriptions ? subscriptions->error() : ErrorPtr()));
      allRead = false;
    } else {
      for (const auto& subscription : subscriptions->subsbscriptions()) {
        if (subscription && !subscription->isPrivate() && subscription->id()) {
          publicSubscriptionIds.push_back(*subscription->id());
        }
      }
    }
  }
  ProductList publicProducts;
  for (const auto& product : others) {
    const auto subscriptionId = product->subscriptionId();
    if (subscriptionId && std::find(publicSubscriptionIds.begin(), publicSubscriptionIds.end(), *subscriptionId) !=
                              publicSubscriptionIds.end()) {
      publicProducts.push_back(product);
    }
  }
  printProducts("===== [Products in my subscription] =====", mine);
  printProducts("===== [Products NOT in my subscription] =====", others);
  printProducts("===== [PUBLIC Products] =====", publicProducts);

  std::vector<std::string> itemIds;
  std::size_t available = 0;
  for (const ProductList* list : {&mine, &publicProducts}) {
    for (const auto& product : *list) {
      ++available;
      for (const auto& item : product->purchaseItems()) {
        if (item && item->id()) itemIds.push_back(*item->id());
      }
    }
  }
  std::sort(itemIds.begin(), itemIds.end());
  consolePrint(platform::base::format("============ All AVAILABLE products #%lu", static_cast<unsigned long>(available)));

  ChannelInfoMap kept;
  for (const auto& [channelId, channel] : channels) {
    if (std::binary_search(itemIds.begin(), itemIds.end(), std::to_string(channelId))) kept.emplace(channelId, channel);
  }
  consolePrint(platform::base::format("==== PUBLIC SUBSCRIPTION CHANNELS %lu", static_cast<unsigned long>(kept.size())));
  if (complete) *complete = allRead;
  return kept;
}

}  // namespace lumidor
