#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/Content.h"
#include "pipeline/Parsable.h"
#include "pipeline/PriceList.h"
#include "model/KLProductItemProtocol.h"
#include "model/KLProductProtocol.h"
#include "model/KLPurchasableProtocol.h"

namespace lumidor {

// The kind of a product, by the word of its "type".
enum class ProductType : int {
  other = 0,
  live = 1,               // "live"
  onDemand = 2,           // "on-demand"
  npvrQuota = 3,          // "npvr-quota"
  catchUpTvWindow = 4,    // "catch-up-tv-window"
  showView = 5,           // "show-view"
  kolApp = 6,             // "kol-app"
  permanentRecording = 7, // "permanent-recording"
  deviceQuota = 8,        // "device-quota"
  various = 9,            // "various"
};

// One item of a product: a channel or a film's content media, and the
// content the products API joins to it.
class ProductItem {
 public:
  static std::shared_ptr<ProductItem> initWithJSON(const JSON& json);

  std::string id = "-1";  // the content media id of an on-demand item
  std::uint64_t type = KLProductItemTypeNone;

  // Joined by the products API after the product may have been shown: kept
  // under the item's lock.
  ContentPtr content() const;
  void setContent(ContentPtr content);

 private:
  mutable std::mutex mutex_;
  ContentPtr content_;
};

using ProductItemPtr = std::shared_ptr<ProductItem>;

// A store product of the newer road: one purchase group, with its items,
// purchase terms per subscription, periods and variants.
//
// Shared by reference between the stores' lists, the visible-products cache
// and screens. The public fields parse decodes are fixed once the record is
// published; what stores, the products API and screens may set afterwards
// (purchase and favourite marks, variants, the purchased record's copy, the
// content info id, the consumption period and the purchase terms) is kept
// under the record's lock, copied out by its accessors.
class Product : public ParsableRecord<Product>, public KLProductProtocol, public KLPurchasableProtocol {
 public:
  using Text = std::optional<std::string>;

  // ---- decoded; fixed after parse ----
  Text id;             // "id", the purchase group
  Text productTitle;   // "title"
  Text poster;         // "poster"
  ProductType type = ProductType::other;
  std::optional<std::vector<ProductItemPtr>> items;  // "items"
  std::shared_ptr<Period> purchasePeriod;            // "purchasePeriod"
  std::optional<std::int64_t> ageRating;             // "ageRating"
  std::optional<double> rating;                      // "rating"
  Text details;                                      // "details"

  void parse(const JSON& json) override;
  static ProductType productTypeOf(const std::string& word);

  // ---- set after publication, under the lock ----
  Text contentInfoId() const;  // __contentInfoId: of a one-item product, by the products API
  void setContentInfoId(Text contentInfoId);
  Text tag() const;
  void setTag(Text tag);
  std::shared_ptr<Period> availabilityPeriod() const;
  void setAvailabilityPeriod(std::shared_ptr<Period> period);
  std::optional<double> purchaseTimestamp() const;
  void setPurchaseTimestamp(std::optional<double> timestamp);
  // Copies what the user's purchased record says (tag, subscription,
  // availability, time of purchase) and marks the product bought, at once.
  void takePurchase(const Product& purchased);
  // The variants as sent by the products API; nothing before it set any.
  std::optional<std::vector<std::shared_ptr<Product>>> variantProducts() const;
  void setVariantProducts(std::optional<std::vector<std::shared_ptr<Product>>> variants);

  // The purchase terms; nothing without a "purchaseInfo" array, until set.
  using PurchaseInfoList = std::optional<KLList<KLPurchaseInfoProtocol>>;
  PurchaseInfoList purchaseInfoList() const;
  void setPurchaseInfoList(PurchaseInfoList purchaseInfo);
  void setConsumptionPeriod(std::shared_ptr<KLPeriodProtocol> period);

