// The store's categories: the film store's (collected by tag, with the
// system categories behind them) and the raw ones with system categories.
#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLStoreCategory.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLStoreCategoriesResponse.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "store/KOLStore.h"
#include "store/KOLStoreCategoriesDataProvider.h"
#include "store/KOLStoreSupport.h"

namespace lumidor {

using namespace store_support;

namespace {

// The raw and the completed category lists hold titles in the request's
// language for the profile's region: both are in the key.
std::string categoriesKey(const char* name) {
  // With region "SE" and language "sv" the name "storeCategories" gives "storeCategories-SE-sv",
  // so a change of either one leads to a separate entry.
  return platform::base::format("%@-%@-%@", name, KLUserManager::sharedInstance().getRegion(),
                                KLUserRequestsSupport::currentLanguage());
}

}  // namespace

// Collects through a provider made for this one call, then lets the builder join the tagged
// categories with the system ones. An error from the provider ends the call before anything is
// built.
std::optional<KOLStore::CategoryList> KOLStore::syncCategoriesWithError(ErrorPtr* error) {
  KOLStoreCategoriesDataProvider provider(KLRestAPIManager::sharedInstance(), KLCacheManager::sharedInstance(),
                                          KLConfigurationManager::sharedInstance());
  ErrorPtr providerError;
  auto categories = provider.storeCategoriesWithError(&providerError);
  if (providerError) {
    platform::base::setError(error, providerError);
    KLLog(3, "Failed to get categories from categories data provider. Error: %@", describe(providerError));
    return std::nullopt;
  }
  // A failed collection is logged by the collector and gives nothing, with
  // no error and not even the system categories.
  return KOLStoreCategoriesBuilder(std::move(categories), provider.systemCategories()).build();
}

void KOLStore::categoriesWithCompletionHandler(std::function<void(std::optional<CategoryList>, ErrorPtr)> completion) {
  // The captured pointer keeps the store alive until the work has run, so the store must already
  // be owned by a shared_ptr when this is called.
  auto self = shared_from_this();
  platform::dispatch::global()->async([self, completion = std::move(completion)] {
    ErrorPtr error;
    auto categories = self->syncCategoriesWithError(&error);
    if (!completion) return;
    // An empty list is handed over as no list. The error beside it can still be null, as when the
    // collection ran without a provider error but found nothing, so a completion must test the
    // list and not the error.
    if (!categories || categories->empty()) {
      categories.reset();
    } else {
      error = nullptr;
    }
    platform::dispatch::main()->async([completion, categories = std::move(categories), error] {
      completion(categories, error);
    });
  });
}

std::optional<KOLStore::CategoryList> KOLStore::p_fetchChannelCategoriesWithError(ErrorPtr* error) {
  const std::string key = categoriesKey("storeCategories");
  if (Any cached = freshEntry(key); !cached.isNull()) return unpackList<KLStoreCategory>(cached);
  auto request = restApiManager_->requestStoreCategoriesWithQueryParams(std::nullopt);
  // A failed request leaves before the cache write below, so the next call asks again.
  if (failedRequest(request, error, "Failed to retrieve store categories. Error: %@")) return std::nullopt;
  KLCacheManager::sharedInstance().setObject(packList(request->storeCategories()), key, KLCacheType::DEFAULT);
  return request->storeCategories();
}

std::optional<KOLStore::CategoryList> KOLStore::p_addSystemCategories(const std::optional<CategoryList>& categories) {
  // Absent stays absent: adding the system categories to a failed fetch would make it look like a
  // short but valid list.
  if (!categories) return std::nullopt;
  CategoryList all = *categories;
  for (auto& category : KLStoreCategory::systemCategories()) all.push_back(std::move(category));
  return all;
}

// Two cache layers meet here. The completed list has its own entry, and behind it the raw list has
// another. When the first has expired and the second is still fresh, the system categories are
// appended again without a request.
std::optional<KOLStore::CategoryList> KOLStore::syncChannelCategoriesWithError(ErrorPtr* error) {
  const std::string key = categoriesKey("channelCategories");
  if (Any cached = freshEntry(key); !cached.isNull()) return unpackList<KLStoreCategory>(cached);
  auto all = p_addSystemCategories(p_fetchChannelCategoriesWithError(error));
  if (all) KLCacheManager::sharedInstance().setObject(packList(*all), key, KLCacheType::DEFAULT);
  return all;
}

}  // namespace lumidor
