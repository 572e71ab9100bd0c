/*
 * Builds the store, guards its own fields and fetches store products from the middleware. The
 * services, recommendations, category products and number formatter are read and replaced under
 * one mutex, and the two services are created on first use over the store's request manager. The
 * full product list goes through the memory cache: a key made of region and language is looked up,
 * a miss is requested, and a good answer is kept under that same key. Queries by product type and
 * order skip the cache and go to the middleware on each call.
 */
#include "store/KOLStore.h"

#include <algorithm>

#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/records/KLChannelInfo.h"
#include "middleware/responses/KLContentInfoResponse.h"
#include "middleware/responses/KLContentMediaResponse.h"
#include "middleware/records/KLProduct.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/responses/KLStoreProductsResponse.h"
#include "middleware/records/KLPurchaseItem.h"
#include "middleware/records/KLSubscription.h"
#include "middleware/responses/KLSubscriptionsResponse.h"
#include "middleware/records/KOLContentMedia.h"
#include "core/Console.h"
#include "platform/base/Format.h"
#include "model/KLContentMediaProtocol.h"
#include "store/KLPurchaseManager.h"
#include "store/KOLStoreProducts.h"
#include "store/KOLStoreSupport.h"
#include "channeldata/KLProgramService.h"
#include "channeldata/KOLChannelService.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;

using namespace store_support;

// logFormat is expected to hold one %@, which takes the described error.
void store_support::logFailure(const char* logFormat, const ErrorPtr& error) { KLLog(3, logFormat, describe(error)); }

// The error is logged when it is made, so a missing session leaves a trace even if the caller gave
// no place for the error.
ErrorPtr store_support::noSession() {
  ErrorPtr error = KLError::errorWithCode(20011);
  KLLog(3, "%@", error->localizedDescription());
  return error;
}

KOLStore::KOLStore(std::shared_ptr<KLRestAPIManager> restApiManager)
    : restApiManager_(std::move(restApiManager)),
      numberFormatter_(std::make_shared<platform::foundation::NumberFormatter>()) {
  numberFormatter_->setNumberStyle(platform::foundation::NumberFormatter::Style::decimal);
}

std::shared_ptr<KOLStore> KOLStore::initWithRestApiManager(std::shared_ptr<KLRestAPIManager> restApiManager) {
  // The constructor is private, so std::make_shared cannot reach it and plain new is used. The
  // store must be owned by a shared_ptr from the start, because its asynchronous methods call
  // shared_from_this.
  return std::shared_ptr<KOLStore>(new KOLStore(std::move(restApiManager)));
}

// The check and the creation happen under one lock, so two threads reading at the same time get
// the same service. After setPrograms with a null pointer the next read makes a new one.
std::shared_ptr<KLProgramService> KOLStore::programs() {
  std::lock_guard lock(mutex_);
  if (!programs_) programs_ = KLProgramService::initWithRestApiManager(restApiManager_);
  return programs_;
}

void KOLStore::setPrograms(std::shared_ptr<KLProgramService> programs) {
  std::lock_guard lock(mutex_);
  programs_ = std::move(programs);
}

// Follows the same create-once rule as programs(), under the same mutex.
std::shared_ptr<KOLChannelService> KOLStore::channels() {
  std::lock_guard lock(mutex_);
  if (!channels_) channels_ = KOLChannelService::initWithRestApiManager(restApiManager_);
  return channels_;
}

void KOLStore::setChannels(std::shared_ptr<KOLChannelService> channels) {
  std::lock_guard lock(mutex_);
  channels_ = std::move(channels);
}

KOLStore::AnyProductList KOLStore::productRecommendations() const {
  std::lock_guard lock(mutex_);
  // Returns a copy of the list, so a caller can walk it while a new answer replaces the held one.
  // The product records themselves stay shared.
  return productRecommendations_;
}

platform::base::Dictionary KOLStore::categoryProducts() const {
  std::lock_guard lock(mutex_);
  return categoryProducts_;
}

