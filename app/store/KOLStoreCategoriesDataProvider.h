// The film store's categories for the SDK store: from the memory cache or
// freshly collected, and the fixed system categories.
#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/Error.h"

namespace lumidor {

class KLCacheManager;
class KLConfigurationManager;
class KLRestAPIManager;
class KLStoreCategory;

class KOLStoreCategoriesDataProvider {
 public:
  using Categories = std::vector<std::shared_ptr<KLStoreCategory>>;

  KOLStoreCategoriesDataProvider(KLRestAPIManager& restApiManager, KLCacheManager& cacheManager,
                                 KLConfigurationManager& configurationManager);

  // The store categories: a fresh entry of the cache, else collected and
  // kept for the DEFAULT lifetime. One entry serves every profile of a
  // region and language: the request names the region, and the titles come
  // in the request's language. Nothing when the collection fails (`error`
  // is never written: the collector logs why).
  std::optional<Categories> storeCategoriesWithError(platform::base::ErrorPtr* error);
  // The ten system categories.
  Categories systemCategories() const;

  // The cache key of the region and language active now.
  static std::string allCategoriesKey();

 private:
  std::optional<Categories> p_allFromCache(KLCacheManager& cacheManager);
  void p_cacheAll(const Categories& categories, KLCacheManager& cacheManager);

  KLRestAPIManager& restApiManager_;
  KLCacheManager& cacheManager_;
  KLConfigurationManager& configurationManager_;
};

// Joins the store categories and the system categories into the one list
// the store hands out.
class KOLStoreCategoriesBuilder {
 public:
  using Categories = KOLStoreCategoriesDataProvider::Categories;

  KOLStoreCategoriesBuilder(std::optional<Categories> storeCategoires, Categories systemCategories);
  // The store categories in their order, then the system ones; nothing
  // when there are no store categories.
  std::optional<Categories> build() const;

 private:
  std::optional<Categories> storeCategoires_;
  Categories systemCategories_;
};

}  // namespace lumidor
