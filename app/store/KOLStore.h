// The film store of the older SDK layer.
#pragma once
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
#include "platform/foundation/NumberFormatter.h"
#include "model/KLStoreTypes.h"

namespace lumidor {

class KLChannelInfo;
class KLProductProtocol;
class KOLChannelService;
class KLContentMediaProtocol;
class KLContentInfoProtocol;
class KLMediaResourceProtocol;
class KLProduct;
class KLProgramService;
class KLPurchasedProduct;
class KLRestAPIManager;
class KLStoreCategory;
class KLSubscription;
class KOLContent;
class KOLContentInfo;
class KOLContentMedia;
class KOLStoreProducts;
struct KOLSubscriptionProducts;

// Answers what the middleware sells and what the signed-in profile may
// watch: content infos and content media behind products, the products of
// the profile's subscriptions, and the purchase status of a content media.
//
// Not a singleton: KOLSdk makes a new store over a new request manager at
// each read of `store`. Stores share only the memory cache (type DEFAULT
// entries, scoped by region where the key says so). Blocking operations
// run their requests on the caller's thread, one after another, and write
// their error only when a place for it is given; completion forms run on a
// global queue and answer on the main queue, holding the store until then.
//
// Stores hear no events: the push stream's favourite-products change and
// event 1 are handled once, by the long-lived KOLSdk, so a change is acted
// on once however many stores are alive, and also when none is.
//
// Records are shared by reference with the memory cache and every list
// made from it; the fields the store writes after a record is published
// (contentItems, productVariants, isFavourited) are guarded by the
// record's own lock. The store's own state (recommendations, paging
// cache) has its lock, so a store may be used from several threads.
class KOLStore : public std::enable_shared_from_this<KOLStore> {
 public:
  using ErrorPtr = platform::base::ErrorPtr;
  using ContentMediaList = std::vector<std::shared_ptr<KOLContentMedia>>;
  using ContentInfoList = std::vector<std::shared_ptr<KOLContentInfo>>;
  using ProductList = std::vector<std::shared_ptr<KLProduct>>;
  using SubscriptionList = std::vector<std::shared_ptr<KLSubscription>>;
  using ProductsCompletion = std::function<void(std::optional<ProductList>, ErrorPtr)>;
  using ProductFilter = std::function<std::optional<ProductList>(std::optional<ProductList>)>;
  using CategoryList = std::vector<std::shared_ptr<KLStoreCategory>>;
  using FavouriteCompletion = std::function<void(bool success, ErrorPtr error)>;
  // Lists of the products API (either road's records, through the product interface).
  using AnyProductList = KLList<KLProductProtocol>;
  using AnyProductsCompletion = std::function<void(std::optional<AnyProductList>, ErrorPtr)>;

  static std::shared_ptr<KOLStore> initWithRestApiManager(std::shared_ptr<KLRestAPIManager> restApiManager);
  KOLStore(const KOLStore&) = delete;
  KOLStore& operator=(const KOLStore&) = delete;

  const std::shared_ptr<KLRestAPIManager>& restApiManager() const { return restApiManager_; }
  // The SDK programme service over this store's request manager, made on
  // first read and kept.
  std::shared_ptr<KLProgramService> programs();
  void setPrograms(std::shared_ptr<KLProgramService> programs);
  // The SDK channel service over this store's request manager, made on
  // first read and kept.
  std::shared_ptr<KOLChannelService> channels();
  void setChannels(std::shared_ptr<KOLChannelService> channels);
  // Nothing fills it.
  std::optional<ProductList> categories() const { return std::nullopt; }
  // The products last fetched as recommendations; empty at first.
  AnyProductList productRecommendations() const;
  // Kept for callers: the store's operations neither fill nor read it.
  platform::base::Dictionary categoryProducts() const;
  void setCategoryProducts(platform::base::Dictionary categoryProducts);
  // Made at construction with the decimal style; the store does not use it.
  std::shared_ptr<platform::foundation::NumberFormatter> numberFormatter() const;
  void setNumberFormatter(std::shared_ptr<platform::foundation::NumberFormatter> numberFormatter);

  // ---- Memory cache ----

