#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "model/KLPurchaseInfoProtocol.h"

namespace lumidor {

class KLPriceItem;

// The terms of a product within one subscription: the subscription, whether
// the client may buy it, the offer version and the price list.
class KOLPurchaseInfo : public KLPurchaseInfoProtocol {
 public:
  KOLPurchaseInfo() = default;
  // nullptr, and the mapper's error, when the value cannot be mapped. A
  // price-list element that does not map is left out (logged).
  static std::shared_ptr<KOLPurchaseInfo> initWithDictionary(const platform::base::Any& dictionary,
                                                             platform::base::ErrorPtr* error);

  // Each element of a "priceList" array as a KLPriceItem, in order; failing
  // elements are left out with "Failed to create PriceItem. Error: %@".
  static std::vector<std::shared_ptr<KLPriceItem>> priceItemsFromList(const platform::base::Any* list);

  std::optional<std::string> subscriptionId() const override;
  void setSubscriptionId(std::optional<std::string> subscriptionId) override;
  bool clientPurchaseEnabled() const override;
  void setClientPurchaseEnabled(bool enabled) override;
  std::optional<std::string> offerVersion() const override;
  void setOfferVersion(std::optional<std::string> offerVersion) override;
  KLList<KLPriceListItemProtocol> priceList() const override;
  void setPriceList(KLList<KLPriceListItemProtocol> priceList) override;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> subscriptionId_;
  bool clientPurchaseEnabled_ = false;
  std::optional<std::string> offerVersion_;
  KLList<KLPriceListItemProtocol> priceList_;
};

using KOLPurchaseInfoPtr = std::shared_ptr<KOLPurchaseInfo>;

}  // namespace lumidor
