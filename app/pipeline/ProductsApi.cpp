/*
 * Answers requests for store products: it fetches product lists, joins film contents to their
 * items, and groups products of one film as variants. The visible list is the base for several
 * others; recommended, favourite and purchased products are fetched first and then used only to
 * pick entries from it. Contents have to be attached before grouping, because attaching sets the
 * content info id that grouping goes by. Product records are shared, so contents and variants set
 * here show wherever else the same record is held. The visible list is cached together with the
 * query it answers. Results come through callbacks as a list or, when the list is missing, an
 * error.
 */
#include "pipeline/ProductsApi.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

#include "core/KLCacheManager.h"
#include "middleware/signin/KLDeviceManager.h"
#include "core/Console.h"
#include "pipeline/Content.h"
#include "pipeline/NetworkController.h"
#include "pipeline/NetworkRequest.h"
#include "pipeline/Product.h"
#include "pipeline/RequestOperation.h"
#include "pipeline/Subscription.h"
#include "platform/dispatch/Dispatch.h"
#include "model/KLProductProtocol.h"
#include "model/ProductPurchasableItemViewModelProtocol.h"
#include "pipeline/ProductsManager.h"
#include "pipeline/StoreSupport.h"

namespace lumidor {

using Resource = NetworkRequest::Resource;

namespace {

// Hands the callback to the main queue, even when the caller is already on it, so the callback
// takes its turn there instead of running inside this call. List and error are moved or copied
// into the block, so nothing of the caller's frame has to outlive the call.
void deliverOnMain(ProductsApi::Callback callback, std::optional<ProductsApi::Products> list, platform::ErrorPtr error) {
  platform::dispatch::main()->async(
      [callback = std::move(callback), list = std::move(list), error] { callback(list, error); });
}

platform::ErrorPtr apiError(const char* domain, long code, const std::string& text) {
  return platform::base::Error::make(domain, code, text);
}

ProductsApi::Products asProtocolList(const ProductList& products) { return klListOf<KLProductProtocol>(products); }

// The way back from asProtocolList. Entries that are null or are another implementation of the
// protocol fail the cast and are dropped, so the result can be shorter than the input.
ProductList asProducts(const ProductsApi::Products& list) {
  ProductList products;
  for (const auto& p : list) {
    if (auto product = std::dynamic_pointer_cast<Product>(p)) products.push_back(std::move(product));
  }
  return products;
}

// Builds the text that a cached list is compared by. A missing part is written as "-", which keeps
// it apart from zero: order "new", page 0 and no size give "order=new;page=0;size=-". Any new
// parameter that changes the answer has to be added here too, or a list made for another value
// would be taken as a match.
std::string visibleQuery(const std::optional<std::string>& orderType, std::optional<std::int64_t> page,
                         std::optional<std::int64_t> pageSize) {
  return "order=" + orderType.value_or("-") + ";page=" + (page ? std::to_string(*page) : "-") +
         ";size=" + (pageSize ? std::to_string(*pageSize) : "-");
}

// The first content of each media id, among the contents that name one:
// built once per list of contents, so linking a product's items is a lookup
// per item rather than a scan of every content.
using ContentsByMedia = std::unordered_map<std::string, ContentPtr>;

ContentsByMedia contentsByMedia(const ProductsApi::Contents& contents) {
  ContentsByMedia index;
  index.reserve(contents.size());
  for (const auto& content : contents) {
    if (!content || !content->media) continue;
    // try_emplace leaves an existing entry alone, so with two contents for media "7" the earlier
    // one in the list is the one that items get.
    if (auto id = content->media->id()) index.try_emplace(std::move(*id), content);
  }
  return index;
}

// One matching item is enough. A package of three films counts as found when the index holds a
// content for just one of them.
bool hasItemIn(const Product& product, const ContentsByMedia& index) {
  return product.items && std::any_of(product.items->begin(), product.items->end(),
                                      [&](const auto& item) { return index.count(item->id) > 0; });
}

// Sets the content on each item whose id is in the index and leaves the other items as they are.
// That lets it be called once per batch: a package whose ids are spread over two answers is filled
// in by two calls. The product itself is returned, not a copy, and a null product or one without
// items comes back unchanged.
const std::shared_ptr<Product>& attachIndexed(const std::shared_ptr<Product>& product, const ContentsByMedia& index) {
  if (!product || !product->items) return product;
  for (const auto& item : *product->items) {
    if (auto it = index.find(item->id); it != index.end()) item->setContent(it->second);
  }
  // Only a one-item product stands for a single film, so only there does the item's content give
  // the product its content info id. A package gets none here, and groupVariants later tells it by
  // its number of items instead.
  if (product->items->size() == 1) {
    if (auto content = product->items->front()->content()) product->setContentInfoId(content->info->id());
  }
  return product;
}

}  // namespace

// ---- visible products ----

void ProductsApi::loadVisibleProducts(const std::optional<std::string>& orderType, std::optional<std::int64_t> page,
                                      std::optional<std::int64_t> pageSize, Callback delivered) const {
  // The user id is part of the visible request, so without user data the callback is called at
  // once with an error, before the cache is looked at.
  if (!userData) {
    auto error = apiError("kol", -1, "UserData does not include userId. Can't make request for visible products!");
    consolePrint(error->localizedDescription());
    return delivered(std::nullopt, error);
  }
  // The cached list answers only the query it was made for: a later page or
  // another order must not be answered with the first list.
  const std::string query = visibleQuery(orderType, page, pageSize);
  auto& cache = KLCacheManager::sharedInstance();
  if (auto cached = KolvaneSdk::cachedVisibleProducts()) {
    const platform::base::Any cachedQueryValue = cache.objectForKey(kVisibleProductsQueryCacheKey);
    const auto* cachedQuery = cachedQueryValue.getString();
    if (cachedQuery && *cachedQuery == query) {
      consolePrint("Returning cached visible products of size: " + std::to_string(cached->size()));
      return delivered(*cached, nullptr);
    }
  }
  // The callbacks below hold this pointer so that the object outlives the requests. It requires
  // the object to be owned by a shared_ptr already; shared_from_this throws otherwise.
  auto self = shared_from_this();
  SubscriptionsStore(networkController).fetchSubscriptions(
      [self, orderType, page, pageSize, query, delivered](Result<SubscriptionList> subscriptions) {
        if (subscriptions.isFailure()) return deliverOnMain(delivered, std::nullopt, subscriptions.error());
        // Only private subscriptions that have an id are collected. The same ids then go into two
        // requests, the one for the visible products and the one for the content infos.
        std::vector<std::string> privateIds;
        for (const auto& s : subscriptions.value()) {
          if (!s || !s->isPrivate()) continue;
          if (auto id = s->id()) privateIds.push_back(*id);
        }
        ProductsStore(self->networkController)
            .fetchVisibleProducts(self->userData->userId, privateIds, orderType, page, pageSize,
                                  [self, privateIds, query, delivered](Result<ProductList> visible) {
                                    if (visible.isFailure()) return delivered(std::nullopt, visible.error());
                                    self->fetchProductsWithContent(
                                        visible.value(), privateIds,
                                        [query, delivered](std::optional<ProductList> withContent, platform::ErrorPtr error) {
                                          // A failed join leaves the cache untouched, so an
                                          // earlier list stays there along with its own query.
                                          if (!withContent) return delivered(std::nullopt, error);
                                          // Filtering comes before grouping here, so a product
                                          // without mobile media becomes neither a film of the
                                          // list nor a variant of one. Grouping first would let
                                          // such a product stay in on the strength of a playable
                                          // variant.
                                          const auto playable = asProducts(keepMobilePlayable(asProtocolList(*withContent)));
                                          auto grouped = asProtocolList(groupVariants(playable));
                                          auto& cache = KLCacheManager::sharedInstance();
                                          // The cache gets its own copy of the list, which is why
                                          // the original can still be moved to the callback below.
                                          // Both lists point to the same product records. The
                                          // query has to be stored along with the list, since the
                                          // lookup above accepts the list only when the stored
                                          // query equals the requested one.
                                          cache.setObject(std::make_shared<Products>(grouped), KolvaneSdk::kVisibleProductsCacheKey);
                                          cache.setObject(platform::base::Any(query), kVisibleProductsQueryCacheKey);
                                          delivered(std::move(grouped), nullptr);
                                        });
                                  });
      });
}

void ProductsApi::visibleWithOrderType(const std::optional<std::string>& orderType, std::optional<std::int64_t> page,
                                       std::optional<std::int64_t> pageSize, Callback callback) const {
  loadVisibleProducts(orderType, page, pageSize, std::move(callback));
}

// Loads the visible list without order, page or size, that is for the query
// "order=-;page=-;size=-", and delivers what the match function makes of it. The match function is
// called only with a list that is present. Results go through the main queue even when the list
// came straight from the cache.
void ProductsApi::matchVisible(std::function<std::optional<Products>(const std::optional<Products>&)> match,
                               Callback callback) const {
  loadVisibleProducts(std::nullopt, std::nullopt, std::nullopt,
                      [match = std::move(match), callback = std::move(callback)](std::optional<Products> visible,
                                                                                 platform::ErrorPtr error) {
                        // A visible step that failed is reported, not read as an empty answer.
                        if (!visible) return deliverOnMain(callback, std::nullopt, error);
                        deliverOnMain(callback, match(visible), nullptr);
                      });
}

void ProductsApi::withIds(const std::vector<std::string>& ids, Callback callback) const {
  matchVisible([ids](const std::optional<Products>& visible) { return visibleInPurchaseGroups(visible, ids); },
               std::move(callback));
}

namespace {
// Keeps on-demand products in their given order. With purchasedOnly set, a product must also carry
// the purchase mark at the time of this call.
ProductsApi::Products onDemandOf(const ProductList& products, bool purchasedOnly) {
  ProductsApi::Products kept;
  for (const auto& p : products) {
    if (p && p->type == ProductType::onDemand && (!purchasedOnly || p->isPurchased())) kept.push_back(p);
  }
  return kept;
}
}  // namespace

void ProductsApi::recommendedWithCallback(Callback callback) const {
  if (!userData) {
    auto error = apiError("kol", -1, "UserData does not include userId. Can't make request for recommended products!");
    consolePrint(error->localizedDescription());
    return callback(std::nullopt, error);
  }
  auto self = shared_from_this();
  ProductsStore(networkController).fetchRecommendedProducts(userData->userId, [self, callback](Result<ProductList> result) {
    if (result.isFailure()) return deliverOnMain(callback, std::nullopt, result.error());
    const auto list = onDemandOf(result.value(), false);
    // The recommended products serve only as a source of purchase group ids. What is delivered are
    // the visible records, in the visible list's order: recommended C, A against visible A, B, C
    // gives A, C.
    self->matchVisible([list](const auto& visible) { return visibleInPurchaseGroupsOf(list, visible); }, callback);
  });
}

void ProductsApi::favouriteWithCallback(Callback callback) const {
  if (!userData) {
    auto error = apiError("kol", -1, "UserData does not include userId. Can't make favorute products request!");
    consolePrint(error->localizedDescription());
    return callback(std::nullopt, error);
  }
  auto self = shared_from_this();
  ProductsStore(networkController).fetchFavouriteProducts(userData->userId, [self, callback](Result<ProductList> result) {
    if (result.isFailure()) return deliverOnMain(callback, std::nullopt, result.error());
    const auto list = onDemandOf(result.value(), false);
    // As with recommendations, the favourites only choose among the visible products, so a
    // favourite that is not in the visible list does not appear.
    self->matchVisible([list](const auto& visible) { return visibleInPurchaseGroupsOf(list, visible); }, callback);
  });
}

// The product request itself takes no user id, so user data is first checked when the visible list
// is loaded. Without it the error therefore arrives on the main queue, after the products have
// been fetched.
void ProductsApi::purchasedWithCallback(Callback callback) const {
  auto self = shared_from_this();
  ProductsStore(networkController).fetchProducts([self, callback](Result<ProductList> result) {
    if (result.isFailure()) return deliverOnMain(callback, std::nullopt, result.error());
    const auto list = onDemandOf(result.value(), true);
    self->matchVisible([list](const auto& visible) { return visibleInPurchaseGroupsOf(list, visible); }, callback);
  });
}

// ---- ranked products ----

void ProductsApi::allFromStatistics(ProductStatistics statistics,
                                    const std::optional<std::vector<std::string>>& subscriptionIds,
                                    std::optional<std::int64_t> page, std::optional<std::int64_t> pageSize,
                                    Callback callback) const {
  auto self = shared_from_this();
  // The most purchased products come as products, so they only need their contents joined. The
  // other rankings come as content infos and take the longer road below, from infos to contents to
  // the products that have those contents' media.
  if (statistics == ProductStatistics::mostPurchased) {
    ProductsStore(networkController).fetchMostPurchasedProducts([self, callback](Result<ProductList> result) {
      if (result.isFailure()) return deliverOnMain(callback, std::nullopt, result.error());
      ProductList withIds;
      for (const auto& p : result.value()) {
        if (p && p->id) withIds.push_back(p);
      }
      // Stays empty when there is no active basic subscription or it has no id, and the content
      // info request is then made without subscription ids.
      std::optional<std::vector<std::string>> within;
      if (auto basic = self->activeBasicSubscription()) {
        if (auto id = basic->id()) within = std::vector<std::string>{*id};
      }
      self->fetchProductsWithContent(withIds, within, [callback](std::optional<ProductList> products, platform::ErrorPtr error) {
        if (!products) return deliverOnMain(callback, std::nullopt, error);
        // No grouping takes place on this road: products of the same film stay separate entries,
        // in the order in which the store sent them.
        deliverOnMain(callback, keepMobilePlayable(asProtocolList(*products)), nullptr);
      });
    });
    return;
  }
  ContentInfoStore(networkController)
      .fetchContentInfoFromStatistics(statistics, subscriptionIds, page, pageSize, [self, callback](Result<ContentInfoStore::ContentInfos> infos) {
        ProductsManager::fetchContentForContentInfos(infos, self->networkController, [self, callback](Result<Contents> contents) {
          if (contents.isFailure()) {
            consolePrint("Operation failed - get Top Rated content " + StoreSupport::describe(contents.error()));
            return deliverOnMain(callback, std::nullopt, contents.error());
          }
          const Contents all = contents.value();
          const auto mediaIds = contentMediaIds(all);
          ProductsStore(self->networkController).fetchProducts([all, mediaIds, callback](Result<ProductList> result) {
            // The nested lambdas capture by reference, so both filters have to call back before
            // they return. A filter that answered later would read variables that are already
            // gone.
            ProductsStore::filterProductsOfType(result, ProductType::onDemand, [&](Result<ProductList> onDemand) {
              ProductsStore::filterProductsWithItemIds(onDemand, mediaIds, [&](Result<ProductList> kept) {
                if (kept.isFailure()) {
                  consolePrint("Operation failed - get get Top Rated content " + StoreSupport::describe(kept.error()));
                  return deliverOnMain(callback, std::nullopt, kept.error());
                }
                ProductList linked;
                const auto index = contentsByMedia(all);
                // Linking has to be done before groupVariants, which drops a one-item product that
                // has no content info id. The index is built once for the whole list.
                for (const auto& p : kept.value()) linked.push_back(attachIndexed(p, index));
                // Grouping comes before the filter here, the reverse of the visible list. A film
                // without mobile media of its own is therefore kept if one of its variants has
                // some, and unplayable variants stay attached to it.
                deliverOnMain(callback, keepMobilePlayable(asProtocolList(groupVariants(linked))), nullptr);
              });
            });
          });
        });
      });
}

// ---- products of a type, of a subscription ----

void ProductsApi::allOf(int productType, ProductsCallback callback) const {
  // Holds the answers of two requests that run side by side. An empty optional means that the
  // request failed, which is different from a list that arrived with nothing in it.
  struct Join {
    std::mutex mutex;
    std::optional<ProductList> products;
    std::optional<SubscriptionList> subscriptions;
  };
  auto join = std::make_shared<Join>();
  auto group = std::make_shared<platform::dispatch::Group>();
  group->enter();
  ProductsStore(networkController).fetchProducts([join, group, productType](Result<ProductList> result) {
    ProductsStore::filterProductsOfType(result, static_cast<ProductType>(productType), [&](Result<ProductList> kept) {
      if (kept.isFailure()) {
        consolePrint("Failed to get Live Products. Error:" + StoreSupport::describe(kept.error()));
      } else {
        consolePrint("Got Products for Live: " + std::to_string(kept.value().size()));
        std::lock_guard lock(join->mutex);
        join->products = kept.value();
      }
    });
    // Leaves after the filter has stored its result, and on failure as well. Each enter needs
    // exactly one leave; with one missing, the callback would never be called.
    group->leave();
  });
  group->enter();
  SubscriptionsStore(networkController).fetchSubscriptions([join, group](Result<SubscriptionList> result) {
    if (result.isFailure()) {
      consolePrint("Failed to get subscriptions. Error: " + StoreSupport::describe(result.error()));
    } else {
      consolePrint("Got subscriptions: " + std::to_string(result.value().size()));
      std::lock_guard lock(join->mutex);
      join->subscriptions = result.value();
    }
    group->leave();
  });
  // Registered after both enters, so the group cannot be found empty between the two requests,
  // even if the first one answers at once.
  group->notify(platform::dispatch::main(), [join, group, callback = std::move(callback)] {
    std::lock_guard lock(join->mutex);
    // A failed request and an empty list end in the same general error; the cause is only in the
    // console lines above. If both lists have entries but no product belongs to an available
    // subscription, the callback gets an empty list and no error.
    if (!join->products || !join->subscriptions || join->products->empty() || join->subscriptions->empty()) {
      return callback(std::nullopt, apiError("Kolvane", -1, "Could not foundn products for subscriptions"));
    }
    callback(productsInSubscriptions(*join->products, availableSubscriptions(*join->subscriptions)), nullptr);
  });
}

// Keeps the products that have a purchase term for this subscription. A null subscription gives an
// empty list, not an error. The callback is called directly from the fetch's answer, without a hop
// to the main queue.
void ProductsApi::productsForSubscription(const std::shared_ptr<Subscription>& subscription,
                                          ProductsCallback callback) const {
  ProductsStore(networkController).fetchProducts([subscription, callback](Result<ProductList> result) {
    if (result.isFailure()) return callback(std::nullopt, result.error());
    SubscriptionList one;
    if (subscription) one.push_back(subscription);
    callback(productsInSubscriptions(result.value(), one), nullptr);
  });
}

// Takes the list and error of an earlier step as they came and passes a failure on through the
// main queue. Success also ends there, since fetchProductsWithContent answers on it. A product
// goes on if it has at least one on-demand item, whatever its own type is.
void ProductsApi::productsWithContentForSubscription(std::optional<ProductList> products, platform::ErrorPtr error,
                                                     ProductsCallback callback) const {
  if (!products) {
    return platform::dispatch::main()->async([callback = std::move(callback), error] { callback(std::nullopt, error); });
  }
  ProductList onDemand;
  for (const auto& p : *products) {
    if (p && p->containsItemTypes({KLProductItemTypeOnDemand})) onDemand.push_back(p);
  }
  std::optional<std::vector<std::string>> within;
  if (auto basic = activeBasicSubscription()) {
    if (auto id = basic->id()) within = std::vector<std::string>{*id};
  }
  fetchProductsWithContent(onDemand, within, [callback = std::move(callback)](std::optional<ProductList> list, platform::ErrorPtr e) {
    if (!list) return callback(std::nullopt, e);
    callback(groupVariants(*list), nullptr);
  });
}

// ---- purchase ----

void ProductsApi::purchaseProductWithProductItem(const ProductPurchasableItemViewModelProtocol& productItem,
                                                 std::function<void(std::shared_ptr<Product>, platform::ErrorPtr)> callback) const {
  // The values are given by position, so their order has to follow the fields of PurchaseParams.
  // Parts the item lacks are sent as empty strings; without user data the region and user id are
  // empty too, and the language is "en".
  ProductsStore::PurchaseParams params{
      productItem.purchaseGroupId().value_or(""),
      productItem.priceItemId().value_or(""),
      productItem.offerVersion().value_or(""),
      KLDeviceManager::sharedInstance().getDeviceUID(),
      productItem.subscriptionId().value_or(""),
      userData ? userData->regionId : std::string(),
      userData ? userData->userId : std::string(),
      userData ? userData->language : std::string("en"),
  };
  ProductsStore(networkController).purchaseProduct(params, [callback = std::move(callback)](Result<std::shared_ptr<Product>> result) {
    if (result.isFailure()) consolePrint("Operation failed - purchase vod " + StoreSupport::describe(result.error()));
    // Through the main queue twice, as the screens expect.
    platform::dispatch::main()->async([callback, result] {
      platform::dispatch::main()->async([callback, result] {
        if (result.isFailure()) return callback(nullptr, result.error());
        callback(result.value(), nullptr);
      });
    });
  });
}

// ---- contents ----

void ProductsApi::fetchProductsWithContent(const ProductList& products,
                                           const std::optional<std::vector<std::string>>& subscriptionIds,
                                           ProductsCallback callback) const {
  // Ids are gathered from all products into one flat list, so a batch can hold items of several
  // products and one product can be spread over several batches. Products without items add
  // nothing and so can never be matched.
  std::vector<std::string> mediaIds;
  for (const auto& product : products) {
    if (!product) continue;
    if (!product->items) {
      consolePrint("Product has no purchaseItems!");
      continue;
    }
    for (const auto& item : *product->items) mediaIds.push_back(item->id);
  }
  // Shared by the callbacks of all requests below and by the final block, which keep it alive
  // after this method has returned.
  struct Fetch {
    std::mutex mutex;
    std::vector<bool> matched;  // by input position: each product once, in input order
    std::optional<ProductList> purchased;
  };
  auto fetch = std::make_shared<Fetch>();
  fetch->matched.assign(products.size(), false);
  auto group = std::make_shared<platform::dispatch::Group>();
  // A local copy for the callbacks to capture, so that they do not use this object after the call
  // has returned.
  const auto networkController = this->networkController;

  // Cuts the ids into batches, the last one taking what remains. If the limit were 50, 120 ids
  // would make batches of 50, 50 and 20, and a batch of one id uses the single-media resource.
  // Without ids the loop does not run at all.
  for (std::size_t start = 0; start < mediaIds.size(); start += kMediaIdsPerRequest) {
    const std::vector<std::string> batch(mediaIds.begin() + static_cast<std::ptrdiff_t>(start),
                                         mediaIds.begin() + static_cast<std::ptrdiff_t>(std::min(mediaIds.size(), start + kMediaIdsPerRequest)));
    const Resource resource = batch.size() == 1 ? Resource::contentMedia(batch.front()) : Resource::contentMediaItems(batch, std::nullopt);
    platform::ErrorPtr error;
    const auto request = NetworkRequest(resource).urlRequest(&error);
    if (!request) {
      consolePrint("Failed to fetch Content. Error: " + StoreSupport::describe(error));
      // Skipped before the group is entered, so the count stays balanced. The products of this
      // batch are left out unless another batch finds one of their items.
      continue;
    }
    group->enter();
    auto operation = RequestOperation::initWithRequest(*request);
    operation->setOnFinished([fetch, group, products, subscriptionIds, networkController](Result<Response> result) {
      ProductsManager::handleContentMediaResponse(result, [&](Result<ProductsManager::ContentMediaList> media) {
        ProductsManager::fetchContentInfoForMedia(media, networkController, subscriptionIds,
                                                  [fetch, group, products](Result<Contents> contents) {
          if (contents.isFailure()) {
            consolePrint("Failed to fetch Content. Error: " + StoreSupport::describe(contents.error()));
          } else {
            const auto index = contentsByMedia(contents.value());
            for (std::size_t i = 0; i < products.size(); ++i) {
              const auto& product = products[i];
              if (!product || !hasItemIn(*product, index)) continue;
              attachIndexed(product, index);
              // The lock is needed even though each position is written on its own: vector<bool>
              // packs its flags into shared words, so two batches setting neighbouring positions
              // would touch the same memory.
              std::lock_guard lock(fetch->mutex);
              fetch->matched[i] = true;
            }
          }
          // Reached on success and failure alike. A failed batch only prints a line, and the other
          // batches can still deliver their products.
          group->leave();
        });
      });
    });
    networkController->queue().addOperation(operation);
  }

  platform::ErrorPtr purchasedError;
  // If this request cannot be built, the purchased list stays missing and the whole call ends in
  // an error, however many contents were found.
  if (const auto request = NetworkRequest(Resource::productsPurchased()).urlRequest(&purchasedError)) {
    group->enter();
    auto operation = RequestOperation::initWithRequest(*request);
    operation->setOnFinished([fetch, group](Result<Response> result) {
      ProductsStore::handlePurchasedProductsResponse(result, [&](Result<ProductList> purchased) {
        if (purchased.isFailure()) {
          consolePrint("Failed to get purchased products. Error: " + StoreSupport::describe(purchased.error()));
          return;
        }
        std::lock_guard lock(fetch->mutex);
        fetch->purchased = purchased.value();
      });
      // Stands outside the handler, so the early return on failure does not skip it.
      group->leave();
    });
    networkController->queue().addOperation(operation);
  }

  // Runs once the batches and the purchased request are done. The result is put together by
  // position, so products keep their input order whichever batch answered first. The lock is
  // released before the callback is called.
  group->notify(platform::dispatch::main(), [fetch, group, products, callback = std::move(callback)] {
    ProductList result;
    std::optional<ProductList> purchased;
    {
      std::lock_guard lock(fetch->mutex);
      for (std::size_t i = 0; i < products.size(); ++i) {
        if (fetch->matched[i]) result.push_back(products[i]);
      }
      purchased = fetch->purchased;
    }
    // Both halves are needed: the contents found and the purchased list.
    if (result.empty() || !purchased) return callback(std::nullopt, apiError("kol", 0, "Failed to Fetch Products with content."));
    logPurchasedPackageItems(result, *purchased);
    callback(std::move(result), nullptr);
  });
}

std::shared_ptr<Product> ProductsApi::attachContent(const std::shared_ptr<Product>& product, const Contents& contents) {
  return attachIndexed(product, contentsByMedia(contents));
}

// Only prints: it looks for packages containing a film that is also among the purchased on-demand
// items. The products are returned as they were given, with nothing removed or marked. Contents
// have to be attached first, since items without one are passed over.
const ProductList& ProductsApi::logPurchasedPackageItems(const ProductList& products, const ProductList& purchased) {
  std::set<std::string> bought;
  for (const auto& p : purchased) {
    if (!p || !p->items) continue;
    for (const auto& item : *p->items) {
      if (item->type == KLProductItemTypeOnDemand) bought.insert(item->id);
    }
  }
  if (bought.empty()) return products;
  for (const auto& product : products) {
    if (!product || !product->isPackage() || !product->items) continue;
    for (const auto& item : *product->items) {
      const auto content = item->content();
      const auto mediaId = content ? content->media->id() : std::nullopt;
      if (!mediaId || !bought.count(*mediaId)) continue;
      consolePrint("======= Product Package with item purchased ======\nProduct:" + product->title().value_or("nil") +
                   "\nInfo: " + content->info->title().value_or("nil") + "\n===============");
    }
  }
  return products;
}

// ---- the list operations ----

bool ProductsApi::matchesPurchaseGroups(const KLProductProtocol& product, const std::set<std::string>& groups) {
  const auto own = product.purchaseGroupId();
  if (!own) return false;
  if (groups.count(*own)) return true;
  for (const auto& variant : product.productVariants()) {
    if (!variant) continue;
    if (auto id = variant->purchaseGroupId(); id && groups.count(*id)) return true;
  }
  return false;
}

std::optional<ProductsApi::Products> ProductsApi::visibleInPurchaseGroupsOf(const Products& list,
                                                                            const std::optional<Products>& visible) {
  std::vector<std::string> ids;
  for (const auto& p : list) {
    if (auto id = p ? p->purchaseGroupId() : std::nullopt) ids.push_back(*id);
  }
  return visibleInPurchaseGroups(visible, ids);
}

// Filters the visible list, keeping its order; the order of the ids and repeated ids make no
// difference. A missing list stays missing, while a list without matches becomes an empty one.
std::optional<ProductsApi::Products> ProductsApi::visibleInPurchaseGroups(const std::optional<Products>& visible,
                                                                          const std::vector<std::string>& ids) {
  if (!visible) return std::nullopt;
  const std::set<std::string> groups(ids.begin(), ids.end());
  Products kept;
  for (const auto& p : *visible) {
    if (p && matchesPurchaseGroups(*p, groups)) kept.push_back(p);
  }
  return kept;
}

// Joins one-item products of the same film under the first of them and puts packages after the
// films. For items with infos x, y, x the result is the first and second product, with the third
// as a variant of the first. A product that is no package and has no content info id is dropped.
// The variants are set on the shared record itself, not on a copy.
ProductList ProductsApi::groupVariants(const ProductList& products) {
  ProductList packages, singles;
  for (const auto& p : products) {
    if (!p) continue;
    if (p->isPackage()) {
      packages.push_back(p);
    } else if (p->items && p->contentInfoId()) {
      singles.push_back(p);
    }
  }
  // Films in the order of their first product, so the list does not
  // reshuffle from one answer to the next. One pass with an index by
  // content info: a store lists thousands of products.
  std::unordered_map<std::string, std::size_t> firstOfInfo;
  std::vector<std::vector<std::shared_ptr<Product>>> variants;
  ProductList films;
  for (const auto& single : singles) {
    // The stored number is the position the film is about to take, as it is pushed only when the
    // id is new. Films and variants must grow together, because the same number is used for both.
    auto [at, first] = firstOfInfo.try_emplace(*single->contentInfoId(), films.size());
    if (first) {
      films.push_back(single);
      variants.emplace_back();
    } else {
      variants[at->second].push_back(single);
    }
  }
  for (std::size_t i = 0; i < films.size(); ++i) {
    // A film without further products is left alone, so variants set on its record earlier are not
    // cleared.
    if (!variants[i].empty()) films[i]->setVariantProducts(std::move(variants[i]));
  }
  films.insert(films.end(), packages.begin(), packages.end());
  return films;
}

// Keeps a product if it, or at least one of its variants, has a content with mobile media.
// Variants are asked only when the product itself has none, and the search stops at the first hit.
ProductsApi::Products ProductsApi::keepMobilePlayable(const Products& products) {
  auto playable = [](const KLProductProtocol& p) {
    for (const auto& content : p.contentItems()) {
      if (!content) continue;
      for (const auto& media : content->contentMediaItems()) {
        if (media && media->hasMobileMediaResource()) return true;
      }
    }
    return false;
  };
  Products kept;
  for (const auto& p : products) {
    if (!p) continue;
    bool keep = playable(*p);
    if (!keep) {
      for (const auto& variant : p->productVariants()) {
        if (variant && playable(*variant)) {
          keep = true;
          break;
        }
      }
    }
    if (keep) kept.push_back(p);
  }
  return kept;
}

SubscriptionList ProductsApi::availableSubscriptions(const SubscriptionList& subscriptions) {
  SubscriptionList kept;
  for (const auto& s : subscriptions) {
    if (s && Subscription::visiblePredicate()(*s)) kept.push_back(s);
  }
  return kept;
}

// A product belongs if at least one of its purchase terms names one of the subscriptions. Products
// without purchase terms are left out, and subscriptions without an id cannot match.
ProductList ProductsApi::productsInSubscriptions(const ProductList& products, const SubscriptionList& subscriptions) {
  std::set<std::string> ids;
  for (const auto& s : subscriptions) {
    if (auto id = s ? s->id() : std::nullopt) ids.insert(*id);
  }
  ProductList kept;
  for (const auto& p : products) {
    if (!p) continue;
    const auto infos = p->purchaseInfoList();
    if (!infos) continue;
    if (std::any_of(infos->begin(), infos->end(), [&](const auto& info) {
          const auto id = info->subscriptionId();
          return id && ids.count(*id);
        })) {
      kept.push_back(p);
    }
  }
  return kept;
}

// The first match in list order, or null when there is none or no active subscriptions are set.
// Callers then ask for contents without a subscription.
std::shared_ptr<Subscription> ProductsApi::activeBasicSubscription() const {
  if (!activeSubscriptions) return nullptr;
  for (const auto& s : *activeSubscriptions) {
    if (s && Subscription::activeBasicPredicate()(*s)) return s;
  }
  return nullptr;
}

// Contents without media or without a media id are passed over, so positions in the result need
// not line up with the contents. Repeated ids are kept.
std::vector<std::string> ProductsApi::contentMediaIds(const Contents& contents) {
  std::vector<std::string> ids;
  for (const auto& c : contents) {
    if (auto id = c && c->media ? c->media->id() : std::nullopt) ids.push_back(*id);
  }
  return ids;
}

}  // namespace lumidor