  // The entry under the key and type only while it has not expired.
  static platform::base::Any cacheItemForCacheKey(const std::string& key, std::string_view typeSelector);
  // Drops the favourites entry of the profile active now (event 1).
  static void p_purgeFavouriteMovies();
  // The region's store products in the app's language
  // ("storeProducts-<region>-<language>"), and dropping them.
  static std::string storeProductsKey();
  static void p_purgeStoreProducts();

  // ---- Categories ----

  // The film store's categories (collected by tag, cached per region and
  // language) followed by the ten system categories; nothing, without an
  // error, when the collection fails.
  std::optional<CategoryList> syncCategoriesWithError(ErrorPtr* error);
  // The same on a global queue; the main queue gets (list, nil) or, for no
  // or an empty list, (nothing, error).
  void categoriesWithCompletionHandler(std::function<void(std::optional<CategoryList>, ErrorPtr)> completion);
  // The raw store categories followed by the system categories, cached.
  std::optional<CategoryList> syncChannelCategoriesWithError(ErrorPtr* error);

  // ---- Product queries ----

  // One page (from 1) of the available on-demand products in a server-side
  // order, counted over what this store gathered from the first server
  // page on; the last fetch's error. On the main queue.
  void productsInOrder(std::uint64_t orderType, std::uint64_t page, std::uint64_t pageSize, ProductsCompletion callback);
  // Every on-demand product in order 1 (3); (list, nil) or, without one,
  // (nothing, error), on the main queue. No availability rule.
  void topRatedProductWithCompletionHandler(ProductsCompletion completion);
  void mostPurchasedProductsWithCompletionHandler(ProductsCompletion completion);
  // The available products of one page of an ordinary category's purchase
  // groups. A category without purchase groups: error 10000.
  std::optional<ProductList> syncContentForCategory(const std::shared_ptr<KLStoreCategory>& category,
                                                    const platform::base::Any& page, const platform::base::Any& pageSize,
                                                    ErrorPtr* error);
  // The products selling one of the media: the purchased ones first, then
  // the available store products of that product type not taken yet;
  // through the HLS filter. No profile: 20011.
  std::optional<ProductList> productsForContentMediaIds(const std::vector<std::string>& contentMediaIds,
                                                        std::int64_t ofType, ErrorPtr* error);
  // The products selling one media, from the first source that has any:
  // purchased, available, all store products; nothing when none does.
  std::optional<ProductList> productsForContentMediaId(const std::string& contentMediaId, ErrorPtr* error);

  // The products of a store category, by the products API: a system
  // category by its id (-1 recommended, -2 favourites, -3 the on-demand
  // purchases usable now, -4 top rated, -5 most watched, -6 most purchased,
  // each of the last three with the profile's private subscriptions and at
  // most a page; -7 to -10 nothing), a category with a category tag or with
  // purchase groups by those groups; else (nothing, "Category %@ is empty."
  // "kol" -1). An unsupported tag gives (nothing, nothing). Immediate
  // answers come on the caller's thread, the products API's on the main
  // queue, -5's on a global queue. May block on the held subscriptions.
  void productsForCategory(const std::shared_ptr<KLStoreCategory>& category, const platform::base::Any& page,
                           const platform::base::Any& pageSize, AnyProductsCompletion completion);
  // The dashboard's most watched films: page 1 of ten of system category
  // -5, favourites marked, through the availability rule and the HLS
  // filter, cut to `size` when at least that many remain, each with its
  // contents; those with contents reach the completion on the main queue,
  // or (nothing, error) when the products or the favourites failed.
  void mostWatchedProductsWithSize(const platform::base::Any& size, AnyProductsCompletion callback);
  // The system recommendations as visible products: the list this store
  // already holds at once on the caller's thread; else fetched on a global
  // queue and kept, answered (list, nil) or (nothing, error) on the main queue.
  void recommendationsWithCompletionHandler(AnyProductsCompletion completion);
  // The visible products with an item of that content media, in order
  // (empty when none; the error is always nil), with the loading indicator
  // shown meanwhile; on the main queue.
  void productsForContentMediaId(const std::string& contentMediaId,
                                 std::function<void(AnyProductList, ErrorPtr)> completion);

