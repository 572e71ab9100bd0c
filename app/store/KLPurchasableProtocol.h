#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumidor {

// Something that can be bought.
class KLPurchasableProtocol {
 public:
  virtual ~KLPurchasableProtocol() = default;
  virtual std::optional<std::string> imageUrl() const = 0;
  virtual std::optional<std::string> itemTitle() const = 0;
  // The purchase variants offered to a user holding these subscriptions;
  // nothing when the purchasable offers none.
  virtual std::optional<std::vector<std::shared_ptr<KLPurchasableProtocol>>> purchaseVariantsWithActiveSubscriptionsIds(
      const std::vector<std::string>& activeSubscriptionsIds) const = 0;
  virtual bool isPackage() const = 0;
  virtual bool isSubscription() const = 0;
  virtual bool isPurchased() const = 0;
  virtual void setIsPurchased(bool isPurchased) = 0;
};

}  // namespace lumidor
