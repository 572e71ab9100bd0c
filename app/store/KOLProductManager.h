// Marks one product as a favourite, or removes the mark, for the product
// options screen: a record of either road (the older layer's KLProduct or
// the request pipeline's Product).
#pragma once
#include <functional>
#include <memory>

#include "platform/base/Error.h"

namespace lumidor {

class KLProductProtocol;

class KOLProductManager {
 public:
  using Callback = std::function<void(bool success, platform::base::ErrorPtr error)>;

  explicit KOLProductManager(std::shared_ptr<KLProductProtocol> product) : product_(std::move(product)) {}
  static std::shared_ptr<KOLProductManager> initWithProduct(std::shared_ptr<KLProductProtocol> product) {
    return std::make_shared<KOLProductManager>(std::move(product));
  }

  const std::shared_ptr<KLProductProtocol>& product() const { return product_; }
  // Asks a new store of the older facade to mark (unmark) the product;
  // returns at once, the store's answer reaches the callback unchanged on
  // the main queue: (YES, nil) or (NO, error). A missing callback drops it.
  void markFavouriteWithCallback(Callback callback);
  void unmarkFavouriteWithCallback(Callback callback);

 private:
  std::shared_ptr<KLProductProtocol> product_;
};

}  // namespace lumidor