  // ---- Favourites ----

  // Every available product selling the content of a live or on-demand
  // favourite of the held subscriptions, merged per content, through the
  // HLS filter; nothing, with the error, when the favourites cannot be had.
  std::optional<ProductList> syncFavouriteProductsWithError(ErrorPtr* error);
  // The same on a global queue, through `filter`; the main queue gets
  // (list, nil) or (nothing, error).
  void favouriteProductsWithFilterFunction(ProductFilter filter, ProductsCompletion completion);
  // Marks the product's purchase group (201 is success); unmarks the
  // product and its variants that are marked (204 each; YES when one
  // removal succeeded). A content goes by the first product of the held
  // subscriptions selling one of its media; without one nothing is sent
  // (mark: NO with 20008). Answered on the main queue.
  void markProductAsFavourite(std::shared_ptr<KLProductProtocol> product, FavouriteCompletion completion);
  void unmarkProductAsFavourite(std::shared_ptr<KLProductProtocol> product, FavouriteCompletion completion);
  void markContentAsFavourite(std::shared_ptr<KOLContent> content, FavouriteCompletion completion);
  void unmarkContentAsFavourite(std::shared_ptr<KOLContent> content, FavouriteCompletion completion);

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
  // The same for a content info of either road (a content's).
  std::optional<ContentMediaList> syncFetchContentMediasForContentInfo(const KLContentInfoProtocol& contentInfo,
                                                                       ErrorPtr* error);
  // The same list; nothing, with the error, when the fetch reported one.
  std::optional<ContentMediaList> syncContentMediasForContentInfo(const KOLContentInfo& contentInfo,
                                                                  ErrorPtr* error);
  // The cached fetch on a global queue; the main queue gets (list, nil) or,
  // without a list, (nothing, error).
  void contentMediasForContentInfo(std::shared_ptr<KOLContentInfo> contentInfo,
                                   std::function<void(std::optional<ContentMediaList>, ErrorPtr)> completion);
  // The promo resources of the info's first content media; none on failure.
  std::vector<std::shared_ptr<KLMediaResourceProtocol>> promoResourcesForContentInfo(const KOLContentInfo& contentInfo);
  // The contents behind the product's purchase items that have a mobile
  // media resource, each with only its own media; nothing when a lookup
  // (media, subscriptions, infos) fails.
  std::optional<std::vector<std::shared_ptr<KOLContent>>> contentItemsInProduct(const KLProduct& product);
  // How many store products sell one of the content's media (each once).
  std::uint64_t numberOfProductsIncluded(const KOLContent& content);
  // The content infos in the most-purchased order, uncached.
  std::optional<ContentInfoList> syncMostPurchasedContentWithError(ErrorPtr* error);
  using ContentsCompletion = std::function<void(std::optional<std::vector<std::shared_ptr<KOLContent>>>, ErrorPtr)>;
  // Contents in the most-watched order (an empty list is a failure) and in
  // the top-rated order (page 1; always a list), answered on the main queue.
  void mostWatchedContentsWithCompletionHandler(ContentsCompletion completion);
  void topRatedContentWithCompletionHandler(ContentsCompletion completion);

  // ---- Subscriptions, entitlement and purchase status ----

