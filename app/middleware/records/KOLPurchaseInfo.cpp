/*
 * Maps the purchase terms of a product from JSON to a record whose properties are guarded by a
 * lock. initWithDictionary gives KLJSONMapper a static table of four fields, whose lambdas read
 * and write the record through its own accessors. The price list takes an extra step: its
 * converter builds KLPriceItem records and wraps them in an Any, which the setter lambda unwraps
 * into a protocol list. Each accessor locks the same mutex for the length of one call.
 */
#include "middleware/records/KOLPurchaseInfo.h"

#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLPriceItem.h"
#include "middleware/records/KLStoreRecordSupport.h"

namespace lumidor {

using platform::base::Any;
namespace support = KLStoreRecordSupport;

namespace {

const std::vector<KLJSONField<KOLPurchaseInfo>>& purchaseInfoFields() {
  // Created on first use and then shared by all records. The lambdas lock through the accessors,
  // so mutex_ must not be held while the table is applied. Unset texts are given back as an empty
  // Any, not as "".
  static const std::vector<KLJSONField<KOLPurchaseInfo>> table{
      {"subscriptionId", "subscriptionId", KLJSONKind::Text,
       [](KOLPurchaseInfo& p, const Any& v) { p.setSubscriptionId(KLJSONValue::text(v)); },
       [](const KOLPurchaseInfo& p) { return p.subscriptionId() ? Any(*p.subscriptionId()) : Any(); }},
      {"clientPurchaseEnabled", "clientPurchaseEnabled", KLJSONKind::Boolean,
       [](KOLPurchaseInfo& p, const Any& v) { p.setClientPurchaseEnabled(v.boolValue()); },
       [](const KOLPurchaseInfo& p) { return Any(p.clientPurchaseEnabled()); }},
      {"offerVersion", "offerVersion", KLJSONKind::Text,
       [](KOLPurchaseInfo& p, const Any& v) { p.setOfferVersion(KLJSONValue::text(v)); },
       [](const KOLPurchaseInfo& p) { return p.offerVersion() ? Any(*p.offerVersion()) : Any(); }},
      {"priceList", "priceList", KLJSONKind::Value,
       [](KOLPurchaseInfo& p, const Any& v) { p.setPriceList(support::listFrom<KLPriceListItemProtocol>(v)); },
       [](const KOLPurchaseInfo& p) { return support::listAny(p.priceList()); },
       [](const Any* v) {
         // Must wrap with listAny, since the row's setter reads the value back with listFrom for
         // the same protocol type. The pointer is handed on unchecked, so a missing list is left
         // to mapList.
         return support::listAny(klListOf<KLPriceListItemProtocol>(KOLPurchaseInfo::priceItemsFromList(v)));
       }},
  };
  return table;
}

}  // namespace

std::shared_ptr<KOLPurchaseInfo> KOLPurchaseInfo::initWithDictionary(const Any& dictionary,
                                                                     platform::base::ErrorPtr* error) {
  auto info = std::make_shared<KOLPurchaseInfo>();
  // On failure the partly filled record is released and only the error reaches the caller.
  if (!KLJSONMapper::map(dictionary, *info, purchaseInfoFields(), error)) return nullptr;
  return info;
}

// Static and independent of any record, so a bare price array can be converted without building a
// purchase info. Because failing elements are left out, positions in the result need not match
// positions in the JSON: if the second of three fails, the third ends up at index 1.
std::vector<std::shared_ptr<KLPriceItem>> KOLPurchaseInfo::priceItemsFromList(const Any* list) {
  return support::mapList<KLPriceItem>(list, KLPriceItem::initWithDictionary, "Failed to create PriceItem. Error: %@");
}

// The accessors return by value, as a reference to the member would outlive the lock and could be
// read while a setter replaces it.
std::optional<std::string> KOLPurchaseInfo::subscriptionId() const {
  std::lock_guard lock(mutex_);
  return subscriptionId_;
}
void KOLPurchaseInfo::setSubscriptionId(std::optional<std::string> subscriptionId) {
  std::lock_guard lock(mutex_);
  subscriptionId_ = std::move(subscriptionId);
}
bool KOLPurchaseInfo::clientPurchaseEnabled() const {
  std::lock_guard lock(mutex_);
  return clientPurchaseEnabled_;
}
void KOLPurchaseInfo::setClientPurchaseEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  clientPurchaseEnabled_ = enabled;
}
std::optional<std::string> KOLPurchaseInfo::offerVersion() const {
  std::lock_guard lock(mutex_);
  return offerVersion_;
}
void KOLPurchaseInfo::setOfferVersion(std::optional<std::string> offerVersion) {
  std::lock_guard lock(mutex_);
  offerVersion_ = std::move(offerVersion);
}
KLList<KLPriceListItemProtocol> KOLPurchaseInfo::priceList() const {
  std::lock_guard lock(mutex_);
  return priceList_;
}
// Replaces the whole list. Adding an item by calling priceList and then this setter is two
// separate locked steps, so a change made by another thread in between would be lost.
void KOLPurchaseInfo::setPriceList(KLList<KLPriceListItemProtocol> priceList) {
  std::lock_guard lock(mutex_);
  priceList_ = std::move(priceList);
}

}  // namespace lumidor
