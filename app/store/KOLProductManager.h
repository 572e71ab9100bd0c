// Marks one product as a favourite, or removes the mark, for the product
// options screen.
#pragma once
#include <functional>
#include <memory>

#include "platform/base/Error.h"

namespace lumidor {

class KLProduct;

class KOLProductManager {
 public:
  using Callback = std::function<void(bool success, platform::base::ErrorPtr error)>;

  explicit KOLProductManager(std::shared_ptr<KLProduct> product) : product_(std::move(product)) {}
  static std::shared_ptr<KOLProductManager> initWithProduct(std::shared_ptr<KLProduct> product) {
    return std::make_shared<KOLProductManager>(std::move(product));
  }

  const std::shared_ptr<KLProduct>& product() const { return product_; }
  // Asks a new store of the older facade to mark (unmark) the product;
  // returns at once, the store's answer reaches the callback unchanged on
  // the main queue: (YES, nil) or (NO, error). A missing callback drops it.
  void markFavouriteWithCallback(Callback callback);
  void unmarkFavouriteWithCallback(Callback callback);

 private:
  std::shared_ptr<KLProduct> product_;
};

}  // namespace lumidor
