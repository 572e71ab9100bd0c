// Store categories: their page book, the pages a total allows, the film
// menu's list and the tree of browsable categories.
#include <gtest/gtest.h>

#include "middleware/records/KLStoreCategory.h"
#include "middleware/records/KOLResourcePagination.h"
#include "middleware/records/KLProduct.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Array;

// Checks the paging arithmetic and the list and tree building of store categories, with no screen
// or server involved. Empty products stand in for films, since the page book is judged by how many
// it holds and not by what they are. The paging tests feed counts into a page book or a category
// and read back which page is current, next or still allowed. The tree tests build small
// categories by id, pass them through the static list functions and compare the resulting ids in
// order. Those functions work on shared category objects, so links they set are also visible
// through the input list.
KOLResourcePagination::Resources products(std::size_t n) {
  KOLResourcePagination::Resources list;
  for (std::size_t i = 0; i < n; ++i) list.push_back(std::make_shared<KLProduct>());
  return list;
}

TEST(StoreCategoryPaging, PageBookCountsWholePagesAndTheLastPartialOne) {
  struct Case {
    std::size_t held;
    std::uint64_t current, next;
  } cases[] = {{0, 1, 2}, {19, 1, 2}, {20, 1, 2}, {39, 1, 2}, {40, 2, 3}, {45, 2, 3}, {60, 3, 4}};
  // The current page is the number of full pages held, but at least 1: 45 / 20 gives 2, so page 3
  // is next, while 19 and 0 both give page 1 and next 2.
  for (const auto& c : cases) {
    KOLResourcePagination pagination(20);
    pagination.appendResources(products(c.held));
    EXPECT_EQ(pagination.currentPage(), c.current) << c.held;
    EXPECT_EQ(pagination.nextPage(), c.next) << c.held;
    EXPECT_EQ(pagination.count(), c.held);
  }
  KOLResourcePagination empty(20);
  EXPECT_FALSE(empty.resources());
  // Appending nothing or an empty list must not create the list, so resources() stays unset until
  // localResources() is called; the order of these checks matters.
  empty.appendResources(std::nullopt);
  empty.appendResources(KOLResourcePagination::Resources{});
  EXPECT_FALSE(empty.resources());
  EXPECT_TRUE(empty.localResources().empty());
  EXPECT_TRUE(empty.resources());
  EXPECT_EQ(empty.description(), "[KOLResourcePagination] CurrentPage: 1 | PageSize: 20 | Number of resources: 0");
}

TEST(StoreCategoryPaging, FortyFiveItemsAreThreePagesOfTwenty) {
  auto category = KLStoreCategory::initWithCategoryId("cat", "Films");
  EXPECT_TRUE(category->isPageAvailable(7)) << "no total yet: any page";
  category->setItemsCount(45);
  EXPECT_TRUE(category->isPageAvailable(1));
  EXPECT_TRUE(category->isPageAvailable(2));
  EXPECT_TRUE(category->isPageAvailable(3)) << "the last 5 of 45";
  EXPECT_FALSE(category->isPageAvailable(4));
  // One item over a full page opens another: 21 items allow page 2, 20 do not.
  category->setItemsCount(21);
  EXPECT_TRUE(category->isPageAvailable(2));
  EXPECT_FALSE(category->isPageAvailable(3));
  category->setItemsCount(20);
  EXPECT_FALSE(category->isPageAvailable(2));

  category->setItemsCount(45);
  struct Case {
    std::int64_t loaded;
    bool more;
    std::uint64_t next;
  } cases[] = {{0, true, 1}, {20, true, 2}, {40, true, 3}, {45, false, 1}};
  // The next page follows from the items loaded, 40 / 20 + 1 = 3; once all 45 are loaded nothing
  // more is available and the next page falls back to 1.
  for (const auto& c : cases) {
    category->setItemsLoaded(c.loaded);
    EXPECT_EQ(category->isNextPageAvailable(), c.more) << c.loaded;
    EXPECT_EQ(category->nextPage(), c.next) << c.loaded;
  }
}

