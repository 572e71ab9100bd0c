/*
 * Maps a JSON dictionary to a subscription record through one table of fields. Each row pairs a
 * property and its JSON key with a kind, a setter and a getter, and the period's row adds a rule
 * that builds a KLPeriod first. initWithDictionary hands an empty record and the table to the
 * mapper and returns the record if that succeeds.
 */
#include "middleware/records/KLActiveSubscription.h"

#include <vector>

#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLPeriod.h"
#include "middleware/records/KLStoreRecordSupport.h"

namespace lumidor {

using platform::base::Any;
using ActiveSubscriptionField = KLJSONField<KLActiveSubscription>;

namespace {

// An absent text becomes an empty Any, not an empty string, so the two stay distinct.
Any activeSubscriptionTextAny(const std::optional<std::string>& t) { return t ? Any(*t) : Any(); }

// The period takes two steps: the rule wraps a KLPeriod as an object, and the setter unwraps it
// with getObject, so both must name the same type. The rule passes nullptr for the error, so the
// reason a period failed to map is not passed on from there.
const std::vector<ActiveSubscriptionField>& activeSubscriptionFields() {
  static const std::vector<ActiveSubscriptionField> table{
      {"activeSubscriptionId", "id", KLJSONKind::Text,
       [](KLActiveSubscription& s, const Any& v) { s.setActiveSubscriptionId(KLJSONValue::text(v)); },
       [](const KLActiveSubscription& s) { return activeSubscriptionTextAny(s.activeSubscriptionId()); }},
      {"subscriptionId", "subscriptionId", KLJSONKind::Text,
       [](KLActiveSubscription& s, const Any& v) { s.setSubscriptionId(KLJSONValue::text(v)); },
       [](const KLActiveSubscription& s) { return activeSubscriptionTextAny(s.subscriptionId()); }},
      {"availabilityPeriod", "availabilityPeriod", KLJSONKind::Value,
       [](KLActiveSubscription& s, const Any& v) { s.setAvailabilityPeriod(v.getObject<KLPeriod>()); },
       [](const KLActiveSubscription& s) { return Any::object(s.availabilityPeriod()); },
       [](const Any* v) { return v ? Any::object(KLPeriod::initWithDictionary(*v, nullptr)) : Any(); }},
      {"status", "status", KLJSONKind::Text,
       [](KLActiveSubscription& s, const Any& v) { s.setStatus(KLJSONValue::text(v)); },
       [](const KLActiveSubscription& s) { return activeSubscriptionTextAny(s.status()); }},
  };
  return table;
}

}  // namespace

std::shared_ptr<KLActiveSubscription> KLActiveSubscription::initWithDictionary(const Any& dictionary,
                                                                               platform::base::ErrorPtr* error) {
  auto subscription = std::make_shared<KLActiveSubscription>();
  // A record that failed part-way is dropped here, so callers do not receive one half filled.
  if (!KLJSONMapper::map(dictionary, *subscription, activeSubscriptionFields(), error)) return nullptr;
  return subscription;
}

KL_LOCKED_PROPERTY(KLActiveSubscription, KLActiveSubscription::Text, activeSubscriptionId, setActiveSubscriptionId,
                   activeSubscriptionId_)
KL_LOCKED_PROPERTY(KLActiveSubscription, KLActiveSubscription::Text, subscriptionId, setSubscriptionId, subscriptionId_)
KL_LOCKED_PROPERTY(KLActiveSubscription, std::shared_ptr<KLPeriod>, availabilityPeriod, setAvailabilityPeriod,
                   availabilityPeriod_)
KL_LOCKED_PROPERTY(KLActiveSubscription, KLActiveSubscription::Text, status, setStatus, status_)

}  // namespace lumidor
