/*
 * Declares a value interface of pure virtual getter and setter pairs, so storage and any checking
 * of values rest with the implementing class.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "model/KLPriceListItemProtocol.h"
#include "model/KLStoreTypes.h"

namespace lumidor {

// The purchase terms of a product or subscription within one subscription.
class KLPurchaseInfoProtocol {
 public:
  virtual ~KLPurchaseInfoProtocol() = default;
  virtual std::optional<std::string> subscriptionId() const = 0;
  virtual void setSubscriptionId(std::optional<std::string> subscriptionId) = 0;
  virtual bool clientPurchaseEnabled() const = 0;
  virtual void setClientPurchaseEnabled(bool enabled) = 0;
  virtual std::optional<std::string> offerVersion() const = 0;
  virtual void setOfferVersion(std::optional<std::string> offerVersion) = 0;
  // The list comes back by value: adding or removing entries in it leaves the record as it was,
  // though the entries themselves are shared.
  virtual KLList<KLPriceListItemProtocol> priceList() const = 0;
  virtual void setPriceList(KLList<KLPriceListItemProtocol> priceList) = 0;
};

using KLPurchaseInfoPtr = std::shared_ptr<KLPurchaseInfoProtocol>;

}  // namespace lumidor
