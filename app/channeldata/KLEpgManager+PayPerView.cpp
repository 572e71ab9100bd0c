// Guide programmes sold as pay-per-view: the live products of the newer
// road name them among their items.
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "channeldata/KLEpgManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLProgram.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Product.h"
#include "pipeline/ProductsApi.h"
#include "platform/dispatch/Dispatch.h"
#include "model/KLProductProtocol.h"

namespace lumidor {

void KLEpgManager::programsForChannelIdList(const std::vector<Any>& channelIds, Date andDate,
                                            std::function<void(Programs)> completion) {
  // The day's programmes and the live products are read at once; the later
  // of the two marks the pay-per-view programmes and answers.
  struct Join {
    std::mutex mutex;
    std::optional<Programs> programs;
    bool productsAnswered = false;
    std::optional<ProductList> products;
    std::function<void(Programs)> completion;
  };
  auto join = std::make_shared<Join>();
  join->completion = std::move(completion);
  auto finish = [](const std::shared_ptr<Join>& join) {
    // Marking walks every programme: never on the main thread.
    platform::dispatch::global()->async([join] {
      Programs programs = std::move(*join->programs);
      if (join->products) p_markPayPerView(programs, *join->products);
      platform::dispatch::main()->async(
          [completion = std::move(join->completion), programs = std::move(programs)]() mutable {
            if (completion) completion(std::move(programs));
          });
    });
  };
  // The guide is read from the database and maybe the middleware: never on the main thread.
  platform::dispatch::global()->async([join, finish, channelIds, andDate] {
    Programs programs = programListForChannelIdList(channelIds, andDate);
    std::unique_lock lock(join->mutex);
    join->programs = std::move(programs);
    if (!join->productsAnswered) return;
    lock.unlock();
    finish(join);
  });
  KolvaneSdk::sharedInstance().productsAPI()->allOf(
      static_cast<int>(ProductType::live), [join, finish](std::optional<ProductList> products, ErrorPtr error) {
        if (!products) {
          KLLog(2, "No live products for pay-per-view: %@", error ? error->localizedDescription() : std::string());
        }
        std::unique_lock lock(join->mutex);
        join->products = std::move(products);
        join->productsAnswered = true;
        if (!join->programs) return;
        lock.unlock();
        finish(join);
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
