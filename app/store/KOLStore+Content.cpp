// Content infos and content media behind products: cached fetches, the
// contents of a product, and the products that sell a content.
#include <algorithm>

#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/responses/KLContentInfoResponse.h"
#include "middleware/responses/KLContentMediaResponse.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLPurchaseItem.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "core/Console.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "store/KLPurchaseManager.h"
#include "store/KOLStore.h"
#include "store/KOLStoreProducts.h"
#include "store/KOLStoreSupport.h"

namespace lumidor {

using namespace store_support;
using platform::base::format;

namespace {

Any contentRegion() { return KLUserManager::sharedInstance().getRegion(); }

// With nobody signed in this is a null value, which still takes its place in the cache key.
Any contentUserId() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  return user ? user->id() : Any();
}

}  // namespace

// ---- content infos and content media ----

std::shared_ptr<KOLContentMedia> KOLStore::syncContentMediaForId(const std::optional<std::string>& contentMediaId,
                                                                 ErrorPtr* error) {
  if (!contentMediaId) {
    platform::base::setError(error, KLError::errorWithDescription(std::string("No contentMediaId given"), -1));
    return nullptr;
  }
  // A content media id is asked for as a purchase item id.
  auto request = restApiManager_->requestContentMediaForPurchaseItemIds({*contentMediaId});
  // The list can be absent as well as empty. Both count as nothing received when the error is
  // weighed below, so an error beside real items does not hide them.
  const auto items = request ? request->contentMediaItems() : std::nullopt;
  const bool empty = !items || items->empty();
  if (request && request->error() && empty) {
    platform::base::setError(error, request->error());
    return nullptr;
  }
  // Exactly one item is an answer. None or several give null with no error set, so a caller cannot
  // take a null error as proof that a media was found.
  if (items && items->size() == 1) return items->front();
  return nullptr;
}

std::optional<KOLStore::ContentInfoList> KOLStore::p_fetchContentInfoForContentInfoIds(
    const std::vector<std::string>& contentInfoIds, const platform::base::Array& subscriptionIds, ErrorPtr* error) {
  // No ids means no request and no error, just an absent list. Callers that treat absence as
  // failure have to test for an empty id list themselves, as contentItemsInProduct does.
  if (contentInfoIds.empty()) return std::nullopt;
  // Shared by the region's profiles; the app's language is fixed for the
  // life of the process, so the memory cache never holds another's.
  const std::string key = format("%@-%@-%@", "contentInfo-contentInfoIds", contentRegion(), joined(contentInfoIds, "-"));
  // The ids are joined in the order given: "a" and "b" end the key with "a-b", while the same two
  // reversed end it with "b-a" and use a second entry.
  if (Any cached = freshEntry(key); !cached.isNull()) return unpackList<KOLContentInfo>(cached);

  auto request = restApiManager_->requestContentInfoWithContentInfoIds(contentInfoIds, subscriptionIds);
  const auto items = request ? request->contentInfoItems() : std::nullopt;
  const ErrorPtr requestError = request ? request->error() : nullptr;
  // Items that came with an error are still good items.
  if (!requestError || (items && !items->empty())) {
    // An absent list is stored as a null value, which the lookup above takes for a miss, so the
    // next call asks again.
    KLCacheManager::sharedInstance().setObject(items ? packList(*items) : Any(), key, KLCacheType::DEFAULT);
    return items;
  }
  platform::base::setError(error, requestError);
  return std::nullopt;
}

std::shared_ptr<KOLContentInfo> KOLStore::syncContentInfoForId(const std::optional<std::string>& contentInfoId,
                                                               ErrorPtr* error) {
  std::vector<std::string> ids;
  // Without an id the list stays empty, and the fetch below then gives nothing and no error. The
  // subscriptions are still looked up first, and a failure there is what the caller gets.
  if (contentInfoId) ids.push_back(*contentInfoId);
  const auto subscriptionIds = p_userSubscriptionIds(error);
  if (!subscriptionIds) return nullptr;
  ErrorPtr fetchError;
  const auto infos = p_fetchContentInfoForContentInfoIds(ids, *subscriptionIds, &fetchError);
  if (!infos) {
    platform::base::setError(error, fetchError);
    return nullptr;
  }
  // More than one info for a single id is not resolved by picking one: the answer is null, again
  // without an error.
  return infos->size() == 1 ? infos->front() : nullptr;
}

