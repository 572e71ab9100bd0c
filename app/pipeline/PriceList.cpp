/*
 * Builds price, price item, purchase terms and period records from JSON objects and guards their
 * values with one mutex per record. Decoding runs downwards: PurchaseInfo makes its PriceItems,
 * and each of those makes its Price. After that, values are read and replaced through accessors
 * that lock for a single value, so two reads in a row may straddle a change made by another
 * thread.
 */
#include "pipeline/PriceList.h"

#include "pipeline/RecordReads.h"
#include "platform/base/Any.h"
#include "platform/base/Format.h"

namespace lumidor {

namespace reads = RecordReads;

// Writes a getter and setter pair that share the record's mutex. The getter returns by value, so
// no reference to the member outlives the lock. For a pointer member the lock covers the pointer
// alone; the record it points to has its own mutex.
#define LOCKED_VALUE(Class, Type, getter, setter, member) \
  Type Class::getter() const {                            \
    std::lock_guard lock(mutex_);                         \
    return member;                                        \
  }                                                       \
  void Class::setter(Type value) {                        \
    std::lock_guard lock(mutex_);                         \
    member = std::move(value);                            \
  }

// ---- Price ----

std::shared_ptr<Price> Price::initWithDictionary(const JSON& d) {
  // Fields are filled directly, without the lock, because no other thread can hold the new record
  // before it is returned.
  auto price = std::make_shared<Price>();
  price->value_ = d["value"].doubleValue();
  price->symbol_ = d["symbol"].stringValue();
  // Without a word the type stays PriceTypeNone, so "no type sent" remains distinct from
  // PriceTypePoints, which any word but "currency" gives.
  if (auto word = reads::text(d["type"])) price->type_ = *word == "currency" ? PriceTypeCurrency : PriceTypePoints;
  return price;
}

std::optional<double> Price::value() const {
  std::lock_guard lock(mutex_);
  return value_;
}
void Price::setValue(std::optional<double> value) {
  std::lock_guard lock(mutex_);
  value_ = value.value_or(0);
}
LOCKED_VALUE(Price, std::uint64_t, type, setType, type_)
std::optional<std::string> Price::symbol() const {
  std::lock_guard lock(mutex_);
  return symbol_;
}
void Price::setSymbol(std::optional<std::string> symbol) {
  std::lock_guard lock(mutex_);
  symbol_ = symbol.value_or("");
}

std::string Price::debugDescription() const {
  std::lock_guard lock(mutex_);
  return platform::base::format("Price(symbol: %@, value: %@, type: %@)", symbol_, platform::base::Any(value_),
                                platform::base::Any(static_cast<std::int64_t>(type_)));
}

// ---- PriceItem ----

std::shared_ptr<PriceItem> PriceItem::initWithDictionary(const JSON& d) {
  auto item = std::make_shared<PriceItem>();
  item->id_ = d["id"].stringValue();
  // Anything but an object leaves price_ null, which priceValue() then reports as 0.
  if (d["price"].type() == JSON::Type::object) item->price_ = Price::initWithDictionary(d["price"]);
  if (auto word = reads::text(d["billingType"])) {
    // The middleware writes "one-time" (as the older road reads it); a price
    // read as neither showed its rental period with no unit ("48").
    item->billingType_ = *word == "periodic"                         ? BillingTypePeriodic
                         : *word == "oneTime" || *word == "one-time" ? BillingTypeOneTime
                                                                     : BillingTypeNone;
  }
  if (auto word = reads::text(d["rentalPeriodUnit"])) {
    item->rentalPeriodUnit_ = *word == "hour"    ? RentalPeriodUnitHour
                              : *word == "day"   ? RentalPeriodUnitDay
                              : *word == "month" ? RentalPeriodUnitMonth
                              : *word == "fixed" ? RentalPeriodUnitFixed
                                                 : RentalPeriodUnitNone;
  }
  item->rentalPeriodValue_ = d["rentalPeriodValue"].intValue();
  return item;
}

LOCKED_VALUE(PriceItem, std::optional<std::string>, id, setId, id_)
LOCKED_VALUE(PriceItem, std::shared_ptr<KLPriceProtocol>, price, setPrice, price_)
LOCKED_VALUE(PriceItem, std::uint64_t, billingType, setBillingType, billingType_)
LOCKED_VALUE(PriceItem, std::uint64_t, rentalPeriodUnit, setRentalPeriodUnit, rentalPeriodUnit_)
LOCKED_VALUE(PriceItem, std::optional<std::int64_t>, rentalPeriodValue, setRentalPeriodValue, rentalPeriodValue_)

std::optional<double> PriceItem::priceValue() const {
  // Goes through price(), which has released this item's mutex by the time the price takes its
  // own. Holding mutex_ around this call would lock a std::mutex twice on one thread.
  const auto p = price();
  if (!p) return 0.0;
  return p->value();
}

// ---- PurchaseInfo ----

std::shared_ptr<PurchaseInfo> PurchaseInfo::initWithDictionary(const JSON& d) {
  auto info = std::make_shared<PurchaseInfo>();
  info->subscriptionId_ = reads::text(d["subscriptionId"]);
  // Runs after the "subscriptionId" read so that "id" wins, and only when it holds text: an absent
  // "id" must not wipe the value already read.
  if (auto id = reads::text(d["id"])) info->subscriptionId_ = std::move(id);
  info->clientPurchaseEnabled_ = d["clientPurchaseEnabled"].boolValue();
  info->offerVersion_ = reads::text(d["offerVersion"]);
  // An array decides the matter even when it is empty: {"priceList": [], "priceItem": {...}} gives
  // an empty list, and the single item is not looked at.
  if (auto list = d["priceList"].array()) {
    KLList<KLPriceListItemProtocol> items;
    for (const auto& element : *list) {
      // An entry that is not an object cannot be a price item: skipped, so
      // the rest of the list stays usable.
      if (element.type() == JSON::Type::object) items.push_back(PriceItem::initWithDictionary(element));
    }
    info->priceList_ = std::move(items);
  } else if (d["priceItem"].type() == JSON::Type::object) {
    info->priceList_ = KLList<KLPriceListItemProtocol>{PriceItem::initWithDictionary(d["priceItem"])};
  }
  return info;
}

LOCKED_VALUE(PurchaseInfo, std::optional<std::string>, subscriptionId, setSubscriptionId, subscriptionId_)
LOCKED_VALUE(PurchaseInfo, bool, clientPurchaseEnabled, setClientPurchaseEnabled, clientPurchaseEnabled_)
LOCKED_VALUE(PurchaseInfo, std::optional<std::string>, offerVersion, setOfferVersion, offerVersion_)

KLList<KLPriceListItemProtocol> PurchaseInfo::priceList() const {
  std::lock_guard lock(mutex_);
  // Here absent and empty look the same to the caller; code that must tell them apart uses
  // priceListIfAny().
  return priceList_.value_or(KLList<KLPriceListItemProtocol>{});
}
void PurchaseInfo::setPriceList(KLList<KLPriceListItemProtocol> priceList) {
  std::lock_guard lock(mutex_);
  priceList_ = std::move(priceList);
}
std::optional<KLList<KLPriceListItemProtocol>> PurchaseInfo::priceListIfAny() const {
  std::lock_guard lock(mutex_);
  return priceList_;
}

// ---- Period ----

std::shared_ptr<Period> Period::initWithDictionary(const JSON& d) {
  auto period = std::make_shared<Period>();
  period->from_ = reads::integer(d["from"]);
  period->to_ = reads::integer(d["to"]);
  return period;
}

LOCKED_VALUE(Period, std::optional<std::int64_t>, from, setFrom, from_)
LOCKED_VALUE(Period, std::optional<std::int64_t>, to, setTo, to_)

std::string Period::debugDescription() const {
  std::lock_guard lock(mutex_);
  // A missing bound becomes an empty Any, so it is printed as absent and not as 0, which is a
  // valid time.
  auto number = [](const std::optional<std::int64_t>& v) { return v ? platform::base::Any(*v) : platform::base::Any(); };
  return platform::base::format("Period(from: %@, to: %@", number(from_), number(to_));
}

#undef LOCKED_VALUE

}  // namespace lumidor
