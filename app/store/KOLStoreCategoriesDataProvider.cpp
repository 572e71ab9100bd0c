/*
 * Serves store categories from the cache while the entry for the current region and language is
 * fresh, and otherwise runs a collector made for that one call. A successful result is cached for
 * later calls; a failed one is not, so the next call tries again. The builder requests nothing
 * itself and just concatenates the two lists it was given.
 */
#include "store/KOLStoreCategoriesDataProvider.h"

#include "core/KLCacheManager.h"
#include "middleware/records/KLStoreCategory.h"
#include "store/KOLStoreCategoriesDataCollector.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "platform/base/Format.h"
#include "store/KOLStoreSupport.h"

namespace lumidor {

using platform::base::Any;

KOLStoreCategoriesDataProvider::KOLStoreCategoriesDataProvider(KLRestAPIManager& restApiManager,
                                                               KLCacheManager& cacheManager,
                                                               KLConfigurationManager& configurationManager)
    : restApiManager_(restApiManager), cacheManager_(cacheManager), configurationManager_(configurationManager) {}

// Built anew on each call, so a change of region or language leads to a different entry. Region
// "US" and language "en" give "allCategories-US-en".
std::string KOLStoreCategoriesDataProvider::allCategoriesKey() {
  return platform::base::format("%@-%@-%@", "allCategories", KLUserManager::sharedInstance().getRegion(),
                                KLUserRequestsSupport::currentLanguage());
}

std::optional<KOLStoreCategoriesDataProvider::Categories> KOLStoreCategoriesDataProvider::p_allFromCache(
    KLCacheManager& cacheManager) {
  // Starts as true so that an entry counts as fresh only when the cache says so.
  bool isExpired = true;
  const Any cached = cacheManager.objectForKey(allCategoriesKey(), KLCacheType::DEFAULT, isExpired);
  if (cached.isNull() || isExpired) return std::nullopt;
  // A cached value that is not an array unpacks to nothing, which the caller treats as a miss and
  // collects again.
  return store_support::unpackList<KLStoreCategory>(cached);
}

void KOLStoreCategoriesDataProvider::p_cacheAll(const Categories& categories, KLCacheManager& cacheManager) {
  cacheManager.setObject(store_support::packList(categories), allCategoriesKey(), KLCacheType::DEFAULT);
}

std::optional<KOLStoreCategoriesDataProvider::Categories> KOLStoreCategoriesDataProvider::storeCategoriesWithError(
    platform::base::ErrorPtr*) {
  // Tests whether a list is present, not whether it has entries: a cached empty list is a hit.
  if (auto cached = p_allFromCache(cacheManager_)) return cached;
  auto collected = KOLStoreCategoriesDataCollector(restApiManager_, configurationManager_).collect();
  if (collected) p_cacheAll(*collected, cacheManager_);
  return collected;
}

KOLStoreCategoriesDataProvider::Categories KOLStoreCategoriesDataProvider::systemCategories() const {
  return KLStoreCategory::systemCategories();
}

KOLStoreCategoriesBuilder::KOLStoreCategoriesBuilder(std::optional<Categories> storeCategoires,
                                                     Categories systemCategories)
    : storeCategoires_(std::move(storeCategoires)), systemCategories_(std::move(systemCategories)) {}

std::optional<KOLStoreCategoriesBuilder::Categories> KOLStoreCategoriesBuilder::build() const {
  // A missing list is not the same as an empty one: an empty store list still yields the system
  // categories.
  if (!storeCategoires_) return std::nullopt;
  // Appends to a copy, so the members stay unchanged and build() can be called again with the same
  // result.
  Categories all = *storeCategoires_;
  all.insert(all.end(), systemCategories_.begin(), systemCategories_.end());
  return all;
}

}  // namespace lumidor
