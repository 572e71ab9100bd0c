/*
 * Maps store categories from the middleware, makes the built-in system ones and arranges them for
 * display. From a flat list, setParentChildRelationsForCategories makes a menu with a placeholder
 * between ordinary and system entries, while categoriesAsTree links children under their parents
 * and leaves out those with nothing visible to sell. Both write to the category objects they are
 * given, not to copies. Order therefore matters: once the menu step has run, former root
 * categories count as children of the placeholder and categoriesAsTree no longer returns them as
 * top entries.
 */
#include "middleware/records/KLStoreCategory.h"

#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLStoreRecordSupport.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include <algorithm>
#include <cstdlib>

namespace lumidor {

using platform::base::Any;
using StoreCategoryField = KLJSONField<KLStoreCategory>;

namespace {

// A missing text becomes a null value, which keeps it distinct from an empty one.
Any storeCategoryTextAny(const std::optional<std::string>& t) { return t ? Any(*t) : Any(); }

// Builds a table row for an optional text from a setter and getter pair. The lambdas capture the
// member pointers by value, so the row stays valid after this function returns.
StoreCategoryField textField(const char* property, const char* path, void (KLStoreCategory::*setter)(KLStoreCategory::Text),
                KLStoreCategory::Text (KLStoreCategory::*getter)() const) {
  return {property, path, KLJSONKind::Text,
          [setter](KLStoreCategory& c, const Any& v) { (c.*setter)(KLJSONValue::text(v)); },
          [getter](const KLStoreCategory& c) { return storeCategoryTextAny((c.*getter)()); }};
}

// The first name in a row is the property, the second the JSON key; they differ for
// storeCategoryId (id), parentCategoryId (parentId) and purchaseGroupIds (purchaseGroupsIds).
// subCategories has no row, because categoriesAsTree fills it in.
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

// A failed mapping discards the partly filled category; the caller gets nullptr.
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
KL_LOCKED_PROPERTY(KLStoreCategory, std::optional<std::vector<std::shared_ptr<KLStoreCategory>>>, subCategories,
                   setSubCategories, subCategories_)
KL_LOCKED_PROPERTY(KLStoreCategory, bool, isSystem, setIsSystem, isSystem_)
KL_LOCKED_PROPERTY(KLStoreCategory, std::uint64_t, itemsCount, setItemsCount, itemsCount_)
KL_LOCKED_PROPERTY(KLStoreCategory, std::int64_t, itemsLoaded, setItemsLoaded, itemsLoaded_)

std::int64_t KLStoreCategory::parentalLockAgeRating() const { return ageRating().intValue(); }

// Makes a category without JSON. The id need not be a number: strtol gives 0 for "placeholderId",
// which matches neither of the ids tested below.
std::shared_ptr<KLStoreCategory> KLStoreCategory::initWithCategoryId(const std::string& categoryId,
                                                                   const std::string& title) {
  auto category = std::make_shared<KLStoreCategory>();
  category->setStoreCategoryId(categoryId);
  category->setTitle(title);
  const long number = std::strtol(categoryId.c_str(), nullptr, 10);
  // Among the system categories, -1 is the recommended entry and -6 the most purchased one. The
  // page size of 20 is the one that nextPage() and isPageAvailable() count with, so change them
  // together.
  if (number == -6 || number == -1) category->pagination_ = KOLResourcePagination::initWithPageSize(20, 1);
  return category;
}

// Answers false without a current user; otherwise the user object decides.
bool KLStoreCategory::isParentalyLocked() const {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  return user && user->isParentalyLockedForContent(this);
}

// A count of 0 is taken as not known yet, so a first page can still be requested. The cast to
// signed keeps a negative itemsLoaded() from turning into a huge number in the comparison.
bool KLStoreCategory::isNextPageAvailable() const {
  const auto total = itemsCount();
  return total == 0 || static_cast<std::int64_t>(total) > itemsLoaded();
}

// Pages start at 1. With 45 items and 20 loaded the answer is 20 / 20 + 1 = 2. A partly loaded
// page is asked for again: 30 loaded also gives 2. Once all 45 are loaded the answer is back to 1.
std::uint64_t KLStoreCategory::nextPage() const {
  if (!isNextPageAvailable()) return 1;
  return static_cast<std::uint64_t>(static_cast<std::int32_t>(itemsLoaded())) / 20 + 1;
}

// Rounds up to whole pages: 40 items give 59 / 20 = 2, and 41 give 60 / 20 = 3. As above, a total
// of 0 rules nothing out.
bool KLStoreCategory::isPageAvailable(std::uint64_t page) const {
  const auto total = itemsCount();
  if (total == 0) return true;
  // A last page that is not full still counts.
  const std::uint64_t pages = (total + 19) / 20;
  return page <= pages;
}

// Moves the first category whose tag equals language to the end; the others keep their order and
// the input list is unchanged. Tags all, de, new with language de become all, new, de.
KLStoreCategory::List KLStoreCategory::customOrderByLanguage(const List& categories, const std::string& language) {
  List ordered = categories;
  auto it = std::find_if(ordered.begin(), ordered.end(),
                         [&language](const auto& c) { return c && c->tag() == language; });
  if (it == ordered.end()) return ordered;
  // The pointer is copied first because erase invalidates the iterator.
  auto moved = *it;
  ordered.erase(it);
  ordered.push_back(std::move(moved));
  return ordered;
}

// Returns the ordinary categories, the placeholder, then the system categories whose id is listed
// in systemCategories. Both groups keep their input order, so the order of systemCategories has no
// effect.
KLStoreCategory::List KLStoreCategory::setParentChildRelationsForCategories(const List& categories,
                                                                            const std::vector<std::string>& systemCategories) {
  List system;
  List others;
  for (const auto& category : categories) {
    if (!category) continue;
    (category->isSystem() ? system : others).push_back(category);
  }
  auto placeholder = initWithCategoryId(
      "placeholderId", KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_CHOOSE", std::nullopt));
  List menu;
  for (const auto& category : others) {
    // Must be the placeholder's own id, since buildSubtree links by comparing ids. On a second run
    // the parent is already set and stays.
    if (!category->parentCategoryId()) category->setParentCategoryId(std::string("placeholderId"));
    menu.push_back(category);
  }
  menu.push_back(placeholder);
  for (const auto& category : system) {
    const auto id = category->storeCategoryId().value_or("");
    if (std::find(systemCategories.begin(), systemCategories.end(), id) != systemCategories.end()) {
      menu.push_back(category);
    }
  }
  return menu;
}

namespace {

// One match is enough. A purchaseGroupIds value that is missing or not an array counts as selling
// nothing.
bool sellsVisibleProduct(const KLStoreCategory& category, const std::vector<std::string>& visibleProducts) {
  const Any groups = category.purchaseGroupIds();
  const auto* array = groups.getArray();
  if (!array) return false;
  for (const auto& group : *array) {
    const std::string id = group.stringValue();
    if (std::find(visibleProducts.begin(), visibleProducts.end(), id) != visibleProducts.end()) return true;
  }
  return false;
}

// Works from the deepest level up, so a category that sells nothing itself survives through its
// descendants. If Films contains Action, Action contains Heist and only Heist sells a visible
// product, Heist is kept under Action, and Action therefore under Films.
void buildSubtree(const std::shared_ptr<KLStoreCategory>& category, const KLStoreCategory::List& all,
                  const std::vector<std::string>& visibleProducts, int depth) {
  KLStoreCategory::List candidates;
  const auto id = category->storeCategoryId();
  for (const auto& other : all) {
    // Without the test on id, a category lacking one would match every other category lacking a
    // parent, since two empty optionals compare equal.
    if (other && other != category && id && other->parentCategoryId() == id) candidates.push_back(other);
  }
  // A leaf returns before setSubCategories and keeps the value it had. A category whose candidates
  // were all dropped gets an empty list instead.
  if (candidates.empty()) return;
  // A parent loop in the middleware's data must not recurse for ever.
  if (depth > 64) return;
  KLStoreCategory::List kept;
  for (const auto& candidate : candidates) {
    // Must come before the test below, which reads the subCategories set by this call.
    buildSubtree(candidate, all, visibleProducts, depth + 1);
    const auto children = candidate->subCategories();
    const bool hasChildren = children && !children->empty();
    if (hasChildren || sellsVisibleProduct(*candidate, visibleProducts)) kept.push_back(candidate);
  }
  category->setSubCategories(std::move(kept));
}

}  // namespace

KLStoreCategory::List KLStoreCategory::categoriesAsTree(const List& categories,
                                                        const std::vector<std::string>& visibleProducts) {
  List top;
  for (const auto& category : categories) {
    if (!category) continue;
    buildSubtree(category, categories, visibleProducts, 0);
    // Top entries are returned even if they have no children and sell nothing visible; dropping
    // applies only below them. A category whose parent is absent from the list has its subtree
    // built but is not returned.
    if (!category->parentCategoryId()) top.push_back(category);
  }
  return top;
}

// Makes ids -1 to -10 in that order. The title key sits at index -id - 1, so -1 takes entry 0 and
// -9 entry 8; reordering kTitleKeys would give titles to the wrong ids. -10 has no key and keeps
// an empty title.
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

// Answers nothing when the configuration is empty or its language is absent or not text;
// categoryTags() then adds no language tag.
std::optional<std::string> KLStoreCategory::languageBasedCategoryLanguage() {
  const auto languageCategory = KLConfigurationManager::sharedInstance().VOD_LANGUAGE_CATEGORY();
  if (languageCategory.empty()) return std::nullopt;
  const Any* language = languageCategory.find("language");
  if (!language || !language->isString()) return std::nullopt;
  return *language->getString();
}

// The order is fixed, with the language tag last. If only the all and new categories are enabled
// and the language is de, the result is all, new, de.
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
