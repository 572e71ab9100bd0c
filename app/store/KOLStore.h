// The film store of the older SDK layer.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLChannelInfo;
class KLContentMediaProtocol;
class KLProduct;
class KLRestAPIManager;
class KOLContentInfo;
class KOLContentMedia;

// Answers what the middleware sells and what the signed-in profile may
// watch: content infos and content media behind products, the products of
// the profile's subscriptions, and the purchase status of a content media.
//
// Not a singleton: KOLSdk makes a new store over a new request manager at
// each read of `store`. Stores share only the memory cache (type DEFAULT
// entries, scoped by region where the key says so). Blocking operations
// run their requests on the caller's thread, one after another, and write
// their error only when a place for it is given. A store holds no mutable
// state of its own, so it may be used from several threads.
class KOLStore {
 public:
  using ErrorPtr = platform::base::ErrorPtr;
  using ContentMediaList = std::vector<std::shared_ptr<KOLContentMedia>>;
  using ContentInfoList = std::vector<std::shared_ptr<KOLContentInfo>>;
  using ProductList = std::vector<std::shared_ptr<KLProduct>>;

  static std::shared_ptr<KOLStore> initWithRestApiManager(std::shared_ptr<KLRestAPIManager> restApiManager);
  KOLStore(const KOLStore&) = delete;
  KOLStore& operator=(const KOLStore&) = delete;

  const std::shared_ptr<KLRestAPIManager>& restApiManager() const { return restApiManager_; }

  // ---- Content infos and content media ----

  // The content media of that id (asked for as a one-element purchase item
  // list): the only item of the answer; nullptr without an error when the
  // answer holds none or several. No id: error "No contentMediaId given"
  // (code -1). A failed request without items: its error.
  std::shared_ptr<KOLContentMedia> syncContentMediaForId(const std::optional<std::string>& contentMediaId,
                                                         ErrorPtr* error);
  // The one content info of that id within the profile's subscriptions;
  // nullptr without an error when the answer holds none or several.
  std::shared_ptr<KOLContentInfo> syncContentInfoForId(const std::optional<std::string>& contentInfoId,
                                                       ErrorPtr* error);
  // The content media of a content info, cached under DEFAULT and
  // "content-media-content-info-<id>"; a failed request passes its error,
  // logs, and caches and answers what it gave (possibly nothing).
  std::optional<ContentMediaList> syncFetchContentMediasForContentInfo(const KOLContentInfo& contentInfo,
                                                                       ErrorPtr* error);
  // The same list; nothing, with the error, when the fetch reported one.
  std::optional<ContentMediaList> syncContentMediasForContentInfo(const KOLContentInfo& contentInfo,
                                                                  ErrorPtr* error);

  // ---- Subscriptions and purchase status ----

  // The store products of the subscriptions the profile holds (no
  // availability rule, no merge); nothing when the subscriptions or the
  // products cannot be had (their error in `error`).
  std::optional<ProductList> productsFromCurrentSubscriptionWithError(ErrorPtr* error);
  // The purchase manager's status of the media's contentMediaId: 1 free or
  // 2 bought among the purchased products; else, among the products of the
  // current subscription, 1 free or 3 included; 0 otherwise.
  std::uint64_t syncPurchaseStatusForContentMedia(const KLContentMediaProtocol& contentMedia);

  // ---- Channels ----

  using ChannelInfoMap = std::map<std::int64_t, std::shared_ptr<KLChannelInfo>>;
  // The entries of `channels` whose id, as decimal text, is a purchase item
  // id of a live product the profile may watch: the live products of the
  // subscriptions it holds, then those of public subscriptions. Asks the
  // middleware for every live product (uncached) and for the region's
  // subscriptions. Empty when the live products cannot be had; that error
  // is not reported. `complete`, when given, is set to whether every list
  // the rule reads could be had: a false answer may miss channels, and a
  // caller that keeps the answer should not keep it then.
  ChannelInfoMap channelsInAvailableSubscriptions(const ChannelInfoMap& channels, bool* complete = nullptr);

 private:
  explicit KOLStore(std::shared_ptr<KLRestAPIManager> restApiManager);

  // Content infos by ids, cached under DEFAULT and
  // "contentInfo-contentInfoIds-<region>-<ids joined with ->". No ids:
  // nothing, no error, no request. A failed answer still counts when it
  // carries items.
  std::optional<ContentInfoList> p_fetchContentInfoForContentInfoIds(const std::vector<std::string>& contentInfoIds,
                                                                     const platform::base::Array& subscriptionIds,
                                                                     ErrorPtr* error);
  // Every store product of the region, cached under DEFAULT and
  // "storeProducts-<region>"; a failed request passes its error, logs and
  // caches nothing. No expired list is ever served.
  std::optional<ProductList> p_fetchStoreProductsWithError(ErrorPtr* error);
  // The ids of the subscriptions the profile holds; nothing (and the
  // purchase manager's error) when they cannot be had.
  std::optional<platform::base::Array> p_userSubscriptionIds(ErrorPtr* error);

  const std::shared_ptr<KLRestAPIManager> restApiManager_;
};

using KOLStorePtr = std::shared_ptr<KOLStore>;

}  // namespace lumidor
