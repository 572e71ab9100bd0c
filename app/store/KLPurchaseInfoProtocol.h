/*
 * Pairs a getter with a setter for each term and has no data or behaviour of its own.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumidor {

class KLPriceItem;

// The terms on which a product is sold within one subscription.
class KLPurchaseInfoProtocol {
 public:
  virtual ~KLPurchaseInfoProtocol() = default;
  virtual std::optional<std::string> subscriptionId() const = 0;
  virtual void setSubscriptionId(std::optional<std::string> subscriptionId) = 0;
  virtual bool clientPurchaseEnabled() const = 0;
  virtual void setClientPurchaseEnabled(bool enabled) = 0;
  virtual std::optional<std::string> offerVersion() const = 0;
  virtual void setOfferVersion(std::optional<std::string> offerVersion) = 0;
  // The vector is returned by value: adding or removing entries in it leaves the terms as they
  // were until setPriceList is called.
  virtual std::vector<std::shared_ptr<KLPriceItem>> priceList() const = 0;
  virtual void setPriceList(std::vector<std::shared_ptr<KLPriceItem>> priceList) = 0;
};

}  // namespace lumidor
