/*
 * Maps one price entry from JSON: an id, a nested price, how it is billed and how long a rental
 * lasts. Words become numeric codes before they are stored, and the nested object becomes a
 * KLPrice of its own. Store functions use the public setters, so each field is written under the
 * entry's lock. The rental length is split into a unit and a count that are stored independently,
 * so a reader has to combine them.
 */
#include "middleware/records/KLPriceItem.h"

#include <vector>

#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLPrice.h"
#include "middleware/records/KLStoreRecordSupport.h"

namespace lumidor {

using platform::base::Any;

namespace {

// The price is held through its interface, but its row reads it back as a KLPrice; the dynamic
// cast gives a null pointer for another implementation of that interface.
const std::vector<KLJSONField<KLPriceItem>>& priceItemFields() {
  static const std::vector<KLJSONField<KLPriceItem>> table{
      {"id", "id", KLJSONKind::Text, [](KLPriceItem& p, const Any& v) { p.setId(KLJSONValue::text(v)); },
       [](const KLPriceItem& p) { return p.id() ? Any(*p.id()) : Any(); }},
      {"price", "price", KLJSONKind::Value,
       [](KLPriceItem& p, const Any& v) { p.setPrice(v.getObject<KLPrice>()); },
       [](const KLPriceItem& p) { return Any::object(std::dynamic_pointer_cast<KLPrice>(p.price())); },
       [](const Any* v) {
         // A price that does not map leaves the entry without one.
         if (!v) return Any();
         // The error pointer is null on purpose: a bad nested price must not report an error for
         // an entry that can still be mapped.
         return Any::object(KLPrice::initWithDictionary(*v, nullptr));
       }},
      {"billingType", "billingType", KLJSONKind::Integer,
       [](KLPriceItem& p, const Any& v) { p.setBillingType(static_cast<std::uint64_t>(v.intValue())); },
       [](const KLPriceItem& p) { return Any(p.billingType()); },
       [](const Any* v) { return Any(KLPriceItem::billingTypeForWord(v)); }},
      {"rentalPeriodUnit", "rentalPeriodUnit", KLJSONKind::Integer,
       [](KLPriceItem& p, const Any& v) { p.setRentalPeriodUnit(static_cast<std::uint64_t>(v.intValue())); },
       [](const KLPriceItem& p) { return Any(p.rentalPeriodUnit()); },
       [](const Any* v) { return Any(KLPriceItem::rentalPeriodUnitForWord(v)); }},
      {"rentalPeriodValue", "rentalPeriodValue", KLJSONKind::Integer,
       [](KLPriceItem& p, const Any& v) {
         // An unset count stays distinct from 0. With the unit "day", a count of 2 means two days.
         p.setRentalPeriodValue(v.isNull() ? std::nullopt : std::optional<std::int64_t>(v.intValue()));
       },
       [](const KLPriceItem& p) { return p.rentalPeriodValue() ? Any(*p.rentalPeriodValue()) : Any(); },
       [](const Any* v) {
         const auto n = KLStoreRecordSupport::integerValue(v);
         return n ? Any(*n) : Any();
       }},
  };
  return table;
}

}  // namespace

std::shared_ptr<KLPriceItem> KLPriceItem::initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error) {
  auto item = std::make_shared<KLPriceItem>();
  if (!KLJSONMapper::map(dictionary, *item, priceItemFields(), error)) return nullptr;
  return item;
}

// The word is matched here and not in the table, so other code can translate it by the same rule.
std::uint64_t KLPriceItem::billingTypeForWord(const Any* word) {
  return KLStoreRecordSupport::codeForWord(word, {{"one-time", BillingTypeOneTime}, {"periodic", BillingTypePeriodic}});
}

std::uint64_t KLPriceItem::rentalPeriodUnitForWord(const Any* word) {
  // A new unit needs its word here as well as its constant, or the mapper cannot produce it.
  return KLStoreRecordSupport::codeForWord(word, {{"hour", RentalPeriodUnitHour},
                                                  {"day", RentalPeriodUnitDay},
                                                  {"month", RentalPeriodUnitMonth},
                                                  {"fixed", RentalPeriodUnitFixed}});
}

std::optional<std::string> KLPriceItem::id() const {
  std::lock_guard lock(mutex_);
  return id_;
}
void KLPriceItem::setId(std::optional<std::string> id) {
  std::lock_guard lock(mutex_);
  id_ = std::move(id);
}
// The returned pointer shares ownership, so the price stays alive for the caller even if setPrice
// replaces it meanwhile. Changes made through it show in this entry too.
std::shared_ptr<KLPriceProtocol> KLPriceItem::price() const {
  std::lock_guard lock(mutex_);
  return price_;
}
void KLPriceItem::setPrice(std::shared_ptr<KLPriceProtocol> price) {
  std::lock_guard lock(mutex_);
  price_ = std::move(price);
}
std::uint64_t KLPriceItem::billingType() const {
  std::lock_guard lock(mutex_);
  return billingType_;
}
void KLPriceItem::setBillingType(std::uint64_t billingType) {
  std::lock_guard lock(mutex_);
  billingType_ = billingType;
}
std::uint64_t KLPriceItem::rentalPeriodUnit() const {
  std::lock_guard lock(mutex_);
  return rentalPeriodUnit_;
}
void KLPriceItem::setRentalPeriodUnit(std::uint64_t rentalPeriodUnit) {
  std::lock_guard lock(mutex_);
  rentalPeriodUnit_ = rentalPeriodUnit;
}
std::optional<std::int64_t> KLPriceItem::rentalPeriodValue() const {
  std::lock_guard lock(mutex_);
  return rentalPeriodValue_;
}
void KLPriceItem::setRentalPeriodValue(std::optional<std::int64_t> rentalPeriodValue) {
  std::lock_guard lock(mutex_);
  rentalPeriodValue_ = rentalPeriodValue;
}
std::optional<double> KLPriceItem::priceValue() const {
  // price() takes the entry's lock and releases it before the price is asked for its value, so
  // this method does not hold the entry's lock during that call. The local pointer keeps the price
  // alive meanwhile.
  auto p = price();
  // An empty result has two causes: the entry has no price, or its price has no value.
  return p ? p->value() : std::nullopt;
}

}  // namespace lumidor
