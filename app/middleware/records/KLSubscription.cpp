/*
 * Turns a subscription dictionary from the middleware into a KLSubscription and gives locked
 * access to its properties. The mapper is handed a table whose entries tie a JSON key to a setter
 * and a getter. The nested periods and the price also have a transformation, which builds the
 * record object that the setter then takes out of the Any. Table entries go through the public
 * accessors, so the mutex is held for one property at a time.
 */
#include "middleware/records/KLSubscription.h"

#include <vector>

#include "core/KLLogger.h"
#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLPriceItem.h"
#include "middleware/records/KLStoreRecordSupport.h"
#include "middleware/records/KLSubscriptionPeriod.h"

namespace lumidor {

using platform::base::Any;
using SubscriptionField = KLJSONField<KLSubscription>;

namespace {

// An absent text becomes a Null value, which keeps it distinct from an empty text.
Any subscriptionTextAny(const std::optional<std::string>& t) { return t ? Any(*t) : Any(); }

SubscriptionField textField(const char* property, const char* path, void (KLSubscription::*setter)(KLSubscription::Text),
                KLSubscription::Text (KLSubscription::*getter)() const) {
  // Both lambdas capture the member pointers by value, since they live on in the static table
  // after this call returns.
  return {property, path, KLJSONKind::Text, [setter](KLSubscription& s, const Any& v) { (s.*setter)(KLJSONValue::text(v)); },
          [getter](const KLSubscription& s) { return subscriptionTextAny((s.*getter)()); }};
}

Any periodOf(const Any* value) {
  // No value gives Null. The period's own mapping error is not asked for, so a period that fails
  // is not logged here, unlike a price.
  if (!value) return Any();
  return Any::object(KLSubscriptionPeriod::initWithDictionary(*value, nullptr));
}

// Built once, on the first call. Property and JSON key may differ: subscriptionDescription is read
// from "description", price from "purchaseInfo".
const std::vector<SubscriptionField>& subscriptionFields() {
  static const std::vector<SubscriptionField> table{
      textField("id", "id", &KLSubscription::setId, &KLSubscription::id),
      textField("title", "title", &KLSubscription::setTitle, &KLSubscription::title),
      textField("tag", "tag", &KLSubscription::setTag, &KLSubscription::tag),
      textField("subscriptionDescription", "description", &KLSubscription::setSubscriptionDescription,
                &KLSubscription::subscriptionDescription),
      {"subscriptionPeriod", "subscriptionPeriod", KLJSONKind::Value,
       [](KLSubscription& s, const Any& v) { s.setSubscriptionPeriod(v.getObject<KLSubscriptionPeriod>()); },
       [](const KLSubscription& s) { return Any::object(s.subscriptionPeriod()); }, periodOf},
      {"consumptionPeriod", "consumptionPeriod", KLJSONKind::Value,
       [](KLSubscription& s, const Any& v) { s.setConsumptionPeriod(v.getObject<KLSubscriptionPeriod>()); },
       [](const KLSubscription& s) { return Any::object(s.consumptionPeriod()); }, periodOf},
      {"price", "purchaseInfo", KLJSONKind::Value,
       [](KLSubscription& s, const Any& v) { s.setPrice(v.getObject<KLPriceItem>()); },
       [](const KLSubscription& s) { return Any::object(s.price()); },
       [](const Any* info) {
         // The price sits one level down: {"purchaseInfo": {"priceItem": {...}}} yields the inner
         // object. A missing purchaseInfo, one that is not a dictionary and one without priceItem
         // all count as no price, which is not logged.
         const Any* item = info && info->getDictionary() ? info->getDictionary()->find("priceItem") : nullptr;
         if (!item || item->isNull()) return Any();
         platform::base::ErrorPtr error;
         auto price = KLPriceItem::initWithDictionary(*item, &error);
         // The failure ends here in the log; it is not handed to the caller's error.
         if (!price) {
           KLLog(3, "Failed to mangle priceItem object. Error: %@", error ? Any(error->localizedDescription()) : Any());
         }
         return Any::object(price);
       }},
      textField("type", "type", &KLSubscription::setType, &KLSubscription::type),
      textField("poster", "poster", &KLSubscription::setPoster, &KLSubscription::poster),
      {"isPrivate", "isPrivate", KLJSONKind::Boolean, [](KLSubscription& s, const Any& v) { s.setIsPrivate(v.boolValue()); },
       [](const KLSubscription& s) { return Any(s.isPrivate()); }},
  };
  return table;
}

}  // namespace

std::shared_ptr<KLSubscription> KLSubscription::initWithDictionary(const Any& dictionary,
                                                                   platform::base::ErrorPtr* error) {
  auto subscription = std::make_shared<KLSubscription>();
  if (!KLJSONMapper::map(dictionary, *subscription, subscriptionFields(), error)) return nullptr;
  return subscription;
}

// Getters return copies made under the lock. For the periods and the price only the pointer is
// copied, so callers share the object behind it.
KL_LOCKED_PROPERTY(KLSubscription, KLSubscription::Text, id, setId, id_)
KL_LOCKED_PROPERTY(KLSubscription, KLSubscription::Text, title, setTitle, title_)
KL_LOCKED_PROPERTY(KLSubscription, KLSubscription::Text, tag, setTag, tag_)
KL_LOCKED_PROPERTY(KLSubscription, KLSubscription::Text, subscriptionDescription, setSubscriptionDescription,
                   subscriptionDescription_)
KL_LOCKED_PROPERTY(KLSubscription, std::shared_ptr<KLSubscriptionPeriod>, subscriptionPeriod, setSubscriptionPeriod,
                   subscriptionPeriod_)
KL_LOCKED_PROPERTY(KLSubscription, std::shared_ptr<KLSubscriptionPeriod>, consumptionPeriod, setConsumptionPeriod,
                   consumptionPeriod_)
KL_LOCKED_PROPERTY(KLSubscription, std::shared_ptr<KLPriceItem>, price, setPrice, price_)
KL_LOCKED_PROPERTY(KLSubscription, KLSubscription::Text, type, setType, type_)
KL_LOCKED_PROPERTY(KLSubscription, KLSubscription::Text, poster, setPoster, poster_)
KL_LOCKED_PROPERTY(KLSubscription, bool, isPrivate, setIsPrivate, isPrivate_)

}  // namespace lumidor