std::optional<KOLStore::ContentMediaList> KOLStore::syncFetchContentMediasForContentInfo(
    const KOLContentInfo& contentInfo, ErrorPtr* error) {
  // This overload and the next differ only in the type they accept. Both end in the same cached
  // lookup, so one content info id shares one entry whichever record it came from.
  return p_cachedContentMediaForContentInfoId(contentInfo.contentInfoId().value_or(""), error);
}

std::optional<KOLStore::ContentMediaList> KOLStore::syncFetchContentMediasForContentInfo(
    const KLContentInfoProtocol& contentInfo, ErrorPtr* error) {
  return p_cachedContentMediaForContentInfoId(contentInfo.contentInfoId().value_or(""), error);
}

std::optional<KOLStore::ContentMediaList> KOLStore::p_cachedContentMediaForContentInfoId(const std::string& contentInfoId,
                                                                                        ErrorPtr* error) {
  // The key holds the content info id alone, with neither region nor user, so all profiles in the
  // process share the entry.
  const std::string key = format("%@-%@", "content-media-content-info", contentInfoId);
  if (Any cached = freshEntry(key); !cached.isNull()) return unpackList<KOLContentMedia>(cached);

  auto request = restApiManager_->requestContentMediaForContentInfoId(contentInfoId);
  if (!request) {
    platform::base::setError(error, noSession());
    return std::nullopt;
  }
  const auto items = request->contentMediaItems();
  // An error does not always mean no list. When items came with it, the error is set and logged,
  // and the items are still cached and returned, so a caller can receive both. One that wants an
  // error to win uses syncContentMediasForContentInfo.
  if (request->error()) {
    platform::base::setError(error, request->error());
    KLLog(3, "Failed to retrieve most watched content info. Error: %@", describe(request->error()));
    // A failed answer is no list of media: kept, it would answer every
    // later ask as a content without media until the entry expired.
    if (!items || items->empty()) return std::nullopt;
  }
  // An entry without a list reads as a miss.
  KLCacheManager::sharedInstance().setObject(items ? packList(*items) : Any(), key, KLCacheType::DEFAULT);
  return items;
}

std::optional<KOLStore::ContentMediaList> KOLStore::syncContentMediasForContentInfo(const KOLContentInfo& contentInfo,
                                                                                    ErrorPtr* error) {
  // The fetch writes to a local error so that it can be tested even when the caller passed none.
  // Any error discards the list here, including items that arrived together with it.
  ErrorPtr fetchError;
  auto items = syncFetchContentMediasForContentInfo(contentInfo, &fetchError);
  if (fetchError) {
    platform::base::setError(error, fetchError);
    return std::nullopt;
  }
  return items;
}


// ---- more content fetches ----

std::optional<KOLStore::ContentInfoList> KOLStore::p_fetchContentInfoWithOrder(std::uint64_t orderType, const Any& page,
                                                                              const Any& pageSize,
                                                                              const platform::base::Array& subscriptionIds,
                                                                              ErrorPtr* error) {
  // Order type, region, user, page and page size each select a separate entry, so two profiles in
  // one region do not share these lists. An absent page or size is part of the key as a null
  // value.
  const std::string key =
      format("%@-%lu-%@-%@-%@-%@", "content-info-order-page-pageSize-subscription", static_cast<unsigned long>(orderType),
             contentRegion(), contentUserId(), page, pageSize);
  if (Any cached = freshEntry(key); !cached.isNull()) return unpackList<KOLContentInfo>(cached);
  auto request = restApiManager_->requestContentInfoWithOrderType(orderType, subscriptionIds, page, pageSize);
  if (!request) {
    // Not sent for want of a session: a failure, and nothing to keep.
    platform::base::setError(error, noSession());
    return std::nullopt;
  }
  // Both the report and the log line depend on the caller passing an error pointer. With null the
  // failure shows only in the returned list.
  if (request->error() && error) {
    platform::base::setError(error, request->error());
    KLLog(3, "Failed to retrieve content info. Error: %@", describe(request->error()));
  }
  // Kept and answered in every case, what came with an error included; an
  // answer without a list leaves an entry that reads as a miss.
  const auto items = request->contentInfoItems();
  KLCacheManager::sharedInstance().setObject(items ? packList(*items) : Any(), key, KLCacheType::DEFAULT);
  return items;
}

