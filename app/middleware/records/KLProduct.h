#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "model/KLProductProtocol.h"
#include "model/KLPurchasableProtocol.h"

namespace lumidor {

class KLPeriod;
class KLPriceItem;
class KLPurchaseItem;
class KOLPurchaseInfo;

// The product type codes of a store product (not those of purchase items).
enum KLProductType : std::int64_t {
  KLProductTypeUnknown = 0,
  KLProductTypeLive = 1,
  KLProductTypeOnDemand = 2,
  KLProductTypeNpvrQuota = 3,
  KLProductTypeCatchUpTvWindow = 4,
  KLProductTypeShowView = 5,
  KLProductTypeKolApp = 6,
  KLProductTypePermanentRecording = 7,
  KLProductTypeDeviceQuota = 8,
  KLProductTypeVarious = 9,
  KLProductTypeMiscellaneous = 10,
};

// A store product as the middleware sells it: a purchase group with its
// items, its terms per subscription with their price lists, and the periods
// in which it can be bought and used. Filled by the mapper from one element
// of a product list; the store later sets the client-state properties
// (contentItems, productVariants, isPurchased, isFavourited) on the shared
// record, so every property is kept under a lock.
class KLProduct : public KLProductProtocol, public KLPurchasableProtocol {
 public:
  using Text = std::optional<std::string>;
  template <class T>
  using List = std::vector<std::shared_ptr<T>>;

  KLProduct() = default;
  ~KLProduct() override = default;
  // nullptr, and the mapper's error, when the value cannot be mapped.
  // Elements of its lists that do not map are left out (logged).
  static std::shared_ptr<KLProduct> initWithDictionary(const platform::base::Any& dictionary,
                                                       platform::base::ErrorPtr* error);

  // A new record with this one's values (the lists shared, not copied).
  std::shared_ptr<KLProduct> copy() const;

  // The code of a product type word; 0 for a word outside the table.
  static std::int64_t productTypeForWord(const platform::base::Any* word);

  // ---- stored values ----
  bool mobileInHls() const;
  void setMobileInHls(bool mobileInHls);
  Text purchaseGroupId() const override;
  void setPurchaseGroupId(Text id);
  Text tag() const;
  void setTag(Text tag);
  Text purchaseGroupTitle() const override;
  void setPurchaseGroupTitle(Text title);
  Text purchaseGroupPoster() const;
  void setPurchaseGroupPoster(Text poster);
  std::int64_t type() const;
  void setType(std::int64_t type);
  List<KLPriceListItemProtocol> priceList() const override;
  void setPriceList(List<KLPriceListItemProtocol> priceList) override;
  List<KLPurchaseInfoProtocol> purchaseInfoItems() const override;
  void setPurchaseInfoItems(List<KLPurchaseInfoProtocol> purchaseInfoItems) override;
  // The typed list; through KLProductProtocol the same items, as objects.
  List<KLPurchaseItem> purchaseItems() const;
  void setPurchaseItems(List<KLPurchaseItem> purchaseItems);
  std::shared_ptr<KLPeriod> purchasePeriod() const;
  void setPurchasePeriod(std::shared_ptr<KLPeriod> period);
  std::shared_ptr<KLPeriodProtocol> consumptionPeriod() const override;
  void setConsumptionPeriod(std::shared_ptr<KLPeriodProtocol> period);
  Text subscriptionId() const override;
  void setSubscriptionId(Text subscriptionId) override;
  std::vector<std::string> subscriptions() const override;
  void setSubscriptions(std::vector<std::string> subscriptions);
  platform::base::Any ageRating() const;
  void setAgeRating(platform::base::Any ageRating);
  platform::base::Any rating() const;
  void setRating(platform::base::Any rating);
  Text offerVersion() const override;
  void setOfferVersion(Text offerVersion) override;
  bool isPrivate() const;
  void setIsPrivate(bool isPrivate);
  bool isPurchased() const override;
  void setIsPurchased(bool isPurchased) override;
  bool isFavourited() const override;
  void setIsFavourited(bool isFavourited) override;
  List<KLContentProtocol> contentItems() const override;
  void setContentItems(List<KLContentProtocol> contentItems) override;
  List<KLProductProtocol> productVariants() const override;
  void setProductVariants(List<KLProductProtocol> productVariants) override;

  // ---- derived answers ----
  std::shared_ptr<KLPeriodProtocol> availablePeriod() const override;  // consumptionPeriod
  // "free", "", " <points>" or "<symbol> <value>", from the first price only.
  Text priceDescription() const override;
  Text productInfo() const override;  // always "/"
  Text imageUrl() const override;            // the poster
  Text poster() const;
  Text title() const override;  // the purchase group's title
  Text itemTitle() const override;
  // Now strictly inside the consumption period.
  bool isConsumable() const override;
  // A price-list entry whose price is exactly 0 (or has no price or value).
  bool isFree() const override;
  bool isPackage() const override;  // more than one purchase item
  // A package never is; else by the first item's channel or film; YES when
  // that cannot be found or the item is of another kind. May block on the
  // channel or film manager.
  bool isParentallyLocked() const override;
  bool isPriceInPayPoints() const override;
  List<KLContentMediaProtocol> variants() const override;
  bool isInPurchasePeriod() const override;
  bool isAvailableForPreorder() const override;
  bool isPurchaseEnabled() const override;
  // A YES answer is kept for the record's life; NO is worked out again.
  bool hasMobileResourcesInHls() override;
  bool isFavouritedOrHasFavouriteVariant() const override;
  std::shared_ptr<KOLContent> contentForVariantAtIndex(std::uint64_t index) const override;
  List<KLPurchasableItemProtocol> purchaseVariantsWithActiveSubscriptionsIds(
      const std::vector<std::string>& activeSubscriptionsIds) const override;  // always none
  bool isSubscription() const override;  // always NO

 protected:
  // The current time as seconds since 1970.
  static double now();
  PurchaseItems purchaseItemObjects() const override;
  // Keeps the entries that hold a KLPurchaseItem.
  void setPurchaseItemObjects(PurchaseItems purchaseItems) override;

 private:
  mutable std::mutex mutex_;
  bool mobileInHls_ = false;
  Text purchaseGroupId_;
  Text tag_;
  Text purchaseGroupTitle_;
  Text purchaseGroupPoster_;
  std::int64_t type_ = KLProductTypeUnknown;
  List<KLPriceListItemProtocol> priceList_;
  List<KLPurchaseInfoProtocol> purchaseInfoItems_;
  List<KLPurchaseItem> purchaseItems_;
  std::shared_ptr<KLPeriod> purchasePeriod_;
  std::shared_ptr<KLPeriodProtocol> consumptionPeriod_;
  Text subscriptionId_;
  std::vector<std::string> subscriptions_;
  platform::base::Any ageRating_;
  platform::base::Any rating_;
  Text offerVersion_;
  bool isPrivate_ = false;
  bool isPurchased_ = false;
  bool isFavourited_ = false;
  List<KLContentProtocol> contentItems_;
  List<KLProductProtocol> productVariants_;
};

using KLProductPtr = std::shared_ptr<KLProduct>;

}  // namespace lumidor
