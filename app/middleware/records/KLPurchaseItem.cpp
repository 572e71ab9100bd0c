/*
 * Reads purchase items from the value tree and keeps their id and type behind one mutex. A table
 * of fields tells KLJSONMapper which key goes to which setter. initWithDictionary makes an empty
 * item, has the mapper fill it from that table, and drops it when the mapping fails.
 */
#include "middleware/records/KLPurchaseItem.h"

#include <vector>

#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLStoreRecordSupport.h"

namespace lumidor {

using platform::base::Any;

namespace {

const std::vector<KLJSONField<KLPurchaseItem>>& purchaseItemFields() {
  // Built once, on the first call, and shared by later ones. A row gives the property, its key,
  // its kind, the setter and the getter, and optionally a transformation of the raw value.
  static const std::vector<KLJSONField<KLPurchaseItem>> table{
      {"id", "id", KLJSONKind::Text, [](KLPurchaseItem& p, const Any& v) { p.setId(KLJSONValue::text(v)); },
       [](const KLPurchaseItem& p) { return p.id() ? Any(*p.id()) : Any(); }},
      {"type", "type", KLJSONKind::Integer,
       [](KLPurchaseItem& p, const Any& v) { p.setType(static_cast<std::uint64_t>(v.intValue())); },
       [](const KLPurchaseItem& p) { return Any(p.type()); },
       [](const Any* v) {
         // Turns the word into its code before the setter sees it: "live" arrives there as 2. A
         // new kind needs an enum value and a word here.
         return Any(KLStoreRecordSupport::codeForWord(v, {{"on-demand", KLPurchaseItemTypeOnDemand},
                                                          {"live", KLPurchaseItemTypeLive},
                                                          {"show-view", KLPurchaseItemTypeShowView},
                                                          {"npvr-quota", KLPurchaseItemTypeNpvrQuota},
                                                          {"catch-up-tv-window", KLPurchaseItemTypeCatchUpTvWindow},
                                                          {"kol-app", KLPurchaseItemTypeKolApp},
                                                          {"permanent-recordings", KLPurchaseItemTypePermanentRecordings},
                                                          {"various", KLPurchaseItemTypeVarious}}));
       }},
  };
  return table;
}

}  // namespace

std::shared_ptr<KLPurchaseItem> KLPurchaseItem::initWithDictionary(const Any& dictionary,
                                                                   platform::base::ErrorPtr* error) {
  auto item = std::make_shared<KLPurchaseItem>();
  if (!KLJSONMapper::map(dictionary, *item, purchaseItemFields(), error)) return nullptr;
  return item;
}

std::optional<std::string> KLPurchaseItem::id() const {
  // The text is copied under the lock, so the caller's copy stays intact when another thread calls
  // setId().
  std::lock_guard lock(mutex_);
  return id_;
}
void KLPurchaseItem::setId(std::optional<std::string> id) {
  std::lock_guard lock(mutex_);
  id_ = std::move(id);
}
std::uint64_t KLPurchaseItem::type() const {
  std::lock_guard lock(mutex_);
  return type_;
}
void KLPurchaseItem::setType(std::uint64_t type) {
  std::lock_guard lock(mutex_);
  type_ = type;
}

}  // namespace lumidor
