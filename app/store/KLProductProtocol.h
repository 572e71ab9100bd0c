/*
 * A pure interface that holds no data, so an implementation supplies each answer below. The first
 * part is only read: price text, lock, purchase window and the like. The second part pairs most
 * getters with setters, so that whoever builds a product can also fill it in. Lists and strings
 * cross the interface by value while the records inside the lists are shared, so a changed list
 * has to be handed back through its setter.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/KLPeriodProtocol.h"

namespace lumidor {

// The signatures name these types only inside shared_ptr, so declaring them is enough; a caller
// that looks into one has to include its header.
class KLPriceItem;
class KLProduct;
class KLPurchaseItem;
class KOLContent;
class KLContentMediaProtocol;
class KOLPurchaseInfo;

// A store product as screens, the store and the purchase code use it.
class KLProductProtocol {
 public:
  virtual ~KLProductProtocol() = default;

  virtual std::shared_ptr<KLPeriodProtocol> availablePeriod() const = 0;
  virtual std::string priceDescription() const = 0;
  virtual std::string productInfo() const = 0;
  // An empty optional means there is no value, which is distinct from an empty string, so a caller
  // has to test it before use.
  virtual std::optional<std::string> purchaseGroupId() const = 0;
  virtual std::optional<std::string> imageUrl() const = 0;
  virtual std::optional<std::string> purchaseGroupTitle() const = 0;
  virtual bool isConsumable() const = 0;
  virtual bool isFree() const = 0;
  virtual bool isPackage() const = 0;
  // May ask the channel or film manager, which may ask the middleware.
  virtual bool isParentallyLocked() const = 0;
  virtual bool isPriceInPayPoints() const = 0;
  virtual std::optional<std::string> title() const = 0;
  virtual std::vector<std::shared_ptr<KLContentMediaProtocol>> variants() const = 0;
  virtual bool isInPurchasePeriod() const = 0;
  virtual bool isAvailableForPreorder() const = 0;
  virtual bool isPurchaseEnabled() const = 0;
  virtual std::vector<std::string> subscriptions() const = 0;
  // Not const, unlike the other queries, so it cannot be called through a const product.
  virtual bool hasMobileResourcesInHls() = 0;
  virtual bool isFavouritedOrHasFavouriteVariant() const = 0;
  virtual std::shared_ptr<KOLContent> contentForVariantAtIndex(std::uint64_t index) const = 0;

  virtual std::optional<std::string> subscriptionId() const = 0;
  virtual void setSubscriptionId(std::optional<std::string> subscriptionId) = 0;
  virtual std::vector<std::shared_ptr<KOLContent>> contentItems() const = 0;
  virtual void setContentItems(std::vector<std::shared_ptr<KOLContent>> contentItems) = 0;
  virtual std::optional<std::string> offerVersion() const = 0;
  virtual void setOfferVersion(std::optional<std::string> offerVersion) = 0;
  virtual std::vector<std::shared_ptr<KLProduct>> productVariants() const = 0;
  virtual void setProductVariants(std::vector<std::shared_ptr<KLProduct>> productVariants) = 0;
  virtual std::vector<std::shared_ptr<KLPriceItem>> priceList() const = 0;
  virtual void setPriceList(std::vector<std::shared_ptr<KLPriceItem>> priceList) = 0;
  virtual std::vector<std::shared_ptr<KOLPurchaseInfo>> purchaseInfoItems() const = 0;
  virtual void setPurchaseInfoItems(std::vector<std::shared_ptr<KOLPurchaseInfo>> purchaseInfoItems) = 0;
  virtual std::vector<std::shared_ptr<KLPurchaseItem>> purchaseItems() const = 0;
  virtual void setPurchaseItems(std::vector<std::shared_ptr<KLPurchaseItem>> purchaseItems) = 0;
  virtual bool isPurchased() const = 0;
  virtual void setIsPurchased(bool isPurchased) = 0;
  virtual bool isFavourited() const = 0;
  virtual void setIsFavourited(bool isFavourited) = 0;
  virtual std::shared_ptr<KLPeriodProtocol> consumptionPeriod() const = 0;
};

}  // namespace lumidor