void KOLStore::setCategoryProducts(platform::base::Dictionary categoryProducts) {
  std::lock_guard lock(mutex_);
  categoryProducts_ = std::move(categoryProducts);
}

// The lock covers only the pointer. Callers get the shared formatter itself, so a change to its
// style is seen by everyone holding it.
std::shared_ptr<platform::foundation::NumberFormatter> KOLStore::numberFormatter() const {
  std::lock_guard lock(mutex_);
  return numberFormatter_;
}

void KOLStore::setNumberFormatter(std::shared_ptr<platform::foundation::NumberFormatter> numberFormatter) {
  std::lock_guard lock(mutex_);
  numberFormatter_ = std::move(numberFormatter);
}

Any KOLStore::cacheItemForCacheKey(const std::string& key, std::string_view typeSelector) {
  return freshEntry(key, typeSelector);
}

void KOLStore::p_purgeFavouriteMovies() {
  consolePrint("===== PURGING CACHE FOR FAVOURITES =====");
  KLCacheManager::sharedInstance().removeObjectForKey(KLCacheManager::cacheKeyFavouriteProducts(),
                                                      KLCacheType::DEFAULT);
}

// ---- store products ----

std::string KOLStore::storeProductsKey() {
  // The products' names and texts are in the language asked for.
  return platform::base::format("storeProducts-%@-%@", KLUserManager::sharedInstance().getRegion(),
                                KLUserRequestsSupport::currentLanguage());
}

// The key is worked out at the time of the call, so only the entry of the current region and
// language goes; lists kept for other languages stay.
void KOLStore::p_purgeStoreProducts() {
  KLCacheManager::sharedInstance().removeObjectForKey(storeProductsKey(), KLCacheType::DEFAULT);
}

std::shared_ptr<const KOLStoreProducts> KOLStore::p_fetchStoreProductsWithError(ErrorPtr* error) {
  // The key is read once and used for both lookup and storing, so a change of region or language
  // during the request cannot make the two steps use different entries.
  const std::string key = storeProductsKey();
  if (Any cached = freshEntry(key); !cached.isNull()) {
    // An entry that does not hold a KOLStoreProducts is treated as a miss, and the fetched list
    // then overwrites it.
    if (auto products = cached.getObject<KOLStoreProducts>()) return products;
  }
  auto request = restApiManager_->requestStoreProducts();
  // Must come before the request is read. A failure returns without touching the cache, so the
  // next call asks again.
  if (failedRequest(request, error, "Failed to retrieve store products. Error: %@")) return nullptr;
  auto products = std::make_shared<const KOLStoreProducts>(request->storeProducts());
  // Any::object is given a non-const pointer, hence the cast. The cache and the caller then share
  // one object, so it has to be treated as read-only despite the cast.
  KLCacheManager::sharedInstance().setObject(Any::object(std::const_pointer_cast<KOLStoreProducts>(products)), key,
                                             KLCacheType::DEFAULT);
  return products;
}

namespace {

constexpr const char* kProductTypeFailure = "Failed to retrieve most watched content info. Error: %@";

}  // namespace

// Asks for one page. A failure gives no list at all, while a successful answer without products
// gives an empty one, so callers can tell the two apart.
std::optional<KOLStore::ProductList> KOLStore::p_fetchProductsWithProductType(std::int64_t productType,
                                                                             std::uint64_t orderType, const Any& page,
                                                                             const Any& pageSize, ErrorPtr* error) {
  auto request = restApiManager_->requestStoreProductsWithProductType(productType, orderType, page, pageSize);
  if (failedRequest(request, error, kProductTypeFailure)) return std::nullopt;
  return request->storeProducts();
}

// Same contract as the paged form, but sends no page or page size.
std::optional<KOLStore::ProductList> KOLStore::p_fetchProductsWithProductType(std::int64_t productType,
                                                                             std::uint64_t orderType, ErrorPtr* error) {
  auto request = restApiManager_->requestStoreProductsWithProductType(productType, orderType);
  if (failedRequest(request, error, kProductTypeFailure)) return std::nullopt;
  return request->storeProducts();
}

}  // namespace lumidor