TEST(StoreCategoryPaging, OnePageCategoriesStopAfterTheirPage) {
  for (const char* id : {"-1", "-6"}) {
    auto category = KLStoreCategory::initWithCategoryId(id, "");
    EXPECT_EQ(category->pagination()->maxPages(), std::optional<std::uint64_t>(1));
    // A full page would normally promise more, so only the limit of one page can stop the loading
    // here.
    category->pagination()->appendResources(products(20));
    EXPECT_FALSE(category->pagination()->canLoadMore()) << id;
  }
  auto paged = KLStoreCategory::initWithCategoryId("-4", "");
  paged->pagination()->appendResources(products(20));
  EXPECT_TRUE(paged->pagination()->canLoadMore());
  // With no page limit in the way, clearing this flag alone ends the loading.
  paged->pagination()->setHasMoreRecords(false);
  EXPECT_FALSE(paged->pagination()->canLoadMore());
  EXPECT_FALSE(std::make_shared<KLStoreCategory>()->pagination()->maxPages());
}

// The id doubles as the title. A category without a parent is left a root, and the group ids are
// set even when empty.
std::shared_ptr<KLStoreCategory> category(const std::string& id, std::optional<std::string> parent,
                                          std::vector<std::string> groups = {}, std::optional<std::string> tag = {}) {
  auto c = KLStoreCategory::initWithCategoryId(id, id);
  if (parent) c->setParentCategoryId(parent);
  Array ids;
  for (const auto& g : groups) ids.push_back(Any(g));
  c->setPurchaseGroupIds(Any(ids));
  c->setTag(tag);
  return c;
}

std::vector<std::string> idsOf(const KLStoreCategory::List& list) {
  std::vector<std::string> ids;
  for (const auto& c : list) ids.push_back(c->storeCategoryId().value_or("?"));
  return ids;
}

TEST(StoreCategoryTree, MenuListAndPrunedTree) {
  auto system = KLStoreCategory::systemCategories();
  ASSERT_EQ(system.size(), 10u);
  EXPECT_EQ(system[9]->title(), std::optional<std::string>(""));
  KLStoreCategory::List list{
      category("films", std::nullopt),                     // root: goes under the placeholder
      category("drama", "films", {"pg-1"}),                // sells a visible product
      category("horror", "films", {"pg-9"}),               // nothing visible: dropped
      category("kids", std::nullopt),                      // root whose only child is dropped
      category("cartoons", "kids", {"pg-8"}),
  };
  list.insert(list.end(), system.begin(), system.end());
  // The ids passed here pick which of the ten system categories stay. The placeholder is put
  // between the ordinary categories and those kept.
  const auto menu = KLStoreCategory::setParentChildRelationsForCategories(list, {"-1", "-2", "-3", "-7"});
  EXPECT_EQ(idsOf(menu), (std::vector<std::string>{"films", "drama", "horror", "kids", "cartoons", "placeholderId",
                                                   "-1", "-2", "-3", "-7"}));
  EXPECT_EQ(list[0]->parentCategoryId(), std::optional<std::string>("placeholderId"));

  // Visibility works upwards: pg-1 keeps drama, which keeps films, though films has no group
  // itself. Cartoons has only pg-8, so it goes and takes kids with it. No category here has pg-5.
  const auto tree = KLStoreCategory::categoriesAsTree(menu, {"pg-1", "pg-5"});
  EXPECT_EQ(idsOf(tree), (std::vector<std::string>{"placeholderId", "-1", "-2", "-3", "-7"}));
  EXPECT_EQ(idsOf(*tree[0]->subCategories()), (std::vector<std::string>{"films"}));
  EXPECT_EQ(idsOf(*list[0]->subCategories()), (std::vector<std::string>{"drama"}));
  EXPECT_TRUE(list[3]->subCategories()->empty());
}

TEST(StoreCategoryTree, TheLanguageCategoryGoesLastOnce) {
  KLStoreCategory::List list{category("a", std::nullopt, {}, "sl"), category("b", std::nullopt, {}, "all"),
                             category("c", std::nullopt, {}, "sl")};
  // Only the first category tagged with the language moves to the end: a goes behind c, although c
  // has the same tag. With no match, as for en, the order stays.
  EXPECT_EQ(idsOf(KLStoreCategory::customOrderByLanguage(list, "sl")), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(idsOf(KLStoreCategory::customOrderByLanguage(list, "en")), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace lumidor
