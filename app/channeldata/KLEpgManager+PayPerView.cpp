// Guide programmes sold as pay-per-view: the live products of the newer
// road name them among their items.
#include <set>
#include <string>
#include <utility>

#include "channeldata/KLEpgManager.h"
#include "core/KLLogger.h"
#include "middleware/KLProgram.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Product.h"
#include "pipeline/ProductsApi.h"
#include "platform/dispatch/Dispatch.h"
#include "store/KLProductProtocol.h"

namespace lumidor {

void KLEpgManager::programsForChannelIdList(const std::vector<Any>& channelIds, Date andDate,
                                            std::function<void(Programs)> completion) {
  KolvaneSdk::sharedInstance().productsAPI()->allOf(
      static_cast<int>(ProductType::live),
      [channelIds, andDate, completion = std::move(completion)](std::optional<ProductList> products,
                                                                ErrorPtr error) mutable {
        if (!products) {
          KLLog(2, "No live products for pay-per-view: %@", error ? error->localizedDescription() : std::string());
        }
        // The guide is read from the database and maybe the middleware: never on the main thread.
        platform::dispatch::global()->async(
            [channelIds, andDate, products = std::move(products), completion = std::move(completion)]() mutable {
              Programs programs = programListForChannelIdList(channelIds, andDate);
              if (products) p_markPayPerView(programs, *products);
              platform::dispatch::main()->async([completion = std::move(completion), programs = std::move(programs)]() mutable {
                if (completion) completion(std::move(programs));
              });
            });
      });
}

void KLEpgManager::p_markPayPerView(const Programs& programs, const std::vector<std::shared_ptr<Product>>& products) {
  for (const auto& product : products) {
    if (!product || !product->items) continue;
    std::set<std::string> itemIds;
    for (const auto& item : *product->items) {
      if (item) itemIds.insert(item->id);
    }
    for (const auto& program : programs) {
      if (!program || !itemIds.count(program->id().stringValue())) continue;
      program->setIsPayPerView(true);
      program->addProduct(product);
    }
  }
}

}  // namespace lumidor