  // The store products of the subscriptions the profile holds (no
  // availability rule, no merge); nothing when the subscriptions or the
  // products cannot be had (their error in `error`).
  std::optional<ProductList> productsFromCurrentSubscriptionWithError(ErrorPtr* error);
  // The status the products of the current subscription give a content id
  // (1 free, 3 a priced one holds it, 0 none); nothing, with the error,
  // when they cannot be had. Reads an index, not the list.
  std::optional<std::uint64_t> purchaseStatusInCurrentSubscription(const std::string& contentId, ErrorPtr* error);
  // Whether a product of the same purchase group is among the products of
  // the profile's subscriptions.
  bool isProductInUserSubscription(const KLProductProtocol& product);
  // The public subscriptions whose id is the product's subscriptionId;
  // nothing when the public subscriptions cannot be had.
  std::optional<SubscriptionList> productInSubscriptions(const KLProductProtocol& product);
  // A copy of the first store product selling the channel; nullptr when
  // none does or the store products cannot be had.
  std::shared_ptr<KLProduct> productForChannelId(std::int64_t channelId);
  // Every store product selling the channel, in store order (the shared
  // records); empty when none or when the store products cannot be had.
  ProductList productsForChannelId(std::int64_t channelId);
  // One product per content: each single keeps the other singles of the
  // same content info as its variants (a copy of the list); packages last
  // and never merged. A single without contents merges with nothing.
  // Products of either road (KLProduct, KLProductProtocol lists).
  template <class P>
  KLList<P> mergedProducts(const KLList<P>& products);
  // The products carrying a content of that content info id.
  template <class P>
  static KLList<P> productsWithContentInfo(const std::optional<std::string>& contentInfoId,
                                           const KLList<P>& fromProducts);
  // How many store products selling one of the content's media remain
  // after the availability rule.
  std::uint64_t numberOfAvailableProductsIncluded(const KOLContent& content);
  // The content's media that a product of the profile's subscriptions
  // sells, in the content's order; answered (list, nil) on the main queue,
  // an empty list when the subscriptions cannot be had.
  void mediaVariantsForContent(std::shared_ptr<KOLContent> content,
                               std::function<void(std::vector<std::shared_ptr<KLContentMediaProtocol>>, ErrorPtr)> completion);
  // The profile's purchased products with a live or on-demand item, with
  // their content, through the HLS filter; on the main queue (list, nil),
  // (nothing, the purchase manager's error), or (nothing, nil) when the
  // subscriptions cannot be had. Nobody signed in is answered at once on
  // the global queue with error 20011.
  void purchasedProductsForCurrentUserWithCompletionHandler(ProductsCompletion completion);
  // The same, the fetched list passed through `filter` (then the HLS filter).
  void purchasedProductsForCurrentUserWithFilterFunction(ProductFilter filter, ProductsCompletion completion);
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
  // What one store gathered of one order: the available products so far,
  // the next server page, the ids seen, and whether the pages ran out.
  struct PagingState {
    std::uint64_t pageSize = 0;
    ProductList accumulated;
    std::int64_t nextServerPage = 1;
    std::set<std::string> seen;
    bool exhausted = false;
  };
  ProductList p_productsInOrder(std::uint64_t orderType, std::uint64_t page, std::uint64_t pageSize, ErrorPtr* error);
  void p_productsOfOrder(std::uint64_t orderType, ProductsCompletion completion);
  std::optional<ProductList> p_fetchCategoryProducts(const std::shared_ptr<KLStoreCategory>& category,
                                                     const platform::base::Any& page,
                                                     const platform::base::Any& pageSize, ErrorPtr* error);
  std::optional<CategoryList> p_fetchChannelCategoriesWithError(ErrorPtr* error);
  void p_fetchContentForSystemCategory(const std::shared_ptr<KLStoreCategory>& category, const platform::base::Any& page,
                                       const platform::base::Any& pageSize, AnyProductsCompletion completion);
  void p_fetchContentForCategoryWithTag(const std::shared_ptr<KLStoreCategory>& category, AnyProductsCompletion completion);
  // The purchase groups of the system recommendations; the answer's error
  // is passed, the groups given in either case.
  std::vector<std::string> p_fetcSystemProductRecommendationsWithError(ErrorPtr* error);
  static std::optional<CategoryList> p_addSystemCategories(const std::optional<CategoryList>& categories);
  std::optional<std::vector<std::string>> p_fetchFavouriteProductsWithError(ErrorPtr* error);
  bool p_markProductAsFavourite(const KLProductProtocol& product, ErrorPtr* error);
  // The product and variants marked favourite, or named in `listed` (the
  // profile's favourite purchase groups).
  bool p_unmarkProductAsFavourite(const KLProductProtocol& product, ErrorPtr* error,
                                  const std::set<std::string>& listed = {});
  std::shared_ptr<KLProduct> p_productForContent(const KOLContent& content);
  void p_favouriteAction(std::function<bool(KOLStore&, ErrorPtr*)> action, FavouriteCompletion completion);
  // Content infos in an order, cached per order, region, profile, page and
  // page size; what an answer gives is kept and answered, also
  // with its error (passed and logged only when a place for it is given).
  std::optional<ContentInfoList> p_fetchContentInfoWithOrder(std::uint64_t orderType, const platform::base::Any& page,
                                                             const platform::base::Any& pageSize,
                                                             const platform::base::Array& subscriptionIds, ErrorPtr* error);
  // Content media of purchase item ids, cached by the ids in their order
  // ("content-media-<ids joined with ->"); no ids: an empty list, no request.
  std::optional<ContentMediaList> p_fetchContentMediaForPurchaseItemIds(const std::vector<std::string>& purchaseItemIds,
                                                                        ErrorPtr* error);
  // Content media of a content info, uncached.
  std::optional<ContentMediaList> p_fetchContentMediaForContentInfoId(const std::optional<std::string>& contentInfoId,
                                                                      ErrorPtr* error);
  ContentMediaList p_contentMediaItemsForContentInfoItems(
      const std::vector<std::shared_ptr<KLContentInfoProtocol>>& contentInfos);
  // The content media of a content info id, cached per id.
  std::optional<ContentMediaList> p_cachedContentMediaForContentInfoId(const std::string& contentInfoId,
                                                                       ErrorPtr* error);
  // Copies of the store products selling one of the media, in store order.
  ProductList p_productsForContentMediaItems(const ContentMediaList& media);
  void p_contentsInOrder(std::uint64_t orderType, const platform::base::Any& page, bool emptyIsFailure,
                         ContentsCompletion completion);
  // One product type in one order, uncached (product type 2 asks for
  // on-demand items only).
  std::optional<ProductList> p_fetchProductsWithProductType(std::int64_t productType, std::uint64_t orderType,
                                                            const platform::base::Any& page,
                                                            const platform::base::Any& pageSize, ErrorPtr* error);
  std::optional<ProductList> p_fetchProductsWithProductType(std::int64_t productType, std::uint64_t orderType,
                                                            ErrorPtr* error);
  // The availability rule: the products of the held subscriptions, then
  // those of public ones, each with its contents, merged per content. For
  // lists of either road (the products API answers newer-road records,
  // whose contents come joined to their items).
  template <class P>
  KLList<P> p_availableProducts(const KLList<P>& products);
  template <class P>
  std::optional<KLList<P>> p_filterProductsByMySubscriptionsWithProducts(const KLList<P>& products);
  template <class P>
  std::optional<KLList<P>> p_filterProductsBySubscriptionVisibility(bool isPrivate, const KLList<P>& products);
  template <class P>
  static KLList<P> p_filterProductsWithMobileResourcesInHls(const KLList<P>& products);
  std::optional<ProductList> p_fetchPurchasedProductsForUser(ErrorPtr* error);
  // Every store product of the region, cached under DEFAULT and
  // "storeProducts-<region>" with its indexes; a failed request passes its
  // error, logs and caches nothing; without a session nothing is sent and
  // error 20011 given. No expired list is ever served.
  std::shared_ptr<const KOLStoreProducts> p_fetchStoreProductsWithError(ErrorPtr* error);
  // The ids of the subscriptions the profile holds; nothing (and the
  // purchase manager's error) when they cannot be had.
  std::optional<platform::base::Array> p_userSubscriptionIds(ErrorPtr* error);
  // The products of the held subscriptions out of the store catalogue.
  std::shared_ptr<const KOLSubscriptionProducts> p_subscriptionProductsWithError(ErrorPtr* error);

  const std::shared_ptr<KLRestAPIManager> restApiManager_;
  mutable std::mutex mutex_;
  std::shared_ptr<KLProgramService> programs_;
  std::shared_ptr<KOLChannelService> channels_;
  AnyProductList productRecommendations_;
  platform::base::Dictionary categoryProducts_;
  std::shared_ptr<platform::foundation::NumberFormatter> numberFormatter_;
  std::map<std::uint64_t, PagingState> pagingCache_;
};

using KOLStorePtr = std::shared_ptr<KOLStore>;

}  // namespace lumidor
