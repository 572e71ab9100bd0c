#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/KLContentMediaProtocol.h"
#include "model/KLContentProtocol.h"
#include "model/KLPeriodProtocol.h"
#include "model/KLPriceListItemProtocol.h"
#include "model/KLPurchaseInfoProtocol.h"
#include "model/KLStoreTypes.h"
#include "model/KOLMediaVariantsProviderProtocol.h"
#include "platform/base/Any.h"

namespace lumidor {

class KOLContent;

// A store product (purchase group) as screens, the store and the purchase
// code use it. The older layer's KLProduct and the newer road's Product
// implement it. `variants`, `imageUrl` and `contentForVariantAtIndex` are
// the variants provider's requirements, so a product is one.
//
// The product items differ per road (KLPurchaseItem, ProductItem) and
// neither is a KLProductItemProtocol: through this interface `purchaseItems`
// is a list of shared objects, each of its own road's item type. Each record
// also offers its typed `purchaseItems`, which hides this one on the record.
//
// Records are shared by reference between lists, caches and screens: the
// values stores and readers set after a product is published (isPurchased,
// isFavourited, contentItems, productVariants, subscriptionId, the terms and
// the items) are kept under the record's lock.
class KLProductProtocol : public KOLMediaVariantsProviderProtocol {
 public:
  ~KLProductProtocol() override = default;

  // The period in which the product can be used.
  virtual std::shared_ptr<KLPeriodProtocol> availablePeriod() const = 0;
  virtual KLText priceDescription() const = 0;
  virtual KLText productInfo() const = 0;
  virtual KLText purchaseGroupId() const = 0;
  virtual KLText purchaseGroupTitle() const = 0;
  virtual bool isConsumable() const = 0;
  virtual bool isFree() const = 0;
  virtual bool isPackage() const = 0;
  virtual bool isParentallyLocked() const = 0;
  virtual bool isPriceInPayPoints() const = 0;
  virtual KLText title() const = 0;
  virtual bool isInPurchasePeriod() const = 0;
  virtual bool isAvailableForPreorder() const = 0;
  virtual bool isPurchaseEnabled() const = 0;
  virtual std::vector<std::string> subscriptions() const = 0;
  // A true answer is remembered for the record's life.
  virtual bool hasMobileResourcesInHls() = 0;
  virtual KLText subscriptionId() const = 0;
  virtual void setSubscriptionId(KLText subscriptionId) = 0;
  virtual std::shared_ptr<KLPeriodProtocol> consumptionPeriod() const = 0;
  virtual KLList<KLContentProtocol> contentItems() const = 0;
  virtual void setContentItems(KLList<KLContentProtocol> contentItems) = 0;
  virtual KLText offerVersion() const = 0;
  virtual void setOfferVersion(KLText offerVersion) = 0;
  virtual KLList<KLProductProtocol> productVariants() const = 0;
  virtual void setProductVariants(KLList<KLProductProtocol> productVariants) = 0;
  virtual KLList<KLPriceListItemProtocol> priceList() const = 0;
  virtual void setPriceList(KLList<KLPriceListItemProtocol> priceList) = 0;
  virtual KLList<KLPurchaseInfoProtocol> purchaseInfoItems() const = 0;
  virtual void setPurchaseInfoItems(KLList<KLPurchaseInfoProtocol> purchaseInfoItems) = 0;
  // The items the product consists of, each one `Any::object` of its road's
  // item record.
  using PurchaseItems = platform::base::Array;
  PurchaseItems purchaseItems() const { return purchaseItemObjects(); }
  void setPurchaseItems(PurchaseItems purchaseItems) { setPurchaseItemObjects(std::move(purchaseItems)); }
  virtual bool isPurchased() const = 0;
  virtual void setIsPurchased(bool isPurchased) = 0;
  virtual bool isFavourited() const = 0;
  virtual void setIsFavourited(bool isFavourited) = 0;
  virtual bool isFavouritedOrHasFavouriteVariant() const = 0;

 protected:
  virtual PurchaseItems purchaseItemObjects() const = 0;
  virtual void setPurchaseItemObjects(PurchaseItems purchaseItems) = 0;
};

using KLProductPtrProtocol = std::shared_ptr<KLProductProtocol>;

}  // namespace lumidor
