#pragma once
#include <memory>
#include <string>
#include <vector>

#include "model/KLPurchasableItemProtocol.h"
#include "model/KLStoreTypes.h"

namespace lumidor {

// Something the purchase dialog can sell: a product or a subscription.
// `isPurchased`, `imageUrl` and `isPackage` are also requirements of
// KLProductProtocol; a product answers both with one implementation.
class KLPurchasableProtocol {
 public:
  virtual ~KLPurchasableProtocol() = default;
  virtual bool isPurchased() const = 0;
  virtual void setIsPurchased(bool isPurchased) = 0;
  virtual KLText imageUrl() const = 0;
  virtual KLText itemTitle() const = 0;
  // The rows the dialog offers to a user holding these subscriptions.
  virtual KLList<KLPurchasableItemProtocol> purchaseVariantsWithActiveSubscriptionsIds(
      const std::vector<std::string>& activeSubscriptionsIds) const = 0;
  virtual bool isPackage() const = 0;
  virtual bool isSubscription() const = 0;
};

using KLPurchasablePtr = std::shared_ptr<KLPurchasableProtocol>;

}  // namespace lumidor
