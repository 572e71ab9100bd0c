/*
 * Reads purchased products and derives price text, free and expired from them. Three mapper passes
 * over the same dictionary fill one record: two set properties of its KLProduct part, the third
 * sets its own. Several rows name the same key, "purchaseInfo", and their transformations each
 * pick one nested value out of it. The derived answers are worked out anew at each call from the
 * stored price and period.
 */
#include "middleware/records/KLPurchasedProduct.h"

#include <vector>

#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLPeriod.h"
#include "middleware/records/KLPrice.h"
#include "middleware/records/KLPriceItem.h"
#include "middleware/records/KLProductFields.h"
#include "middleware/records/KLStoreRecordSupport.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Date;
using platform::base::ErrorPtr;
namespace support = KLStoreRecordSupport;

namespace {

// The member of "purchaseInfo.priceItem" named `name`; nullptr without one.
const Any* priceItemMember(const Any* info, const char* name) {
  // Each level is tested before the next is opened, so a missing or differently shaped
  // "purchaseInfo" or "priceItem" ends in nullptr.
  const auto* infoDict = info ? info->getDictionary() : nullptr;
  const Any* item = infoDict ? infoDict->find("priceItem") : nullptr;
  const auto* itemDict = item ? item->getDictionary() : nullptr;
  return itemDict ? itemDict->find(name) : nullptr;
}

// Writes an absent text as null, which keeps it apart from an empty one.
Any purchasedProductTextAny(const std::optional<std::string>& t) { return t ? Any(*t) : Any(); }

// The parent's properties this record's table names under other keys.
const std::vector<KLJSONField<KLProduct>>& parentFields() {
  // Typed for KLProduct, whose setters it calls. The keys have another meaning than the property
  // names suggest: an "id" of "g7" becomes the purchase group's id.
  static const std::vector<KLJSONField<KLProduct>> table{
      {"purchaseGroupId", "id", KLJSONKind::Text, [](KLProduct& p, const Any& v) { p.setPurchaseGroupId(KLJSONValue::text(v)); },
       [](const KLProduct& p) { return purchasedProductTextAny(p.purchaseGroupId()); }},
      {"purchaseGroupTitle", "title", KLJSONKind::Text,
       [](KLProduct& p, const Any& v) { p.setPurchaseGroupTitle(KLJSONValue::text(v)); },
       [](const KLProduct& p) { return purchasedProductTextAny(p.purchaseGroupTitle()); }},
      {"purchaseGroupPoster", "poster", KLJSONKind::Text,
       [](KLProduct& p, const Any& v) { p.setPurchaseGroupPoster(KLJSONValue::text(v)); },
       [](const KLProduct& p) { return purchasedProductTextAny(p.purchaseGroupPoster()); }},
      KLProductFields::purchaseItemsField(),
      {"subscriptionId", "purchaseInfo", KLJSONKind::Text,
       [](KLProduct& p, const Any& v) { p.setSubscriptionId(KLJSONValue::text(v)); },
       [](const KLProduct& p) { return purchasedProductTextAny(p.subscriptionId()); },
       [](const Any* info) {
         const auto* dict = info ? info->getDictionary() : nullptr;
         const Any* id = dict ? dict->find("subscriptionId") : nullptr;
         // Only a string or a number passes as the id; anything else becomes null, so a nested
         // object does not end up as text.
         return id && (id->isString() || id->isNumber()) ? *id : Any();
       }},
  };
  return table;
}

const std::vector<KLJSONField<KLPurchasedProduct>>& ownFields() {
  using P = KLPurchasedProduct;
  static const std::vector<KLJSONField<P>> table{
      {"price", "purchaseInfo", KLJSONKind::Value, [](P& p, const Any& v) { p.setPrice(v.getObject<KLPrice>()); },
       [](const P& p) { return Any::object(p.price()); },
       [](const Any* info) {
         // The nested price is read without an error pointer, so a failure inside it is not
         // reported through the caller's error.
         const Any* price = priceItemMember(info, "price");
         return price ? Any::object(KLPrice::initWithDictionary(*price, nullptr)) : Any();
       }},
      {"availabilityPeriod", "availabilityPeriod", KLJSONKind::Value,
       [](P& p, const Any& v) { p.setAvailabilityPeriod(v.getObject<KLPeriod>()); },
       [](const P& p) { return Any::object(std::dynamic_pointer_cast<KLPeriod>(p.availabilityPeriod())); },
       [](const Any* v) { return v ? Any::object(KLPeriod::initWithDictionary(*v, nullptr)) : Any(); }},
      {"billingType", "purchaseInfo", KLJSONKind::Integer,
       [](P& p, const Any& v) { p.setBillingType(static_cast<std::uint64_t>(v.intValue())); },
       [](const P& p) { return Any(p.billingType()); },
       [](const Any* info) { return Any(KLPriceItem::billingTypeForWord(priceItemMember(info, "billingType"))); }},
      {"rentalPeriodUnit", "purchaseInfo", KLJSONKind::Integer,
       [](P& p, const Any& v) { p.setRentalPeriodUnit(static_cast<std::uint64_t>(v.intValue())); },
       [](const P& p) { return Any(p.rentalPeriodUnit()); },
       [](const Any* info) {
         // The word is translated by KLPriceItem, so a purchased product uses the same unit codes
         // as a price item. A missing member is passed on as nullptr.
         return Any(KLPriceItem::rentalPeriodUnitForWord(priceItemMember(info, "rentalPeriodUnit")));
       }},
      {"rentalPeriodValue", "rentalPeriodValue", KLJSONKind::Number,
       [](P& p, const Any& v) { p.setRentalPeriodValue(v); }, [](const P& p) { return p.rentalPeriodValue(); }},
      {"purchaseTimestamp", "purchaseTimestamp", KLJSONKind::Integer,
       [](P& p, const Any& v) {
         // The value has been through the transformation below and is in seconds by now. Null is
         // kept as "no date"; without the test it would be turned into a real one.
         p.setPurchaseTimestamp(v.isNull() ? std::nullopt
                                           : std::optional<Date>(Date::fromTimeIntervalSince1970(
                                                 static_cast<double>(v.intValue()))));
       },
       [](const P& p) {
         // Gives back whole seconds, without a fraction.
         return p.purchaseTimestamp() ? Any(static_cast<std::int64_t>(p.purchaseTimestamp()->timeIntervalSince1970()))
                                      : Any();
       },
       [](const Any* v) {
         // Without a usable number the result is null, which the setter stores as no date.
         const auto s = support::secondsFromMilliseconds(v);
         return s ? Any(*s) : Any();
       }},
  };
  return table;
}

}  // namespace