std::optional<KOLStore::ContentInfoList> KOLStore::syncMostPurchasedContentWithError(ErrorPtr* error) {
  // Asks for page 1 with no page size and goes past the cache, so each call sends a request.
  // Unlike p_fetchContentInfoWithOrder, a failed request gives no list.
  auto request = restApiManager_->requestContentInfoWithOrderType(KLContentInfoResponse::MostPurchased, {}, Any(1), Any());
  if (failedRequest(request, error, "Failed to retrieve most watched content info. Error: %@")) return std::nullopt;
  return request->contentInfoItems();
}

std::optional<KOLStore::ContentMediaList> KOLStore::p_fetchContentMediaForPurchaseItemIds(
    const std::vector<std::string>& purchaseItemIds, ErrorPtr* error) {
  // No ids is a valid question with an empty answer, not a failure. A product without purchase
  // items therefore passes through contentItemsInProduct as one without contents.
  if (purchaseItemIds.empty()) return ContentMediaList{};
  const std::string key = format("%@-%@", "content-media", joined(purchaseItemIds, "-"));
  if (Any cached = freshEntry(key); !cached.isNull()) return unpackList<KOLContentMedia>(cached);
  auto request = restApiManager_->requestContentMediaForPurchaseItemIds(purchaseItemIds);
  if (!request) {
    platform::base::setError(error, noSession());
    return std::nullopt;
  }
  const auto items = request->contentMediaItems();
  // Items outweigh an error: they are cached and returned, and the error is dropped. Only an error
  // with nothing beside it reaches the caller.
  if (!request->error() || (items && !items->empty())) {
    KLCacheManager::sharedInstance().setObject(items ? packList(*items) : Any(), key, KLCacheType::DEFAULT);
    // An absent list becomes an empty one, so that no value from this method means failure and
    // nothing else.
    return items ? *items : ContentMediaList{};
  }
  platform::base::setError(error, request->error());
  return std::nullopt;
}

std::optional<KOLStore::ContentMediaList> KOLStore::p_fetchContentMediaForContentInfoId(
    const std::optional<std::string>& contentInfoId, ErrorPtr* error) {
  if (!contentInfoId) {
    platform::base::setError(error, KLError::errorWithDescription(std::string("No contentInfoIds given"), -1));
    return std::nullopt;
  }
  // Reads and writes no cache entry, in contrast to p_cachedContentMediaForContentInfoId, so each
  // call goes to the middleware.
  auto request = restApiManager_->requestContentMediaForContentInfoId(*contentInfoId);
  if (!request) {
    platform::base::setError(error, noSession());
    return std::nullopt;
  }
  const auto items = request->contentMediaItems();
  // The error counts only when no items came. Otherwise they are returned and the error is not
  // passed on.
  if (request->error() && (!items || items->empty())) {
    platform::base::setError(error, request->error());
    return std::nullopt;
  }
  return items ? *items : ContentMediaList{};
}

