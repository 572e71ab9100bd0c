// The older SDK facade's product service.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Error.h"

namespace lumidor {

class KOLNetworkController;
class KLProductProtocol;

// Made anew by each read of KOLSdk's `productService`, over the SDK
// network controller, which this system does not have (`nc` stays empty).
// The dashboard asks the store for its most watched films
// (KOLStore::mostWatchedProductsWithSize); nothing asks this service.
class KOLProductService {
 public:
  using Block = std::function<void(std::vector<std::shared_ptr<KLProductProtocol>>, platform::base::ErrorPtr)>;

  static std::shared_ptr<KOLProductService> initWithNetworkController(std::shared_ptr<KOLNetworkController> nc) {
    return std::shared_ptr<KOLProductService>(new KOLProductService(std::move(nc)));
  }

  const std::shared_ptr<KOLNetworkController>& nc() const { return nc_; }
  // Has no behaviour: the block is never called.
  void mostWatchedProductsWithLimit(unsigned long limit, Block block) const;

 private:
  explicit KOLProductService(std::shared_ptr<KOLNetworkController> nc) : nc_(std::move(nc)) {}
  std::shared_ptr<KOLNetworkController> nc_;
};

}  // namespace lumidor