std::shared_ptr<KLPurchasedProduct> KLPurchasedProduct::initWithDictionary(const Any& dictionary, ErrorPtr* error) {
  auto product = std::make_shared<KLPurchasedProduct>();
  // The same object seen as its parent, because the first two tables are typed for KLProduct.
  KLProduct& base = *product;
  // The passes stop at the first failure, and the partly filled product is dropped. KLProduct's
  // full productTable() is not run here, since this record gives keys such as "id" a meaning of
  // its own.
  if (!KLJSONMapper::map(dictionary, base, KLProductFields::inheritedByOwnName(), error) ||
      !KLJSONMapper::map(dictionary, base, parentFields(), error) ||
      !KLJSONMapper::map(dictionary, *product, ownFields(), error)) {
    return nullptr;
  }
  return product;
}

// Price and period are handed out as shared pointers, so a caller who changes the object behind
// one changes what this record sees.
KL_LOCKED_PROPERTY(KLPurchasedProduct, std::shared_ptr<KLPrice>, price, setPrice, price_)
KL_LOCKED_PROPERTY(KLPurchasedProduct, std::shared_ptr<KLPeriodProtocol>, availabilityPeriod, setAvailabilityPeriod,
                   availabilityPeriod_)
KL_LOCKED_PROPERTY(KLPurchasedProduct, std::uint64_t, billingType, setBillingType, billingType_)
KL_LOCKED_PROPERTY(KLPurchasedProduct, std::uint64_t, rentalPeriodUnit, setRentalPeriodUnit, rentalPeriodUnit_)
KL_LOCKED_PROPERTY(KLPurchasedProduct, Any, rentalPeriodValue, setRentalPeriodValue, rentalPeriodValue_)
KL_LOCKED_PROPERTY(KLPurchasedProduct, std::optional<Date>, purchaseTimestamp, setPurchaseTimestamp,
                   purchaseTimestamp_)

bool KLPurchasedProduct::isFree() const {
  const auto p = price();
  // A product with no price, or a price with no value, is not free: only a known value of zero is.
  return p && p->value() && *p->value() == 0.0;
}

KLProduct::Text KLPurchasedProduct::priceDescription() const {
  const auto p = price();
  if (!p || !p->value()) return "";
  // The symbol comes first, then a space and the amount. The space stays when the symbol is
  // missing.
  return platform::base::format("%@ %@", p->symbol().value_or(""), Any(*p->value()));
}

std::shared_ptr<KLPeriodProtocol> KLPurchasedProduct::availablePeriod() const {
  // A new period each time, so changing the result leaves the record alone. It is not nullptr even
  // without an availability; its ends are then simply not set.
  auto period = std::make_shared<KLPeriod>();
  if (const auto availability = availabilityPeriod()) {
    period->setFrom(availability->from());
    period->setTo(availability->to());
  }
  return period;
}

bool KLPurchasedProduct::isExpired() const {
  const auto availability = availabilityPeriod();
  // A missing period or end counts as 0, so such a product is expired for a now() of 0 or later.
  const double to = availability && availability->to() ? static_cast<double>(*availability->to()) : 0;
  // The end itself is already outside: with an end of 1000 the product is expired when now() is
  // 1000.
  return now() >= to;
}

}  // namespace lumidor
