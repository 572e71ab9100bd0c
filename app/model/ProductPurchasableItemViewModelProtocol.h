#pragma once
#include "model/KLStoreTypes.h"

namespace lumidor {

// The identifiers a purchase of one row of the purchase dialog needs.
class ProductPurchasableItemViewModelProtocol {
 public:
  virtual ~ProductPurchasableItemViewModelProtocol() = default;
  virtual KLText purchaseGroupId() const = 0;
  virtual KLText priceItemId() const = 0;
  virtual KLText offerVersion() const = 0;
  virtual KLText subscriptionId() const = 0;
};

}  // namespace lumidor
