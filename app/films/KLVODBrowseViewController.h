#pragma once
#include <map>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "films/KLVodBrowseCategoryCollectionViewCell.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "settings/KLParentalControlViewControllerDelegate.h"
#include "shell/controls/KLCategoryMenuScrollView.h"
#include "shell/home/KLContentWidgetLayoutViewController.h"

namespace platform::ui {
class CollectionView;
}

namespace lumidor {

class KLProductProtocol;
class KLStoreCategory;
class KOLResourcePagination;
class KOLStore;

// The film catalogue ("Video"): the bar of store categories ("Choose" with
// the store's tree, the tagged categories, the allowed system categories)
// over horizontal pages, one per bar entry, each a grid of the current
// category's films. A category's products come a page of 20 at a time and
// stay with the category (its page book), so coming back shows them at
// once. A tap on a poster opens the product's options.
//
// Screen work runs on the main thread; the store answers there. A locked
// category (by its own rating or its parent's) asks for the parental PIN
// however it was reached, and shows its films as soon as it is unlocked.
class KLVODBrowseViewController : public KLContentWidgetLayoutViewController,
                                  public KLCategoryMenuDelegate,
                                  public KLVodBrowseCategoryCollectionViewCellDelegate,
                                  public KLParentalControlViewControllerDelegate,
                                  public platform::ui::CollectionViewDataSource,
                                  public platform::ui::CollectionViewDelegateFlowLayout {
 public:
  using Categories = std::vector<std::shared_ptr<KLStoreCategory>>;
  using Products = KLVodBrowseCategoryCollectionViewCellDelegate::Products;

  KLVODBrowseViewController();
  ~KLVODBrowseViewController() override;
  static void registerScreen();

  // The system categories this screen may show: "-1" to "-6", less those
  // the configuration turns off ("-5" most watched, "-6" most purchased,
  // "-4" top rated).
  static std::vector<std::string> allowedSystemCategories();

  const std::shared_ptr<platform::ui::CollectionView>& categoriesCollectionView() const { return categoriesCollectionView_; }
  const std::shared_ptr<KLCategoryMenuScrollView>& subMenuScrollView() const { return subMenuScrollView_; }
  const Categories& menuCategories() const { return menuCategories_; }
  const Categories& categoryTree() const { return categoryTree_; }
  // The category selected in the bar or by a swipe: for a menu entry with
  // subcategories that is the entry itself, while its first subcategory's
  // films are what the pages show (`shownCategory`).
  const std::shared_ptr<KLStoreCategory>& currentCategory() const { return currentCategory_; }
  // The category whose films the pages show (or were asked for, behind a
  // parental lock); a grid's load-more pages this one.
  const std::shared_ptr<KLStoreCategory>& shownCategory() const { return shownCategory_; }
  const Products& currentCategoryData() const { return currentCategoryData_; }
  long selectedCategoryIndex() const { return selectedCategoryIndex_; }
  bool onInit() const { return onInit_; }
  bool isSwippingPages() const { return isSwippingPages_; }
  bool shouldReloadCollectionView() const { return shouldReloadCollectionView_; }
  // The shown category's films could not be had (and none were held).
  bool loadFailed() const { return loadFailed_; }
  // The shown category's films are being asked for.
  bool loading() const { return loading_; }
  double categorySelectionDropdownWidth() const;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  // A resized window: the pages take the new size, the grid shown its five
  // columns across it, on the same category.
  void viewWillTransitionToSize(platform::ui::Size size, platform::ui::TransitionCoordinator& coordinator) override;
  // Escape closes an open drop-down first, as a tap beside it does.
  bool accessibilityPerformEscape() override;

  void fetchCategories();
  void p_fetchContentForCategory(const std::shared_ptr<KLStoreCategory>& category);
  void handleCompletionHandler(const Products& products, const platform::base::ErrorPtr& error);
  // Whether the pages say the films are being asked for (in place of the
  // no-content text while none are held).
  void setLoading(bool loading);
  bool p_isStoreCategoryLocked(const std::shared_ptr<KLStoreCategory>& category) const;
  void p_didSwipeToStoreCategory(const std::shared_ptr<KLStoreCategory>& category, long index);
  void updateSelectedButton();
  void reloadFavourites();
  void checkAndAddHelp();

  // KLCategoryMenuDelegate
  void didSelectCategory(const std::shared_ptr<KLStoreCategory>& category, std::size_t index) override;
  // A drop-down's own choice: only noted in the system log (the bar's
  // drop-down tells the screen through didSelectCategory with index 0).
  void didSelectCategoryFromDropdown(const std::shared_ptr<KLStoreCategory>& category);
  // KLVodBrowseCategoryCollectionViewCellDelegate
  void didSelectProduct(const std::shared_ptr<KLProductProtocol>& product) override;
  void didSelectContent(const platform::base::Any& content) override;
  void didLongPressContent(const platform::base::Any& content) override;
  void didLongPressProduct(const std::shared_ptr<KLProductProtocol>& product) override;
  void nextPageDataFor(const std::shared_ptr<KLStoreCategory>& category,
                       std::function<void(const Products&)> completion) override;
  // After a failed load: the catalogue asked for again (the categories and
  // the visible films when those failed, else the category shown).
  void retryLoading() override;
  // KLParentalControlViewControllerDelegate
  bool respondsTo(KLParentalControlViewControllerDelegate::Operation operation) const override;
  void parentalControlDidUnlock() override;
  void parentalControlDidCancel() override;
  using KLContentWidgetLayoutViewController::respondsTo;

  // The pages
  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;
  void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndScrollingAnimation(platform::ui::ScrollView& scrollView) override;

 private:
  using PageCompletion = std::function<void(std::optional<Products> fresh, platform::base::ErrorPtr error)>;
  // One page of the category's products that the page book does not hold
  // yet, answered on the main queue. A source that answers its whole list
  // at once is cut into pages here.
  void requestPage(const std::shared_ptr<KLStoreCategory>& category, std::uint64_t page, PageCompletion completion);
  struct PagedAnswer;
  void applyCategories(const Categories& categories, const std::vector<std::string>& visibleProducts);
  // Shows `shown`'s films (`selected` becoming current), or, when `shown` is
  // locked, what the selected category already holds and asks for the PIN.
  void showCategory(const std::shared_ptr<KLStoreCategory>& selected, const std::shared_ptr<KLStoreCategory>& shown);
  void scrollToPage(long index, bool animated);
  long pageIndexForEntry(long entry) const;
  std::shared_ptr<KLVODBrowseViewController> self();

  std::shared_ptr<platform::ui::CollectionView> categoriesCollectionView_;
  std::shared_ptr<KLCategoryMenuScrollView> subMenuScrollView_;
  std::shared_ptr<KOLStore> store_;
  Categories menuCategories_;
  Categories categoryTree_;
  Categories storeCategories_;
  std::shared_ptr<KLStoreCategory> currentCategory_;
  std::shared_ptr<KLStoreCategory> shownCategory_;
  Products currentCategoryData_;
  long selectedCategoryIndex_ = -1;
  bool onInit_ = true;
  bool isSwippingPages_ = false;
  bool shouldReloadCollectionView_ = false;
  bool loadFailed_ = false;
  bool loading_ = false;
  // The categories or the visible films failed: a retry starts from them.
  bool catalogueFailed_ = false;
  platform::base::ErrorPtr catalogueError_;
  long helpItemsAdded_ = 0;
  long maxHelpItems_ = 2;
  // Answers for a category that is no longer shown are kept in its page
  // book but not shown.
  std::uint64_t fetchGeneration_ = 0;
  // What paging a category keeps from page to page, by its page book.
  std::map<std::shared_ptr<KOLResourcePagination>, std::shared_ptr<PagedAnswer>> pagedAnswers_;
};

}  // namespace lumidor
