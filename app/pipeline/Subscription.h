#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pipeline/Parsable.h"
#include "pipeline/PriceList.h"
#include "model/KLPurchasableProtocol.h"

namespace lumidor {

enum class SubscriptionType { basic, extra };
enum class SubscriptionStatus : int { regular = 0, canceled = 1 };

// One subscription package of the operator on the newer road, decoded from
// the list of all subscriptions, the user's active entries, and the answers
// to a purchase and a cancellation.
//
// Shared by reference between the store's list, the facade's active list,
// the subscription screens and their caches; the merge and the screens
// change it after it was published, so every value is kept under the
// record's lock (accessors copy out under it).
class Subscription : public ParsableRecord<Subscription>, public KLPurchasableProtocol {
 public:
  using Text = std::optional<std::string>;

  // The empty record: private, basic, regular, inactive, all else absent.
  Subscription() = default;
  // "subscriptionId", when sent, replaces "id", which becomes
  // activeSubscriptionId; "isPrivate" false unless sent.
  void parse(const JSON& json) override;

#define SUBSCRIPTION_VALUE(Type, getter, setter) \
  Type getter() const;                           \
  void setter(Type value);
  SUBSCRIPTION_VALUE(Text, id, setId)
  SUBSCRIPTION_VALUE(Text, title, setTitle)
  SUBSCRIPTION_VALUE(Text, tag, setTag)
  SUBSCRIPTION_VALUE(Text, itemDescription, setItemDescription)
  SUBSCRIPTION_VALUE(Text, poster, setPoster)
  SUBSCRIPTION_VALUE(SubscriptionType, type, setType)
  SUBSCRIPTION_VALUE(bool, isPrivate, setIsPrivate)
  SUBSCRIPTION_VALUE(std::shared_ptr<PurchaseInfo>, purchaseInfo, setPurchaseInfo)
  SUBSCRIPTION_VALUE(std::shared_ptr<Period>, subscriptionPeriod, setSubscriptionPeriod)
  SUBSCRIPTION_VALUE(std::shared_ptr<Period>, consumptionPeriod, setConsumptionPeriod)
  SUBSCRIPTION_VALUE(bool, isActive, setIsActive)
  SUBSCRIPTION_VALUE(Text, activeSubscriptionId, setActiveSubscriptionId)
  SUBSCRIPTION_VALUE(std::shared_ptr<Period>, availabilityPeriod, setAvailabilityPeriod)
  SUBSCRIPTION_VALUE(SubscriptionStatus, status, setStatus)
#undef SUBSCRIPTION_VALUE

  // Sets what an active entry says of this subscription at once (status,
  // period, activeSubscriptionId, active), so no reader sees half of it.
  void markActive(SubscriptionStatus status, std::shared_ptr<Period> availabilityPeriod,
                  Text activeSubscriptionId);

  bool isBasic() const { return type() == SubscriptionType::basic; }
  // The availability period's end (milliseconds); 0 without one.
  std::int64_t availableTo() const;
  bool clientPurchaseEnabled() const;
  // The cheapest entry of the price list, or nothing (with a console line)
  // without one. Prices are compared whole and entries without a price are
  // passed over, so 4.50 beats 4.99 and a priceless first entry never wins.
  std::shared_ptr<KLPriceListItemProtocol> bestOffer() const;
  // One purchase-dialog row per price-list entry.
  KLList<KLPurchasableItemProtocol> purchaseVariants() const;

  // ---- KLPurchasableProtocol ----
  bool isPurchased() const override { return isActive(); }
  void setIsPurchased(bool) override {}  // the store decides what is held
  KLText imageUrl() const override { return poster(); }
  KLText itemTitle() const override { return title(); }
  KLList<KLPurchasableItemProtocol> purchaseVariantsWithActiveSubscriptionsIds(
      const std::vector<std::string>&) const override {
    return purchaseVariants();
  }
  bool isPackage() const override { return false; }
  bool isSubscription() const override { return true; }

  // Made once, kept for the process: active or not private; active and basic.
  static const std::function<bool(const Subscription&)>& visiblePredicate();
  static const std::function<bool(const Subscription&)>& activeBasicPredicate();

 private:
  mutable std::mutex mutex_;
  Text id_, title_, tag_, itemDescription_, poster_;
  SubscriptionType type_ = SubscriptionType::basic;
  bool isPrivate_ = true;
  std::shared_ptr<PurchaseInfo> purchaseInfo_;
  std::shared_ptr<Period> subscriptionPeriod_, consumptionPeriod_;
  bool isActive_ = false;
  Text activeSubscriptionId_;
  std::shared_ptr<Period> availabilityPeriod_;
  SubscriptionStatus status_ = SubscriptionStatus::regular;
};

using SubscriptionPtr = std::shared_ptr<Subscription>;

}  // namespace lumidor