  // The media of the items' contents, in item order; nothing (with a console
  // line) without items.
  std::optional<std::vector<ContentMediaPtr>> itemContentMedias() const;
  // This product's and its variants' item media, each marked with the
  // purchase state of its product; nothing without variants.
  std::optional<std::vector<ContentMediaPtr>> allVariantContentMedias() const;
  // Whether an item is of one of the types; false (with a console line)
  // without items.
  bool containsItemTypes(const std::vector<std::uint64_t>& types) const;
  // The typed items; through KLProductProtocol the same, as objects.
  const std::optional<std::vector<ProductItemPtr>>& purchaseItems() const { return items; }

  // ---- KLProductProtocol and KLPurchasableProtocol ----
  std::shared_ptr<KLPeriodProtocol> availablePeriod() const override { return consumptionPeriod(); }
  KLText priceDescription() const override;
  KLText productInfo() const override;
  KLText purchaseGroupId() const override { return id; }
  KLText imageUrl() const override { return poster; }
  KLText purchaseGroupTitle() const override { return productTitle; }
  KLText title() const override { return productTitle; }
  KLText itemTitle() const override { return productTitle; }
  bool isConsumable() const override;
  bool isFree() const override;
  bool isPackage() const override { return items && items->size() > 1; }
  bool isSubscription() const override { return false; }
  bool isParentallyLocked() const override;
  bool isPriceInPayPoints() const override;
  KLList<KLContentMediaProtocol> variants() const override;
  bool isInPurchasePeriod() const override;
  bool isAvailableForPreorder() const override;
  bool isPurchaseEnabled() const override;
  std::vector<std::string> subscriptions() const override;
  bool hasMobileResourcesInHls() override;
  KLText subscriptionId() const override;
  void setSubscriptionId(KLText subscriptionId) override;
  std::shared_ptr<KLPeriodProtocol> consumptionPeriod() const override;
  // New KOLContent records on every call.
  KLList<KLContentProtocol> contentItems() const override;
  void setContentItems(KLList<KLContentProtocol>) override {}  // computed
  KLText offerVersion() const override;
  void setOfferVersion(KLText) override {}  // computed
  KLList<KLProductProtocol> productVariants() const override;
  // Keeps the entries that are products of this road.
  void setProductVariants(KLList<KLProductProtocol> productVariants) override;
  KLList<KLPriceListItemProtocol> priceList() const override;
  void setPriceList(KLList<KLPriceListItemProtocol>) override {}  // computed
  KLList<KLPurchaseInfoProtocol> purchaseInfoItems() const override;
  // Makes the terms present, as given.
  void setPurchaseInfoItems(KLList<KLPurchaseInfoProtocol> purchaseInfoItems) override;
  bool isPurchased() const override;
  void setIsPurchased(bool isPurchased) override;
  bool isFavourited() const override;
  void setIsFavourited(bool isFavourited) override;
  bool isFavouritedOrHasFavouriteVariant() const override;
  std::shared_ptr<KOLContent> contentForVariantAtIndex(std::uint64_t index) const override;
  // The purchase dialog's rows: this product, then its variants, each media
  // of each content of a candidate not yet bought, once per price entry.
  KLList<KLPurchasableItemProtocol> purchaseVariantsWithActiveSubscriptionsIds(
      const std::vector<std::string>& activeSubscriptionsIds) const override;

  std::string debugDescription() const;

 protected:
  PurchaseItems purchaseItemObjects() const override;
  void setPurchaseItemObjects(PurchaseItems) override {}  // the items are the decoded ones

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<KLPeriodProtocol> consumptionPeriod_;
  PurchaseInfoList purchaseInfo_;
  std::optional<std::vector<std::shared_ptr<Product>>> productVariants_;
  Text contentInfoId_;
  Text tag_;
  Text subsId_;
  std::shared_ptr<Period> availabilityPeriod_;
  std::optional<double> purchaseTimestamp_;
  bool isPurchased_ = false;
  bool isFavourited_ = false;
  bool mobileInHls_ = false;
};

using ProductPtr = std::shared_ptr<Product>;

}  // namespace lumidor