void KOLStore::contentMediasForContentInfo(std::shared_ptr<KOLContentInfo> contentInfo,
                                           std::function<void(std::optional<ContentMediaList>, ErrorPtr)> completion) {
  // The lookup blocks on its request, so it runs on the global queue and the answer is sent to the
  // main queue. The captured pointer keeps the store alive meanwhile, which requires that a
  // shared_ptr already owns it.
  auto self = shared_from_this();
  platform::dispatch::global()->async([self, contentInfo = std::move(contentInfo), completion = std::move(completion)] {
    ErrorPtr error;
    std::optional<ContentMediaList> items;
    // A null content info skips the fetch, and the completion then gets neither a list nor an
    // error.
    if (contentInfo) items = self->syncFetchContentMediasForContentInfo(*contentInfo, &error);
    if (!completion) return;
    // The fetch can give items and an error together. A list wins, so the completion gets one or
    // the other, or neither.
    if (items) error = nullptr;
    platform::dispatch::main()->async([completion, items = std::move(items), error] { completion(items, error); });
  });
}

KLContentMediaProtocol::MediaResources KOLStore::promoResourcesForContentInfo(const KOLContentInfo& contentInfo) {
  // Can send a request and wait for it, so the calling thread may block. The error is dropped: a
  // failed fetch, an empty list and a null first item all end as no resources.
  const auto media = syncFetchContentMediasForContentInfo(contentInfo, nullptr);
  if (!media || media->empty() || !media->front()) return {};
  return media->front()->promoResources();
}

// Goes from the product's purchase items to their media, from the media to content infos, and then
// groups the media back under each info. No value means that one of the lookups failed; an empty
// list means that the product has nothing to show.
std::optional<std::vector<std::shared_ptr<KOLContent>>> KOLStore::contentItemsInProduct(const KLProduct& product) {
  std::vector<std::string> itemIds;
  for (const auto& item : product.purchaseItems()) {
    if (item && item->id()) itemIds.push_back(*item->id());
  }
  consolePrintBuilt([&] { return format("Purchase items: %lu", static_cast<unsigned long>(itemIds.size())); });
  ErrorPtr error;
  const auto media = p_fetchContentMediaForPurchaseItemIds(itemIds, &error);
  if (!media) {
    KLLog(3, "Failed to fetch content media items for purchase items. Error:%@", describe(error));
    return std::nullopt;
  }
  std::vector<std::string> infoIds;
  for (const auto& item : *media) {
    // Media that name no content info are left out of the question. Two media of the same content
    // put its id in twice, and the list goes on as it is.
    if (const auto id = item ? item->contentInfoId() : std::nullopt) infoIds.push_back(*id);
  }
  const auto subscriptionIds = p_userSubscriptionIds(&error);
  if (!subscriptionIds) {
    KLLog(3, "Failed to retrieve subscription. Error: %@", describe(error));
    return std::nullopt;
  }
  std::vector<std::shared_ptr<KOLContent>> contents;
  // Has to come before the fetch, which answers an empty id list with no value: without this test
  // a product whose media have no content info would be reported as a failed lookup.
  if (infoIds.empty()) return contents;
  const auto infos = p_fetchContentInfoForContentInfoIds(infoIds, *subscriptionIds, &error);
  if (!infos) {
    KLLog(3, "Failed to fetch content infos. Error: %@", describe(error));
    return std::nullopt;
  }
  for (const auto& info : *infos) {
    if (!info) continue;
    KOLContent::ContentMediaItems own;
    for (const auto& item : *media) {
      // Takes each info's own media in the order they arrived. If m1 and m3 belong to A and m2 to
      // B, A gets m1 and m3 and B gets m2.
      if (item && item->contentInfoId() == info->contentInfoId()) own.push_back(item);
    }
    // An info that no media points to makes no content, and one whose media have no mobile
    // resource is dropped just below.
    if (own.empty()) continue;
    auto content = KOLContent::initWithContentInfo(info, std::move(own));
    if (content->hasMobileMediaResource()) contents.push_back(std::move(content));
  }
  return contents;
}

KOLStore::ContentMediaList KOLStore::p_contentMediaItemsForContentInfoItems(
    const std::vector<KLContentInfoPtr>& contentInfos) {
  ContentMediaList all;
  for (const auto& info : contentInfos) {
    if (!info) continue;
    ErrorPtr error;
    const auto media = syncFetchContentMediasForContentInfo(*info, &error);
    // An error skips the whole info, even when items came with it, and the loop goes on with the
    // rest. The result can thus be shorter than the full set with no sign of it to the caller.
    if (error) {
      KLLog(3, "Failed to retrieve ContentMediaItems. Error: %@", describe(error));
      continue;
    }
    if (media) all.insert(all.end(), media->begin(), media->end());
  }
  return all;
}

