// KOLStore: the most-watched films of the dashboard.
#include "middleware/records/KLProduct.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLStoreProductsResponse.h"
#include "platform/dispatch/Dispatch.h"
#include "store/KOLStore.h"

namespace lumidor {

// Reads the films on the global queue and answers on the main queue with either a list or an
// error. The size is not part of the request; it only shortens the answer, so fewer films than
// asked for may come back.
void KOLStore::mostWatchedProductsWithSize(std::uint64_t size, ProductsCallback callback) {
  auto manager = restApiManager_;
  // Captures the manager and not the store, so the task does not depend on the store's lifetime.
  platform::dispatch::global()->async([manager, size, callback = std::move(callback)] {
    std::optional<ProductList> products;
    ErrorPtr error;
    auto answer = manager ? manager->requestStoreProductsWithProductType(KLProductTypeOnDemand,
                                                                         KLStoreProductsOrderMostWatched,
                                                                         platform::base::Any(1), platform::base::Any(10))
                          : nullptr;
    if (!answer) {
      error = platform::base::Error::make("kol", -1, "The most watched films could not be read.");
    } else if (answer->error()) {
      error = answer->error();
    } else {
      ProductList kept;
      for (const auto& product : answer->storeProducts()) {
        if (product && product->imageUrl() && !product->imageUrl()->empty()) kept.push_back(product);
      }
      // Only ever shortens: 8 kept with size 5 gives 5, but size 20 leaves 8, as growing would
      // append null pointers.
      if (kept.size() >= size) kept.resize(size);
      products = std::move(kept);
    }
    platform::dispatch::main()->async([callback, products = std::move(products), error] {
      if (callback) callback(products, error);
    });
  });
}

}  // namespace lumidor
