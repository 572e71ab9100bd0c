/*
 * Fills a subscription record from JSON and derives from it what the purchase screens show.
 * parse(), the accessors and markActive() take the record's lock; the derived reads, such as
 * availableTo() and bestOffer(), go through the accessors and must not hold the lock themselves,
 * as the mutex is not recursive. The accessors copy pointers, not the objects behind them, so the
 * lock covers which PurchaseInfo or Period the record holds and not what is inside it.
 */
#include "pipeline/Subscription.h"

#include "model/PriceItemViewModel.h"
#include "model/ProductPurchasableItemViewModel.h"
#include "core/Console.h"
#include "pipeline/RecordReads.h"

namespace lumidor {

namespace reads = RecordReads;

// On a record that already has values, a missing text key clears its field, while type, status,
// the periods and the purchase info keep what they had unless the JSON brings a usable value.
// isActive_ is not touched; markActive() or the setter changes it.
void Subscription::parse(const JSON& j) {
  std::lock_guard lock(mutex_);
  id_ = reads::text(j["id"]);
  title_ = reads::text(j["title"]);
  tag_ = reads::text(j["tag"]);
  itemDescription_ = reads::text(j["description"]);
  poster_ = reads::text(j["poster"]);
  if (reads::text(j["type"]) == std::optional<std::string>("extra")) type_ = SubscriptionType::extra;
  isPrivate_ = j["isPrivate"].boolValue();
  if (j["purchaseInfo"].type() == JSON::Type::object) purchaseInfo_ = PurchaseInfo::initWithDictionary(j["purchaseInfo"]);
  if (j["subscriptionPeriod"].type() == JSON::Type::object) {
    subscriptionPeriod_ = Period::initWithDictionary(j["subscriptionPeriod"]);
  }
  if (j["consumptionPeriodData"].type() == JSON::Type::object) {
    consumptionPeriod_ = Period::initWithDictionary(j["consumptionPeriodData"]);
  }
  if (reads::text(j["status"]) == std::optional<std::string>("canceled")) status_ = SubscriptionStatus::canceled;
  if (j["availabilityPeriod"].type() == JSON::Type::object) {
    availabilityPeriod_ = Period::initWithDictionary(j["availabilityPeriod"]);
  }
  // Must follow the first read of "id": {"id": "77", "subscriptionId": "12"} gives id 12 and
  // activeSubscriptionId 77, while {"id": "12"} alone gives 12 for both.
  if (auto subscriptionId = reads::text(j["subscriptionId"])) id_ = std::move(subscriptionId);
  activeSubscriptionId_ = reads::text(j["id"]);
}

#define SUBSCRIPTION_VALUE(Type, getter, setter, member) \
  Type Subscription::getter() const {                    \
    std::lock_guard lock(mutex_);                        \
    return member;                                       \
  }                                                      \
  void Subscription::setter(Type value) {                \
    std::lock_guard lock(mutex_);                        \
    member = std::move(value);                           \
  }
// Text is written with its class here because a return type ahead of the qualified name is not
// looked up inside Subscription.
SUBSCRIPTION_VALUE(Subscription::Text, id, setId, id_)
SUBSCRIPTION_VALUE(Subscription::Text, title, setTitle, title_)
SUBSCRIPTION_VALUE(Subscription::Text, tag, setTag, tag_)
SUBSCRIPTION_VALUE(Subscription::Text, itemDescription, setItemDescription, itemDescription_)
SUBSCRIPTION_VALUE(Subscription::Text, poster, setPoster, poster_)
SUBSCRIPTION_VALUE(SubscriptionType, type, setType, type_)
SUBSCRIPTION_VALUE(bool, isPrivate, setIsPrivate, isPrivate_)
SUBSCRIPTION_VALUE(std::shared_ptr<PurchaseInfo>, purchaseInfo, setPurchaseInfo, purchaseInfo_)
SUBSCRIPTION_VALUE(std::shared_ptr<Period>, subscriptionPeriod, setSubscriptionPeriod, subscriptionPeriod_)
SUBSCRIPTION_VALUE(std::shared_ptr<Period>, consumptionPeriod, setConsumptionPeriod, consumptionPeriod_)
SUBSCRIPTION_VALUE(bool, isActive, setIsActive, isActive_)
SUBSCRIPTION_VALUE(Subscription::Text, activeSubscriptionId, setActiveSubscriptionId, activeSubscriptionId_)
SUBSCRIPTION_VALUE(std::shared_ptr<Period>, availabilityPeriod, setAvailabilityPeriod, availabilityPeriod_)
SUBSCRIPTION_VALUE(SubscriptionStatus, status, setStatus, status_)
#undef SUBSCRIPTION_VALUE

void Subscription::markActive(SubscriptionStatus status, std::shared_ptr<Period> availabilityPeriod,
                              Text activeSubscriptionId) {
  std::lock_guard lock(mutex_);
  status_ = status;
  availabilityPeriod_ = std::move(availabilityPeriod);
  isActive_ = true;
  activeSubscriptionId_ = std::move(activeSubscriptionId);
}

// A period without an end gives 0 too, so a caller cannot tell it from a missing period.
std::int64_t Subscription::availableTo() const {
  const auto period = availabilityPeriod();
  return period ? period->to().value_or(0) : 0;
}

bool Subscription::clientPurchaseEnabled() const {
  const auto info = purchaseInfo();
  return info && info->clientPurchaseEnabled();
}

std::shared_ptr<KLPriceListItemProtocol> Subscription::bestOffer() const {
  const auto info = purchaseInfo();
  const auto list = info ? info->priceListIfAny() : std::nullopt;
  // Missing purchase info, a missing list and an empty one all end here, which leaves front()
  // below at least one entry to return.
  if (!list || list->empty()) {
    consolePrint("Subscription has no purchase price list!");
    return nullptr;
  }
  std::shared_ptr<KLPriceListItemProtocol> best;
  std::optional<double> bestValue;
  for (const auto& entry : *list) {
    const auto price = entry ? entry->price() : nullptr;
    const auto value = price ? price->value() : std::nullopt;
    if (!value) continue;
    // Strictly less, so the earlier of two equal prices stays: of 4.99, 4.50 and 4.50 the second
    // entry wins.
    if (!bestValue || *value < *bestValue) {
      best = entry;
      bestValue = value;
    }
  }
  // No entry has a price: the first one stands for the list.
  return best ? best : list->front();
}

KLList<KLPurchasableItemProtocol> Subscription::purchaseVariants() const {
  const auto info = purchaseInfo();
  const auto list = info ? info->priceListIfAny() : std::nullopt;
  // A list exists only when info does, so the loop may use info without a check.
  if (!list) return {};
  // Read once ahead of the loop, so all rows carry the same id even if another thread sets it
  // meanwhile.
  const std::string subscriptionId = id().value_or("");
  KLList<KLPurchasableItemProtocol> rows;
  for (const auto& entry : *list) {
    const PriceItemViewModel priceText(entry);
    const auto price = entry ? entry->price() : nullptr;
    // An entry without a price or an id still gets its row, with empty texts in their place, so
    // rows and price list keep the same order and length.
    rows.push_back(ProductPurchasableItemViewModel::make({
        nullptr,
        priceText.price(),
        price ? price->symbol().value_or("") : std::string(),
        priceText.billingInterval(),
        subscriptionId,
        entry ? entry->id().value_or("") : std::string(),
        info->subscriptionId(),
        info->offerVersion(),
    }));
  }
  return rows;
}

const std::function<bool(const Subscription&)>& Subscription::visiblePredicate() {
  // Allocated once and not freed, so the returned reference stays valid for code that still runs
  // during exit.
  static const auto* predicate =
      new std::function<bool(const Subscription&)>([](const Subscription& s) { return s.isActive() || !s.isPrivate(); });
  return *predicate;
}

const std::function<bool(const Subscription&)>& Subscription::activeBasicPredicate() {
  // The two accessors lock one after the other, so a change made between them can be seen by the
  // second test alone.
  static const auto* predicate = new std::function<bool(const Subscription&)>(
      [](const Subscription& s) { return s.isActive() && s.type() == SubscriptionType::basic; });
  return *predicate;
}

}  // namespace lumidor