KOLStore::ProductList KOLStore::p_productsForContentMediaItems(const ContentMediaList& media) {
  ProductList products;
  // Without the catalogue the result is an empty list, which a caller cannot tell from media that
  // no product sells.
  const auto catalogue = p_fetchStoreProductsWithError(nullptr);
  if (!catalogue) return products;
  std::vector<std::uint32_t> positions;
  for (const auto& item : media) {
    const auto id = item ? item->contentMediaId() : std::nullopt;
    if (!id) continue;
    // The catalogue's index gives the positions of the products that hold an item id, or null when
    // none does, so the products need not be scanned for each media.
    if (const auto* holding = catalogue->holding(*id)) positions.insert(positions.end(), holding->begin(), holding->end());
  }
  // Store order, each product once however many of its items match.
  std::sort(positions.begin(), positions.end());
  // unique removes only neighbours, which is why the sort comes first: positions 4, 1, 4 become 1,
  // 4, 4 and then 1, 4.
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  // Copies are handed out because p_availableProducts writes contents and variants into the
  // records it is given; the catalogue's own must not change with them.
  for (const auto position : positions) products.push_back(catalogue->products()[position]->copy());
  return products;
}

std::uint64_t KOLStore::numberOfProductsIncluded(const KOLContent& content) {
  const auto info = content.contentInfo();
  if (!info) return 0;
  // Counts distinct products before the availability rule and merging.
  // numberOfAvailableProductsIncluded applies both, so the two numbers can differ.
  return p_productsForContentMediaItems(p_contentMediaItemsForContentInfoItems({info})).size();
}

void KOLStore::p_contentsInOrder(std::uint64_t orderType, const Any& page, bool emptyIsFailure,
                                 std::function<void(std::optional<std::vector<std::shared_ptr<KOLContent>>>, ErrorPtr)> completion) {
  auto self = shared_from_this();
  platform::dispatch::global()->async([self, orderType, page, emptyIsFailure, completion = std::move(completion)] {
    ErrorPtr error;
    const auto infos = self->p_fetchContentInfoWithOrder(orderType, page, Any(), {}, &error);
    std::vector<std::shared_ptr<KOLContent>> contents;
    for (const auto& info : infos.value_or(ContentInfoList{})) {
      if (!info) continue;
      // A failed media lookup does not drop the content: it is added with an empty media list, and
      // the error is ignored.
      const auto media = self->syncFetchContentMediasForContentInfo(*info, nullptr);
      const auto list = media.value_or(ContentMediaList{});
      contents.push_back(KOLContent::initWithContentInfo(info, KOLContent::ContentMediaItems(list.begin(), list.end())));
    }
    if (!completion) return;
    std::optional<std::vector<std::shared_ptr<KOLContent>>> answer = contents;
    // With emptyIsFailure, an absent or empty info list gives no value and whatever error the
    // fetch left, which is null if the answer was merely empty. In other cases the list goes out,
    // even an empty one, and the error is cleared.
    if (emptyIsFailure && (!infos || infos->empty())) {
      answer.reset();
    } else {
      error = nullptr;
    }
    platform::dispatch::main()->async([completion, answer = std::move(answer), error] { completion(answer, error); });
  });
}

void KOLStore::mostWatchedContentsWithCompletionHandler(ContentsCompletion completion) {
  // Sends no page number, and an empty answer reaches the completion as no value.
  p_contentsInOrder(KLContentInfoResponse::MostWatched, Any(), true, std::move(completion));
}

void KOLStore::topRatedContentWithCompletionHandler(ContentsCompletion completion) {
  // Asks for page 1. A failed fetch arrives here as an empty list without an error, because
  // emptyIsFailure is off.
  p_contentsInOrder(KLContentInfoResponse::TopRated, Any(1), false, std::move(completion));
}

}  // namespace lumidor
