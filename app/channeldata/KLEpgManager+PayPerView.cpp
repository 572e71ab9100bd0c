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
  programsForChannelIdListInParts({channelIds}, andDate,
                                  [completion = std::move(completion)](std::size_t, Programs programs, ErrorPtr) {
                                    if (completion) completion(std::move(programs));
                                  });
}

void KLEpgManager::programsForChannelIdListInParts(const std::vector<std::vector<Any>>& parts, Date andDate,
                                                   std::function<void(std::size_t part, Programs, ErrorPtr)> completion) {
  // The parts are read one after the other and the live products at once;
  // a part read once the products have answered is marked and answered.
  struct Join {
    std::mutex mutex;
    std::vector<std::optional<Programs>> read;
    std::size_t answered = 0;
    bool productsAnswered = false;
    std::optional<ProductList> products;
    ErrorPtr error;  // the day's, written before any part is read
    std::function<void(std::size_t, Programs, ErrorPtr)> completion;
    // Marking walks every programme: never on the main thread. One queue
    // for the parts keeps their answers in order.
    platform::dispatch::QueuePtr marking = platform::dispatch::makeSerial("lumidor.epg.pay-per-view");
  };
  auto join = std::make_shared<Join>();
  join->read.resize(parts.size());
  join->completion = std::move(completion);
  // Under the join's lock: answers every part read, in order, while the
  // products are known.
  auto answerReady = [](const std::shared_ptr<Join>& join) {
    while (join->productsAnswered && join->answered < join->read.size() && join->read[join->answered]) {
      const std::size_t part = join->answered++;
      join->marking->async([join, part, programs = std::move(*join->read[part])]() mutable {
        if (join->products) p_markPayPerView(programs, *join->products);
        platform::dispatch::main()->async([join, part, programs = std::move(programs)]() mutable {
          ErrorPtr error;
          {
            std::lock_guard lock(join->mutex);
            error = join->error;
          }
          if (join->completion) join->completion(part, std::move(programs), error);
        });
      });
    }
  };
  // The guide is read from the database and maybe the middleware: never on the main thread.
  platform::dispatch::global()->async([join, answerReady, parts, andDate] {
    ErrorPtr error;
    const auto map = programListForDate(andDate, &error);
    {
      std::lock_guard lock(join->mutex);
      join->error = error;
    }
    for (std::size_t part = 0; part < parts.size(); ++part) {
      Programs programs = p_programListForChannelIdListInDay(parts[part], map);
      std::lock_guard lock(join->mutex);
      join->read[part] = std::move(programs);
      answerReady(join);
    }
  });
  KolvaneSdk::sharedInstance().productsAPI()->allOf(
      static_cast<int>(ProductType::live), [join, answerReady](std::optional<ProductList> products, ErrorPtr) {
        std::lock_guard lock(join->mutex);
        join->products = std::move(products);
        join->productsAnswered = true;
        answerReady(join);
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
