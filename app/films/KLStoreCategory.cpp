#include "films/KLStoreCategory.h"

#include <vector>

#include "middleware/KLJSONMapper.h"
#include "middleware/KLStoreRecordSupport.h"

namespace lumidor {

using platform::base::Any;
using StoreCategoryField = KLJSONField<KLStoreCategory>;

namespace {

Any storeCategoryTextAny(const std::optional<std::string>& t) { return t ? Any(*t) : Any(); }

StoreCategoryField textField(const char* property, const char* path, void (KLStoreCategory::*setter)(KLStoreCategory::Text),
                KLStoreCategory::Text (KLStoreCategory::*getter)() const) {
  return {property, path, KLJSONKind::Text,
          [setter](KLStoreCategory& c, const Any& v) { (c.*setter)(KLJSONValue::text(v)); },
          [getter](const KLStoreCategory& c) { return storeCategoryTextAny((c.*getter)()); }};
}

const std::vector<StoreCategoryField>& storeCategoryFields() {
  static const std::vector<StoreCategoryField> table{
      textField("storeCategoryId", "id", &KLStoreCategory::setStoreCategoryId, &KLStoreCategory::storeCategoryId),
      textField("parentCategoryId", "parentId", &KLStoreCategory::setParentCategoryId,
                &KLStoreCategory::parentCategoryId),
      {"purchaseGroupIds", "purchaseGroupsIds", KLJSONKind::Value,
       [](KLStoreCategory& c, const Any& v) { c.setPurchaseGroupIds(v); },
       [](const KLStoreCategory& c) { return c.purchaseGroupIds(); }},
      textField("title", "title", &KLStoreCategory::setTitle, &KLStoreCategory::title),
      textField("tag", "tag", &KLStoreCategory::setTag, &KLStoreCategory::tag),
      textField("type", "type", &KLStoreCategory::setType, &KLStoreCategory::type),
      {"ageRating", "ageRating", KLJSONKind::Number, [](KLStoreCategory& c, const Any& v) { c.setAgeRating(v); },
       [](const KLStoreCategory& c) { return c.ageRating(); }},
      {"isLeaf", "isLeaf", KLJSONKind::Boolean, [](KLStoreCategory& c, const Any& v) { c.setIsLeaf(v.boolValue()); },
       [](const KLStoreCategory& c) { return Any(c.isLeaf()); }},
      {"isSystem", "isSystem", KLJSONKind::Boolean,
       [](KLStoreCategory& c, const Any& v) { c.setIsSystem(v.boolValue()); },
       [](const KLStoreCategory& c) { return Any(c.isSystem()); }},
      {"itemsCount", "itemsCount", KLJSONKind::Integer,
       [](KLStoreCategory& c, const Any& v) { c.setItemsCount(static_cast<std::uint64_t>(v.intValue())); },
       [](const KLStoreCategory& c) { return Any(c.itemsCount()); }},
      {"itemsLoaded", "itemsLoaded", KLJSONKind::Integer,
       [](KLStoreCategory& c, const Any& v) { c.setItemsLoaded(v.intValue()); },
       [](const KLStoreCategory& c) { return Any(c.itemsLoaded()); }},
  };
  return table;
}

}  // namespace

std::shared_ptr<KLStoreCategory> KLStoreCategory::initWithDictionary(const Any& dictionary,
                                                                     platform::base::ErrorPtr* error) {
  auto category = std::make_shared<KLStoreCategory>();
  if (!KLJSONMapper::map(dictionary, *category, storeCategoryFields(), error)) return nullptr;
  return category;
}

KL_LOCKED_PROPERTY(KLStoreCategory, KLStoreCategory::Text, storeCategoryId, setStoreCategoryId, storeCategoryId_)
KL_LOCKED_PROPERTY(KLStoreCategory, KLStoreCategory::Text, parentCategoryId, setParentCategoryId, parentCategoryId_)
KL_LOCKED_PROPERTY(KLStoreCategory, Any, purchaseGroupIds, setPurchaseGroupIds, purchaseGroupIds_)
KL_LOCKED_PROPERTY(KLStoreCategory, KLStoreCategory::Text, title, setTitle, title_)
KL_LOCKED_PROPERTY(KLStoreCategory, KLStoreCategory::Text, tag, setTag, tag_)
KL_LOCKED_PROPERTY(KLStoreCategory, KLStoreCategory::Text, type, setType, type_)
KL_LOCKED_PROPERTY(KLStoreCategory, Any, ageRating, setAgeRating, ageRating_)
KL_LOCKED_PROPERTY(KLStoreCategory, bool, isLeaf, setIsLeaf, isLeaf_)
KL_LOCKED_PROPERTY(KLStoreCategory, bool, isSystem, setIsSystem, isSystem_)
KL_LOCKED_PROPERTY(KLStoreCategory, std::uint64_t, itemsCount, setItemsCount, itemsCount_)
KL_LOCKED_PROPERTY(KLStoreCategory, std::int64_t, itemsLoaded, setItemsLoaded, itemsLoaded_)

std::int64_t KLStoreCategory::parentalLockAgeRating() const { return ageRating().intValue(); }

}  // namespace lumidor
