// What the signed-in profile may watch: the products of its subscriptions,
// the availability rule, merging, the products of a channel, the channels
// of available subscriptions, purchased products with their content and
// the purchase status of a content media.
#include <algorithm>
#include <set>
#include <unordered_set>

#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/records/KLChannelInfo.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLPurchaseItem.h"
#include "middleware/records/KLPurchasedProduct.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLStoreProductsResponse.h"
#include "middleware/records/KLSubscription.h"
#include "middleware/responses/KLSubscriptionsResponse.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "core/Console.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "model/KLContentMediaProtocol.h"
#include "store/KLPurchaseManager.h"
#include "store/KOLStore.h"
#include "store/KOLStoreProducts.h"
#include "store/KOLStoreSupport.h"

namespace lumidor {

using namespace store_support;
using platform::base::format;

namespace {

std::vector<std::string> idsOf(const KOLStore::SubscriptionList& subscriptions) {
  // Null subscriptions and those without an id are skipped, so the result may be shorter than the
  // input and its positions do not match.
  std::vector<std::string> ids;
  for (const auto& subscription : subscriptions) {
    if (subscription && subscription->id()) ids.push_back(*subscription->id());
  }
  return ids;
}

bool sharesOne(const std::vector<std::string>& held, const std::vector<std::string>& wanted) {
  // An empty list on either side gives false, so a product without subscriptions does not count as
  // held.
  return std::any_of(held.begin(), held.end(), [&wanted](const std::string& id) {
    return std::find(wanted.begin(), wanted.end(), id) != wanted.end();
  });
}

template <class P>
void printProducts(const char* banner, const KLList<P>& products) {
  consolePrintBuilt([&] {
    std::string text = std::string("==========================================\n") + banner + "\n";
    // Each entry is dereferenced without a test, so a list passed here must hold no null products.
    // The filters that feed it drop them.
    for (const auto& product : products) {
      text += format("%@ (%@)\n", product->title().value_or(""), product->purchaseGroupId().value_or(""));
    }
    return text + "==========================================";
  });
}

// The subscription a product is sold in: a newer-road record is given
// none, so it is the last of its purchase terms', as the older record
// decodes it.
KLText subscriptionIdOf(const KLProductProtocol& product) {
  if (auto id = product.subscriptionId()) return id;
  const auto all = product.subscriptions();
  return all.empty() ? std::nullopt : KLText(all.back());
}

std::vector<std::string> itemIdsOf(const KLProduct& product) {
  std::vector<std::string> ids;
  for (const auto& item : product.purchaseItems()) {
    if (item && item->id()) ids.push_back(*item->id());
  }
  return ids;
}

}  // namespace

// ---- the profile's subscriptions ----

std::optional<platform::base::Array> KOLStore::p_userSubscriptionIds(ErrorPtr* error) {
  const auto subscriptions = KLPurchaseManager::sharedInstance().userSubscriptionsWithError(error);
  // No value means that the lookup failed. A profile that holds no subscription gets an empty
  // array instead, and callers go on with it.
  if (!subscriptions) return std::nullopt;
  platform::base::Array ids;
  for (const auto& id : idsOf(*subscriptions)) ids.push_back(Any(id));
  return ids;
}

std::shared_ptr<const KOLSubscriptionProducts> KOLStore::p_subscriptionProductsWithError(ErrorPtr* error) {
  // Both lookups must succeed, and the error is that of the first to fail. The subscriptions come
  // first, so the catalogue is not fetched when they are missing.
  const auto subscriptions = KLPurchaseManager::sharedInstance().userSubscriptionsWithError(error);
  if (!subscriptions) return nullptr;
  const auto catalogue = p_fetchStoreProductsWithError(error);
  if (!catalogue) return nullptr;
  return catalogue->productsOfSubscriptions(idsOf(*subscriptions));
}

std::optional<KOLStore::ProductList> KOLStore::productsFromCurrentSubscriptionWithError(ErrorPtr* error) {
  const auto selection = p_subscriptionProductsWithError(error);
  if (!selection) return std::nullopt;
  // The list is copied but its entries still point to the selection's records, so changing a
  // product here changes it for other holders too.
  return selection->products;
}

std::optional<std::uint64_t> KOLStore::purchaseStatusInCurrentSubscription(const std::string& contentId,
                                                                           ErrorPtr* error) {
  const auto selection = p_subscriptionProductsWithError(error);
  // No value stands for a failed lookup. Unknown, below, is a real answer: the lookup worked and
  // no product of the held subscriptions contains the content.
  if (!selection) return std::nullopt;
  const auto it = selection->byItemId.find(contentId);
  if (it == selection->byItemId.end()) return KLPurchaseManager::PurchaseStatusUnknown;
  // The scan of the list, over only the products that hold the content.
  for (const std::uint32_t position : it->second) {
    // One free product is enough. If positions 2 and 5 hold the content and only 5 is free, the
    // answer is Free; if neither is, it is Purchasable.
    if (selection->products[position]->isFree()) return KLPurchaseManager::PurchaseStatusFree;
  }
  return KLPurchaseManager::PurchaseStatusPurchasable;
}

bool KOLStore::isProductInUserSubscription(const KLProductProtocol& product) {
  const auto selection = p_subscriptionProductsWithError(nullptr);
  const auto id = product.purchaseGroupId();
  // A failed lookup and a product without a purchase group id both read as not in the
  // subscription.
  return selection && id && selection->purchaseGroupIds.count(*id) > 0;
}

std::optional<KOLStore::SubscriptionList> KOLStore::productInSubscriptions(const KLProductProtocol& product) {
  ErrorPtr error;
  const auto publicOnes = KLPurchaseManager::sharedInstance().subscriptionsWithVisibilityPublic(true, &error);
  // No value tells the caller that the check could not be made, while an empty list says that no
  // public subscription matches.
  if (!publicOnes) {
    consolePrint("Failed to check product subscriptions. Error: " + describe(error));
    return std::nullopt;
  }
  SubscriptionList matching;
  const auto subscriptionId = product.subscriptionId();
  for (const auto& subscription : *publicOnes) {
    // Testing that subscriptionId has a value matters: two absent optionals compare equal, so a
    // product without one would otherwise match each subscription that has no id.
    if (subscription && subscriptionId && subscription->id() == subscriptionId) matching.push_back(subscription);
  }
  return matching;
}

template <class P>
std::optional<KLList<P>> KOLStore::p_filterProductsByMySubscriptionsWithProducts(const KLList<P>& products) {
  ErrorPtr error;
  const auto mine = KLPurchaseManager::sharedInstance().userSubscriptionsWithError(&error);
  // A failed lookup gives no value so that the caller decides what it means; p_availableProducts
  // turns it into an empty list.
  if (!mine) {
    consolePrint("Failed to get my subscription. Error: " + describe(error));
    return std::nullopt;
  }
  const auto ids = idsOf(*mine);
  KLList<P> kept;
  for (const auto& product : products) {
    // One shared subscription suffices: a product sold in A and B is kept for a profile that holds
    // only B. Input order is preserved.
    if (product && sharesOne(product->subscriptions(), ids)) kept.push_back(product);
  }
  return kept;
}

template <class P>
std::optional<KLList<P>> KOLStore::p_filterProductsBySubscriptionVisibility(bool isPrivate,
                                                                           const KLList<P>& products) {
  ErrorPtr error;
  // The flag is inverted on the way: isPrivate false asks the purchase manager for the public
  // subscriptions.
  const auto subscriptions = KLPurchaseManager::sharedInstance().subscriptionsWithVisibilityPublic(!isPrivate, &error);
  if (!subscriptions) {
    consolePrint("Failed to retrieve subscriptions. Error: " + describe(error));
    return std::nullopt;
  }
  const auto ids = idsOf(*subscriptions);
  KLList<P> kept;
  for (const auto& product : products) {
    // Here a single subscription decides, the one from subscriptionIdOf, whereas the filter by
    // held subscriptions looks at the product's whole list.
    const auto subscriptionId = product ? subscriptionIdOf(*product) : std::nullopt;
    if (subscriptionId && std::find(ids.begin(), ids.end(), *subscriptionId) != ids.end()) kept.push_back(product);
  }
  return kept;
}

template <class P>
KLList<P> KOLStore::p_filterProductsWithMobileResourcesInHls(const KLList<P>& products) {
  KLList<P> kept;
  for (const auto& product : products) {
    if (product && product->hasMobileResourcesInHls()) kept.push_back(product);
  }
  return kept;
}

// ---- the availability rule and merging ----

template <class P>
KLList<P> KOLStore::p_availableProducts(const KLList<P>& products) {
  // If the profile's subscriptions cannot be read it counts as holding none. Its products then
  // fall among the others and stay available only when their subscription is public.
  const KLList<P> mine = p_filterProductsByMySubscriptionsWithProducts(products).value_or(KLList<P>{});
  std::unordered_set<std::string> mineIds;
  for (const auto& product : mine) {
    if (auto id = product->purchaseGroupId()) mineIds.insert(*id);
  }
  KLList<P> others;
  for (const auto& product : products) {
    if (!product) continue;
    const auto id = product->purchaseGroupId();
    // The split goes by purchase group id and not by record, so a product sharing its group with a
    // held one is not offered a second time as a public one.
    if (!id || !mineIds.count(*id)) others.push_back(product);
  }
  // With nothing left over, the visibility lookup is skipped. A failed one leaves only the held
  // products.
  const KLList<P> publicOnes =
      others.empty() ? KLList<P>{} : p_filterProductsBySubscriptionVisibility(false, others).value_or(KLList<P>{});
  printProducts("===== [Products in my subscription] =====", mine);
  printProducts("===== [Products NOT in my subscription] =====", others);
  printProducts("===== [PUBLIC Products] =====", publicOnes);

  // Held products go first, and that order has an effect: mergedProducts keeps the first single of
  // a content and hangs later ones on it, so a held product leads and a public one becomes its
  // variant.
  KLList<P> available = mine;
  available.insert(available.end(), publicOnes.begin(), publicOnes.end());
  for (const auto& product : available) {
    // Written under the record's lock; a failed lookup leaves no contents.
    // A newer-road record carries the contents the products API joined to
    // its items instead.
    if (auto* older = dynamic_cast<KLProduct*>(product.get())) {
      // Must be done before the merge below, which compares products by their content items.
      // Products still without contents at that point stay separate entries.
      older->setContentItems(klListOf<KLContentProtocol>(contentItemsInProduct(*older)));
    }
  }
  printProducts("===== [FINAL available products] =====", available);
  consolePrint(format("=== returning items count %lu", static_cast<unsigned long>(available.size())));
  return mergedProducts(available);
}

template <class P>
KLList<P> KOLStore::productsWithContentInfo(const std::optional<std::string>& contentInfoId,
                                            const KLList<P>& fromProducts) {
  KLList<P> matching;
  // No id matches nothing. Going on would pair it with contents whose own id is absent, since
  // absent optionals compare equal.
  if (!contentInfoId) return matching;
  for (const auto& product : fromProducts) {
    if (!product) continue;
    for (const auto& content : product->contentItems()) {
      if (content && content->contentInfoId() == contentInfoId) {
        matching.push_back(product);
        // Stops at the first matching content so that a product is listed once, however many of
        // its contents carry the id.
        break;
      }
    }
  }
  return matching;
}

template <class P>
KLList<P> KOLStore::mergedProducts(const KLList<P>& products) {
  // Products that share a content collapse into one entry with variants. Singles S1 and S2 of
  // content A, S3 of content B and a package P give S1 with variant S2, then S3, then P. Packages
  // are not merged and follow the singles, whatever their place in the input.
  KLList<P> singles, packages;
  for (const auto& product : products) {
    if (product) (product->isPackage() ? packages : singles).push_back(product);
  }
  std::set<std::string> merged;
  KLList<P> kept;
  for (const auto& single : singles) {
    const auto id = single->purchaseGroupId();
    // Already a variant of an earlier single, so it gets no entry of its own.
    if (id && merged.count(*id)) continue;
    // Only the first content decides what this single looks for, while another single matches if
    // any of its contents has that id.
    const auto contents = single->contentItems();
    // A single without contents has no content to share with another: it
    // merges with nothing (rather than with every other content-less one).
    const std::optional<std::string> contentInfoId =
        !contents.empty() && contents.front() ? contents.front()->contentInfoId() : std::nullopt;
    KLList<P> others;
    for (const auto& other : singles) {
      // Compared by pointer, which keeps the single from becoming its own variant.
      if (other != single) others.push_back(other);
    }
    const KLList<P> variants = productsWithContentInfo(contentInfoId, others);
    for (const auto& variant : variants) {
      if (auto variantId = variant->purchaseGroupId()) merged.insert(*variantId);
    }
    // Writes into the record passed in, so the caller's products change as well. A single without
    // matches gets an empty list, which replaces variants set by an earlier merge.
    single->setProductVariants(klListOf<KLProductProtocol>(variants));
    kept.push_back(single);
  }
  kept.insert(kept.end(), packages.begin(), packages.end());
  return kept;
}

// The rule serves both roads' lists.
#define KOLSTORE_PRODUCT_RULES(P)                                                                              \
  template KLList<P> KOLStore::p_availableProducts(const KLList<P>&);                                         \
  template std::optional<KLList<P>> KOLStore::p_filterProductsByMySubscriptionsWithProducts(const KLList<P>&); \
  template std::optional<KLList<P>> KOLStore::p_filterProductsBySubscriptionVisibility(bool, const KLList<P>&); \
  template KLList<P> KOLStore::p_filterProductsWithMobileResourcesInHls(const KLList<P>&);                    \
  template KLList<P> KOLStore::mergedProducts(const KLList<P>&);                                              \
  template KLList<P> KOLStore::productsWithContentInfo(const std::optional<std::string>&, const KLList<P>&);
// The templates are defined in this source file, so other files can link only to the versions
// instantiated here. A further record type needs a line of its own.
KOLSTORE_PRODUCT_RULES(KLProduct)
KOLSTORE_PRODUCT_RULES(KLProductProtocol)
#undef KOLSTORE_PRODUCT_RULES

// ---- channels ----

KOLStore::ProductList KOLStore::productsForChannelId(std::int64_t channelId) {
  ProductList matching;
  const auto catalogue = p_fetchStoreProductsWithError(nullptr);
  if (!catalogue) return matching;
  // Channels are found as purchase items: channel 42 is looked up under the item id "42".
  const auto* positions = catalogue->holding(std::to_string(channelId));
  if (!positions) return matching;
  for (const std::uint32_t position : *positions) {
    const auto& product = catalogue->products()[position];
    consolePrintBuilt([&] { return format("Found product for channel. %@", product->title().value_or("")); });
    // The list points to the catalogue's own records, not to copies as in productForChannelId, so
    // a caller should only read them.
    matching.push_back(product);
  }
  return matching;
}

std::shared_ptr<KLProduct> KOLStore::productForChannelId(std::int64_t channelId) {
  const auto catalogue = p_fetchStoreProductsWithError(nullptr);
  if (!catalogue) return nullptr;
  const auto* positions = catalogue->holding(std::to_string(channelId));
  if (!positions || positions->empty()) return nullptr;
  // When several products hold the channel, the first position in the index wins.
  const auto& product = catalogue->products()[positions->front()];
  consolePrintBuilt([&] { return format("Found product for channel. %@", product->title().value_or("")); });
  // A copy, so that the caller can change it without touching the catalogue.
  return product->copy();
}

KOLStore::ChannelInfoMap KOLStore::channelsInAvailableSubscriptions(const ChannelInfoMap& channels, bool* complete) {
  // Turns false when the live products, the profile's subscriptions or the public ones cannot be
  // read. The method still answers with what it has, so a missing channel proves no lack of access
  // unless the flag is true.
  bool allRead = true;

  // Every live product: no purchase item type and no order go with the request.
  ProductList live;
  if (const auto products = p_fetchProductsWithProductType(KLProductTypeLive, KLStoreProductsOrderNone, nullptr)) {
    for (const auto& product : *products) {
      // The type is tested again on each record, so an answer that mixes in other products does
      // not widen the list.
      if (product && product->type() == KLProductTypeLive) live.push_back(product);
    }
  } else {
    allRead = false;
  }

  // Mine: the live products of the subscriptions the profile holds.
  std::vector<std::string> mySubscriptionIds;
  ErrorPtr subscriptionsError;
  if (const auto mine = KLPurchaseManager::sharedInstance().userSubscriptionsWithError(&subscriptionsError)) {
    mySubscriptionIds = idsOf(*mine);
  } else {
    consolePrint("Failed to get my subscription. Error: " + describe(subscriptionsError));
    // The id list stays empty, so all live products fall among the others below and only those of
    // public subscriptions remain.
    allRead = false;
  }
  ProductList mine, others;
  for (const auto& product : live) (sharesOne(product->subscriptions(), mySubscriptionIds) ? mine : others).push_back(product);

  // Public: the others whose subscription is a public one of the region.
  ProductList publicProducts;
  // With no others there is nothing to look up, and the completeness flag is left as it was.
  if (!others.empty()) {
    // No value is a failed lookup and clears the flag; an empty list just means that none of them
    // is public.
    if (auto kept = p_filterProductsBySubscriptionVisibility(false, others)) {
      publicProducts = std::move(*kept);
    } else {
      allRead = false;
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
      for (auto& id : itemIdsOf(*product)) itemIds.push_back(std::move(id));
    }
  }
  // The binary search below needs sorted input. Ids are compared as text on both sides, so "10"
  // comes before "9" here and the search expects just that.
  std::sort(itemIds.begin(), itemIds.end());
  consolePrint(format("============ All AVAILABLE products #%lu", static_cast<unsigned long>(available)));

  ChannelInfoMap kept;
  for (const auto& [channelId, channel] : channels) {
    // The numeric channel id is turned into text to meet the item ids: channel 42 stays if an
    // available product has an item with id "42".
    if (std::binary_search(itemIds.begin(), itemIds.end(), std::to_string(channelId))) kept.emplace(channelId, channel);
  }
  consolePrint(format("==== PUBLIC SUBSCRIPTION CHANNELS %lu", static_cast<unsigned long>(kept.size())));
  consolePrintBuilt([&] {
    std::string text = "{";
    for (const auto& [channelId, channel] : kept) {
      text += (text.size() > 1 ? ", " : "") + std::to_string(channelId) + " = " +
              (channel ? channel->name().value_or("") : std::string());
    }
    return text + "}";
  });
  // The flag is optional, and a caller that passes null gets only the channels.
  if (complete) *complete = allRead;
  return kept;
}

// ---- media variants and purchased products ----

std::uint64_t KOLStore::numberOfAvailableProductsIncluded(const KOLContent& content) {
  const auto info = content.contentInfo();
  const ContentMediaList media = info ? p_contentMediaItemsForContentInfoItems({info}) : ContentMediaList{};
  // Counts entries after merging, so two available single products of the same content count as
  // one.
  return p_availableProducts(p_productsForContentMediaItems(media)).size();
}

void KOLStore::mediaVariantsForContent(std::shared_ptr<KOLContent> content,
                                       std::function<void(std::vector<KLContentMediaPtr>, ErrorPtr)> completion) {
  auto self = shared_from_this();
  platform::dispatch::global()->async([self, content = std::move(content), completion = std::move(completion)] {
    // Without the profile's subscriptions nothing is sold to it: the list
    // is empty.
    const auto selection = self->p_subscriptionProductsWithError(nullptr);
    std::vector<KLContentMediaPtr> sold;
    if (selection && content) {
      for (const auto& media : content->contentMediaItems()) {
        const auto id = media ? media->contentMediaId() : std::nullopt;
        if (!id || !selection->byItemId.count(*id)) continue;
        // Compares the pointers, so a record listed twice is reported once. The content's order is
        // kept.
        if (std::find(sold.begin(), sold.end(), media) == sold.end()) sold.push_back(media);
      }
    }
    if (!completion) return;
    // The error is null in every case: a failed subscription lookup looks the same as a content
    // that nothing sells.
    platform::dispatch::main()->async([completion, sold = std::move(sold)] { completion(sold, nullptr); });
  });
}

std::optional<KOLStore::ProductList> KOLStore::p_fetchPurchasedProductsForUser(ErrorPtr* error) {
  ErrorPtr purchasedError;
  const auto purchased = KLPurchaseManager::sharedInstance().getPurchasedProductsWithError(&purchasedError);
  ProductList kept;
  if (purchased) {
    for (const auto& product : *purchased) {
      if (!product) continue;
      const auto items = product->purchaseItems();
      // One live or on-demand item makes the product watchable. Products without either are left
      // out before any content is looked up.
      const bool watchable = std::any_of(items.begin(), items.end(), [](const auto& item) {
        return item && (item->type() == KLPurchaseItemTypeLive || item->type() == KLPurchaseItemTypeOnDemand);
      });
      if (watchable) kept.push_back(product);
    }
  }
  // Without the profile's subscriptions the contents cannot be looked up:
  // no list, and no error of its own.
  const auto subscriptionIds = p_userSubscriptionIds(nullptr);
  if (!subscriptionIds) return std::nullopt;
  for (const auto& product : kept) {
    const auto media = p_fetchContentMediaForPurchaseItemIds(itemIdsOf(*product), nullptr);
    // Contents are filled in as far as they can be. A failed lookup leaves the product in the list
    // with the contents it already had.
    if (!media) continue;
    std::vector<std::string> infoIds;
    for (const auto& item : *media) {
      if (const auto id = item ? item->contentInfoId() : std::nullopt) infoIds.push_back(*id);
    }
    const auto infos = p_fetchContentInfoForContentInfoIds(infoIds, *subscriptionIds, nullptr);
    if (!infos || infos->empty()) continue;
    KOLContent::ContentMediaItems items(media->begin(), media->end());
    // Sets a single content per product: the first info, carrying all of the product's media.
    // contentItemsInProduct instead makes one content for each info with its own media.
    product->setContentItems({KOLContent::initWithContentInfo(infos->front(), std::move(items))});
  }
  // The purchase error is looked at only now, after the subscriptions. When both lookups fail, the
  // method has already returned above without an error.
  if (!purchased || purchasedError) {
    platform::base::setError(error, purchasedError);
    return std::nullopt;
  }
  return p_filterProductsWithMobileResourcesInHls(kept);
}

void KOLStore::purchasedProductsForCurrentUserWithFilterFunction(ProductFilter filter, ProductsCompletion completion) {
  auto self = shared_from_this();
  platform::dispatch::global()->async([self, filter = std::move(filter), completion = std::move(completion)] {
    if (!KLUserManager::sharedInstance().getCurrentUser()) {
      // Nobody signed in is answered at once, here on this queue.
      if (completion) completion(std::nullopt, KLError::errorWithCode(20011));
      return;
    }
    ErrorPtr error;
    std::optional<ProductList> products = self->p_fetchPurchasedProductsForUser(&error);
    if (filter) {
      // The filter runs on the global queue and is called after a failure too, so it must accept
      // an absent list.
      products = filter(std::move(products));
      // Repeated because the filter may return products that did not pass the check in the fetch.
      if (products) products = p_filterProductsWithMobileResourcesInHls(*products);
    }
    if (!completion) return;
    // An error overrides the filter: whatever list it made up for a failed fetch is not delivered.
    if (error) products.reset();
    platform::dispatch::main()->async(
        [completion, products = std::move(products), error] { completion(products, error); });
  });
}

void KOLStore::purchasedProductsForCurrentUserWithCompletionHandler(ProductsCompletion completion) {
  purchasedProductsForCurrentUserWithFilterFunction(nullptr, std::move(completion));
}

std::uint64_t KOLStore::syncPurchaseStatusForContentMedia(const KLContentMediaProtocol& contentMedia) {
  // Asks the purchase manager about the media's id, not the subscription catalogue that
  // purchaseStatusInCurrentSubscription uses. A media without an id is Unknown without any lookup.
  const auto id = contentMedia.contentMediaId();
  if (!id) return KLPurchaseManager::PurchaseStatusUnknown;
  return KLPurchaseManager::sharedInstance().purchaseStatusForContentId(*id);
}

}  // namespace lumidor
