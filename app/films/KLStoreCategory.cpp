/*
 * Turns category records from the middleware into KLStoreCategory objects and builds the ones the
 * app makes itself. One table of fields drives the mapping: each entry names a property, its path
 * in the record, the kind of value expected, and a setter and getter that go through the locked
 * properties. The fixed system categories skip the mapper and are filled by setters, with titles
 * looked up by localisation key. The last two functions read the configuration and tell which
 * category tags are switched on, the language's tag among them.
 */
#include "films/KLStoreCategory.h"

#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "middleware/KLJSONMapper.h"
#include "middleware/KLStoreRecordSupport.h"

namespace lumidor {

using platform::base::Any;
using StoreCategoryField = KLJSONField<KLStoreCategory>;

namespace {

// An absent text becomes an empty Any, not an Any that holds an empty string, so the two cases
// stay apart when a field is read back.
Any storeCategoryTextAny(const std::optional<std::string>& t) { return t ? Any(*t) : Any(); }

// Builds the table entry for a text property from its setter and getter. The member pointers are
// captured by value, so the lambdas stay valid after this call returns.
StoreCategoryField textField(const char* property, const char* path, void (KLStoreCategory::*setter)(KLStoreCategory::Text),
                KLStoreCategory::Text (KLStoreCategory::*getter)() const) {
  return {property, path, KLJSONKind::Text,
          [setter](KLStoreCategory& c, const Any& v) { (c.*setter)(KLJSONValue::text(v)); },
          [getter](const KLStoreCategory& c) { return storeCategoryTextAny((c.*getter)()); }};
}

// The property name and the path differ for some entries: storeCategoryId is read from "id",
// parentCategoryId from "parentId" and purchaseGroupIds from "purchaseGroupsIds". subCategories
// has no entry, so mapping never fills it; it is set later, when categories are arranged under
// their parents. A new mapped property needs an entry here as well as its locked accessor below.
const std::vector<StoreCategoryField>& storeCategoryFields() {
  // Built on the first call and kept for the life of the program; the language makes this first
  // construction happen once even when threads race.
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

// The object is filled in place, so a mapping that fails may leave it half set; it is then dropped
// and the caller gets nullptr, never a partial category.
std::shared_ptr<KLStoreCategory> KLStoreCategory::initWithDictionary(const Any& dictionary,
                                                                     platform::base::ErrorPtr* error) {
  auto category = std::make_shared<KLStoreCategory>();
  if (!KLJSONMapper::map(dictionary, *category, storeCategoryFields(), error)) return nullptr;
  return category;
}

// Each line ties a getter and setter to the field behind them. The names must match those the
// field table above points to.
KL_LOCKED_PROPERTY(KLStoreCategory, KLStoreCategory::Text, storeCategoryId, setStoreCategoryId, storeCategoryId_)
KL_LOCKED_PROPERTY(KLStoreCategory, KLStoreCategory::Text, parentCategoryId, setParentCategoryId, parentCategoryId_)
KL_LOCKED_PROPERTY(KLStoreCategory, Any, purchaseGroupIds, setPurchaseGroupIds, purchaseGroupIds_)
KL_LOCKED_PROPERTY(KLStoreCategory, KLStoreCategory::Text, title, setTitle, title_)
KL_LOCKED_PROPERTY(KLStoreCategory, KLStoreCategory::Text, tag, setTag, tag_)
KL_LOCKED_PROPERTY(KLStoreCategory, KLStoreCategory::Text, type, setType, type_)
KL_LOCKED_PROPERTY(KLStoreCategory, Any, ageRating, setAgeRating, ageRating_)
KL_LOCKED_PROPERTY(KLStoreCategory, bool, isLeaf, setIsLeaf, isLeaf_)
KL_LOCKED_PROPERTY(KLStoreCategory, std::optional<std::vector<std::shared_ptr<KLStoreCategory>>>, subCategories,
                   setSubCategories, subCategories_)
KL_LOCKED_PROPERTY(KLStoreCategory, bool, isSystem, setIsSystem, isSystem_)
KL_LOCKED_PROPERTY(KLStoreCategory, std::uint64_t, itemsCount, setItemsCount, itemsCount_)
KL_LOCKED_PROPERTY(KLStoreCategory, std::int64_t, itemsLoaded, setItemsLoaded, itemsLoaded_)

std::int64_t KLStoreCategory::parentalLockAgeRating() const { return ageRating().intValue(); }

// Sets the id and title only; the rest keeps the defaults of a new category.
std::shared_ptr<KLStoreCategory> KLStoreCategory::initWithCategoryId(const std::string& categoryId,
                                                                   const std::string& title) {
  auto category = std::make_shared<KLStoreCategory>();
  category->setStoreCategoryId(categoryId);
  category->setTitle(title);
  return category;
}

// Makes a fresh set of ten categories on each call, with ids "-1" to "-10" in that order and
// isSystem set.
std::vector<std::shared_ptr<KLStoreCategory>> KLStoreCategory::systemCategories() {
  static const char* const kTitleKeys[] = {
      "RAZIV_VOD_SYSTEM_CATEGORY_RECOMMENDED",   "RAZIV_VOD_SYSTEM_CATEGORY_FAVORITES",
      "RAZIV_VOD_SYSTEM_CATEGORY_MY_MOVIES",     "RAZIV_VOD_SYSTEM_CATEGORY_TOP_RATED",
      "RAZIV_VOD_SYSTEM_CATEGORY_MOST_WATCHED",  "RAZIV_VOD_SYSTEM_CATEGORY_MOST_PURCHASED",
      "RAZIV_MY_CONTENT_CATEGORY_LATEST",        "RAZIV_VOD_SYSTEM_CATEGORY_RECENTLY_RELEASED",
      "RAZIV_VOD_SYSTEM_CATEGORY_NEW",
  };
  std::vector<std::shared_ptr<KLStoreCategory>> categories;
  for (long id = -1; id >= -10; --id) {
    std::string title;
    // The key's place is -id - 1: id -1 takes entry 0 and id -9 takes entry 8, the last. Id -10
    // lies past the table, so it is logged and keeps an empty title, but is still added to the
    // list. Reordering the keys would give the ids other titles.
    if (id >= -9) {
      title = KLLocalizationManager::sharedInstance().getLocalisationForKey(kTitleKeys[-id - 1], std::nullopt);
    } else {
      KLLog(3, "Could not find titleKey for system category: %ld", id);
    }
    auto category = initWithCategoryId(std::to_string(id), title);
    category->setIsSystem(true);
    categories.push_back(std::move(category));
  }
  return categories;
}

// Gives nothing when the setting is empty, has no "language" entry, or holds something other than
// a string there.
std::optional<std::string> KLStoreCategory::languageBasedCategoryLanguage() {
  const auto languageCategory = KLConfigurationManager::sharedInstance().VOD_LANGUAGE_CATEGORY();
  if (languageCategory.empty()) return std::nullopt;
  const Any* language = languageCategory.find("language");
  if (!language || !language->isString()) return std::nullopt;
  return *language->getString();
}

// The tags that lift a category to the top level in the browse screen. Each fixed word depends on
// its own switch, while the language tag is added whenever a language is configured.
std::vector<std::string> KLStoreCategory::categoryTags() {
  auto& configuration = KLConfigurationManager::sharedInstance();
  std::vector<std::string> tags;
  if (configuration.VOD_ALL_CATEGORY_ENABLED()) tags.push_back("all");
  if (configuration.VOD_TOP_CATEGORY_ENABLED()) tags.push_back("top");
  if (configuration.VOD_NEW_CATEGORY_ENABLED()) tags.push_back("new");
  if (configuration.VOD_LAST_ENTRIES_CATEGORY_ENABLED()) tags.push_back("last");
  if (auto language = languageBasedCategoryLanguage()) tags.push_back(*language);
  return tags;
}

}  // namespace lumidor
