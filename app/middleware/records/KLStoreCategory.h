#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "middleware/records/KOLResourcePagination.h"
#include "middleware/records/KLParentalLockable.h"
#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

// A store category of the film catalogue, as the store-categories request
// maps it from each element of its list ("id", "parentId",
// "purchaseGroupsIds" and the other fields by their own names).
class KLStoreCategory : public KLParentalLockable {
 public:
  using Text = std::optional<std::string>;

  KLStoreCategory() = default;
  // nullptr, and the mapper's error, when the value cannot be mapped.
  static std::shared_ptr<KLStoreCategory> initWithDictionary(const platform::base::Any& dictionary,
                                                             platform::base::ErrorPtr* error);

  Text storeCategoryId() const;
  void setStoreCategoryId(Text id);
  Text parentCategoryId() const;
  void setParentCategoryId(Text id);
  // The purchase group ids as the middleware sent them (an array, or Null).
  platform::base::Any purchaseGroupIds() const;
  void setPurchaseGroupIds(platform::base::Any ids);
  Text title() const;
  void setTitle(Text title);
  Text tag() const;
  void setTag(Text tag);
  Text type() const;
  void setType(Text type);
  platform::base::Any ageRating() const;
  void setAgeRating(platform::base::Any ageRating);
  // The category's children once the store's tree is built; nothing before
  // (or for a category the tree never reached).
  std::optional<std::vector<std::shared_ptr<KLStoreCategory>>> subCategories() const;
  void setSubCategories(std::optional<std::vector<std::shared_ptr<KLStoreCategory>>> subCategories);
  bool isLeaf() const;
  void setIsLeaf(bool isLeaf);
  bool isSystem() const;
  void setIsSystem(bool isSystem);
  std::uint64_t itemsCount() const;
  void setItemsCount(std::uint64_t itemsCount);
  std::int64_t itemsLoaded() const;
  void setItemsLoaded(std::int64_t itemsLoaded);

  // A category made on the device, with its id and title.
  static std::shared_ptr<KLStoreCategory> initWithCategoryId(const std::string& categoryId, const std::string& title);
  // The ten system categories "-1" to "-10", in that order, marked system,
  // titled in the current language ("-10" has no title).
  static std::vector<std::shared_ptr<KLStoreCategory>> systemCategories();
  // The tags to browse: "all", "top", "new", "last" as the configuration
  // enables them, then the language of the language category when one is
  // configured.
  static std::vector<std::string> categoryTags();
  // The "language" of VOD_LANGUAGE_CATEGORY; nothing when it is empty.
  static std::optional<std::string> languageBasedCategoryLanguage();

  // The page book of the category's products: pages of 20; one page only
  // for the recommended ("-1") and most purchased ("-6") system categories.
  const std::shared_ptr<KOLResourcePagination>& pagination() const { return pagination_; }

  // Whether the signed-in profile's parental lock hides the category.
  bool isParentalyLocked() const;
  // More items to load: no total known, or fewer loaded than the total.
  bool isNextPageAvailable() const;
  // 1 when no next page is available, else loaded / 20 + 1.
  std::uint64_t nextPage() const;
  // Whether the page (from 1) holds items: any page while no total is
  // known, else up to the last page, a partial one included (45 items are
  // three pages of 20).
  bool isPageAvailable(std::uint64_t page) const;

  using List = std::vector<std::shared_ptr<KLStoreCategory>>;
  // Moves the first category tagged with the language to the end.
  static List customOrderByLanguage(const List& categories, const std::string& language);
  // The film menu's list: the middleware's categories (roots now hang
  // under the placeholder "placeholderId", titled "Choose"), the
  // placeholder, then the allowed system categories. Roots are changed in
  // place.
  static List setParentChildRelationsForCategories(const List& categories, const std::vector<std::string>& systemCategories);
  // The top entries of the browsable tree: each category's subCategories
  // become its children that lead to a product the profile may see.
  static List categoriesAsTree(const List& categories, const std::vector<std::string>& visibleProducts);

  // The profile's lock tests the integer value of ageRating.
  std::int64_t parentalLockAgeRating() const override;

 private:
  mutable std::mutex mutex_;
  Text storeCategoryId_;
  Text parentCategoryId_;
  platform::base::Any purchaseGroupIds_;
  Text title_;
  Text tag_;
  Text type_;
  platform::base::Any ageRating_;
  std::optional<std::vector<std::shared_ptr<KLStoreCategory>>> subCategories_;
  bool isLeaf_ = false;
  bool isSystem_ = false;
  std::uint64_t itemsCount_ = 0;
  std::int64_t itemsLoaded_ = 0;
  std::shared_ptr<KOLResourcePagination> pagination_ = KOLResourcePagination::initWithPageSize(20);
};

using KLStoreCategoryPtr = std::shared_ptr<KLStoreCategory>;

}  // namespace lumidor
