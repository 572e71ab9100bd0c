/*
 * Shows the film categories as full-width pages under a menu bar and loads their films page by
 * page. The categories are fetched first, then the visible products, and both together give the
 * tree whose top entries are the pages. A menu tap or a swipe ends in showCategory, which asks for
 * the parental code, reports a failed catalogue or fetches the films. Results are kept in each
 * category's pagination, and the list to show is copied to currentCategoryData_, which the cells
 * read. The screen's state belongs to the main queue, while product requests start on a background
 * queue. A generation number keeps a late answer from replacing the films of a newer choice.
 */
#include "films/KLVODBrowseViewController.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "store/KOLSdk.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "core/Util.h"
#include "middleware/records/KLStoreCategory.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/ProductsApi.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/TransitionCoordinator.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "shell/help/KLHelpDataObject.h"
#include "shell/help/KLHelpSettings.h"
#include "shell/KLShellText.h"
#include "shell/controls/NSArray+Paging.h"
#include "model/KLProductProtocol.h"
#include "store/KOLStore.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using pavkit::Pavkit;
using platform::base::Any;
using platform::base::ErrorPtr;
using platform::base::format;

namespace {

// The id of the menu entry that only groups subcategories; taps on it are ignored, and
// applyCategories puts it first.
constexpr const char* kPlaceholderId = "placeholderId";
constexpr std::uint64_t kFilmsHelpScreen = 5;

// The menu bar's height. The pages are placed below it from the same value, so both must use this
// function to stay aligned.
double vodBarHeight() { return Pavkit::isPad() ? 50 : 30; }

bool isPlaceholder(const std::shared_ptr<KLStoreCategory>& category) {
  return category && category->storeCategoryId() == std::optional<std::string>(kPlaceholderId);
}

// A product's identity across answers: its purchase group.
std::string keyOf(const std::shared_ptr<KLProductProtocol>& product) {
  return product ? product->purchaseGroupId().value_or("") : "";
}

}  // namespace

KLVODBrowseViewController::KLVODBrowseViewController() { setShownHelpForScreen(kFilmsHelpScreen); }

// The listeners were registered under this pointer in viewDidLoad, so they are removed by it here.
// self() cannot be used at this point, because no shared owner is left.
KLVODBrowseViewController::~KLVODBrowseViewController() { KLEventManager::removeListener(this); }

void KLVODBrowseViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLVODBrowseViewController>({"KLVODBrowseViewController"});
}

// Works only while a shared_ptr owns the screen, so it must not be called from the constructor or
// destructor.
std::shared_ptr<KLVODBrowseViewController> KLVODBrowseViewController::self() {
  return std::static_pointer_cast<KLVODBrowseViewController>(shared_from_this());
}

// Ids "-1" to "-3" are in the list whatever the configuration says; "-4", "-5" and "-6" each have
// a switch. With only the top rated switch off, the result is -1, -2, -3, -5, -6. Entry "-1" has a
// further condition, the user's own setting, which fetchCategories applies.
std::vector<std::string> KLVODBrowseViewController::allowedSystemCategories() {
  auto& configuration = KLConfigurationManager::sharedInstance();
  std::vector<std::string> allowed{"-1", "-2", "-3", "-4", "-5", "-6"};
  auto drop = [&allowed](const char* id) {
    allowed.erase(std::remove(allowed.begin(), allowed.end(), id), allowed.end());
  };
  if (!configuration.MOST_WATCHED_CATEGORY_ENABLED()) drop("-5");
  if (!configuration.MOST_PURCHASED_CATEGORY_ENABLED()) drop("-6");
  if (!configuration.VOD_TOP_RATED_CATEGORY_ENABLED()) drop("-4");
  return allowed;
}

double KLVODBrowseViewController::categorySelectionDropdownWidth() const { return Pavkit::isPad() ? 220 : 150; }

// ---- Life cycle ----

void KLVODBrowseViewController::viewDidLoad() {
  KLContentWidgetLayoutViewController::viewDidLoad();
  setScreenName("Video");
  // Makes the first viewDidAppear skip its reload, since fetchCategories at the end of this method
  // already starts the first load.
  onInit_ = true;
  auto root = view();
  const ui::Size size = root->bounds().size;
  const double bar = vodBarHeight();

  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::horizontal);
  // With no spacing, page n starts at exactly n times the width. scrollToPage and
  // scrollViewDidScroll both compute with that.
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  // The pages take what the bar leaves: in a view 600 high with a bar of 30 they start at 31 and
  // are 569 high.
  categoriesCollectionView_ =
      std::make_shared<ui::CollectionView>(ui::Rect{0, bar + 1, size.width, size.height - bar - 1}, layout);
  categoriesCollectionView_->setPagingEnabled(true);
  categoriesCollectionView_->setBackgroundColor(ui::Color::clearColor());
  categoriesCollectionView_->setShowsHorizontalScrollIndicator(false);
  categoriesCollectionView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self()));
  categoriesCollectionView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self()));
  categoriesCollectionView_->registerClassForCellWithReuseIdentifier<KLVodBrowseCategoryCollectionViewCell>(
      KLVodBrowseCategoryCollectionViewCell::kReuseIdentifier);
  categoriesCollectionView_->setAccessibilityIdentifier("film category pages");
  // The pages fill the view edge to edge on a notched phone too: an inset
  // for the safe area would shift every page off its whole-width offset.
  if (Util::isPhoneX()) {
    categoriesCollectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::never);
  }
  // The mirrored view goes together with the reversed page index in pageIndexForEntry,
  // scrollViewDidScroll and viewWillTransitionToSize. Changing one of them alone would pair menu
  // entries with the wrong pages.
  if (Pavkit::isRTL()) categoriesCollectionView_->setTransform(ui::AffineTransform::makeScale(-1, 1));
  root->addSubview(categoriesCollectionView_);

  // The bar is as wide as the longer side of the view, so it still spans the screen after a
  // rotation.
  subMenuScrollView_ =
      std::make_shared<KLCategoryMenuScrollView>(ui::Rect{0, 1, std::max(size.width, size.height), bar}, root);
  subMenuScrollView_->setMenuDelegate(std::weak_ptr<KLCategoryMenuDelegate>(self()));
  root->addSubview(subMenuScrollView_);

  std::weak_ptr<KLVODBrowseViewController> weak = self();
  // Events may come from any thread; the screen's state is the main queue's.
  auto onMain = [weak](std::function<void(KLVODBrowseViewController&)> work) {
    // The notification's content is not used. The screen is looked up when the work runs, so an
    // event still queued when the screen goes away does nothing.
    return [weak, work](const platform::foundation::Notification&) {
      dispatch::main()->async([weak, work] {
        if (auto screen = weak.lock()) work(*screen);
      });
    };
  };
  // Has the same effect as a drag of the pages themselves in scrollViewWillBeginDragging.
  KLEventManager::listenForEvent(KLEventVodViewDidBeginScrolling, this, onMain([](KLVODBrowseViewController& s) {
                                   s.isSwippingPages_ = true;
                                   if (!s.subMenuScrollView_->isDropDownHidden()) s.subMenuScrollView_->hideDropDown();
                                 }));
  // These events only set a mark; the films are loaded again at the next viewDidAppear after the
  // first, not while the screen is in view.
  auto reloadLater = onMain([](KLVODBrowseViewController& s) { s.shouldReloadCollectionView_ = true; });
  KLEventManager::listenForEvent(KLEventParentalControlLocked, this, reloadLater);
  KLEventManager::listenForEvent(KLEventParentalControlUnLocked, this, reloadLater);
  KLEventManager::listenForEvent(KLEventMyContentViewShouldUpdateData, this, reloadLater);
  KLEventManager::listenForEvent(KLEventFavouritesRefreshed, this,
                                 onMain([](KLVODBrowseViewController& s) { s.reloadFavourites(); }));
  // The categories are fetched at once here, because the user's vodRecommend setting decides
  // whether entry "-1" is in the list.
  KLEventManager::listenForEvent(KLEventResourceChangedUserInfo, this, onMain([](KLVODBrowseViewController& s) {
                                   s.shouldReloadCollectionView_ = true;
                                   s.fetchCategories();
                                 }));

  // Must be set before fetchCategories, which uses the store without a test for null.
  store_ = KOLSdk::sharedInstance().store();
  fetchCategories();
}

void KLVODBrowseViewController::viewWillAppear(bool animated) {
  KLContentWidgetLayoutViewController::viewWillAppear(animated);
  // Only the cells on screen are reset; other cells get their content when they are dequeued.
  for (const auto& cell : categoriesCollectionView_->visibleCells()) {
    if (auto page = std::dynamic_pointer_cast<KLVodBrowseCategoryCollectionViewCell>(cell)) page->resetSelection();
  }
}

void KLVODBrowseViewController::viewDidAppear(bool animated) {
  KLContentWidgetLayoutViewController::viewDidAppear(animated);
  // A mark set before the first appearance is not cleared by this branch, so it takes effect at
  // the second one.
  if (onInit_) {
    onInit_ = false;
  } else if (shouldReloadCollectionView_) {
    shouldReloadCollectionView_ = false;
    // The films shown under the highlighted entry come again: for an entry
    // with subcategories that is the subcategory its selection shows. The
    // entry's own list (of all its subcategories) under the same highlight
    // was another list than the one the person had left, or gets by a tap.
    if (auto shown = shownCategory_ ? shownCategory_ : currentCategory_) {
      shownCategory_ = shown;
      // An answer still under way for the earlier choice now counts as old: it is stored in its
      // category but no longer shown.
      ++fetchGeneration_;
      p_fetchContentForCategory(shown);
    }
  }
  const ui::Size size = view()->bounds().size;
  categoriesCollectionView_->setFrame({0, vodBarHeight(), size.width, size.height - vodBarHeight()});
  std::weak_ptr<KLVODBrowseViewController> weak = self();
  // The help needs a visible page cell to attach to, hence the delay. The weak pointer lets the
  // screen go away in the meantime.
  dispatch::after(0.5, dispatch::main(), [weak] {
    if (auto screen = weak.lock()) screen->checkAndAddHelp();
  });
}

void KLVODBrowseViewController::viewWillTransitionToSize(ui::Size size, ui::TransitionCoordinator& coordinator) {
  std::weak_ptr<KLVODBrowseViewController> weak = self();
  coordinator.animateAlongsideTransition([weak] {
    auto screen = weak.lock();
    if (!screen || !screen->categoriesCollectionView_) return;
    auto pages = screen->categoriesCollectionView_;
    // The bounds are read when the block runs, so the frame, the menu width and the offset below
    // all come from one size.
    const ui::Size now = screen->view()->bounds().size;
    const double bar = vodBarHeight();
    if (screen->subMenuScrollView_) screen->subMenuScrollView_->setMenuWidth(std::max(now.width, now.height));
    pages->setFrame({0, bar, now.width, std::max(0.0, now.height - bar)});
    // The order matters: the old item sizes are dropped, the layout is done for the new width, and
    // only then is the offset set, against pages that already have their new size.
    pages->collectionViewLayout()->invalidateLayout();
    pages->layoutIfNeeded();
    const long count = static_cast<long>(screen->categoryTree_.size());
    // No selection (-1) counts as the first entry. With five entries and entry 1 selected, a
    // right-to-left screen shows page 5 - 1 - 1 = 3, which at a width of 800 lies at offset 2400.
    long page = std::max(0L, screen->selectedCategoryIndex_);
    if (Pavkit::isRTL() && count > 0) page = count - 1 - page;
    // Set while not swiping: the move is no swipe to another category.
    pages->setContentOffset({static_cast<double>(page) * now.width, 0}, false);
    for (const auto& cell : pages->visibleCells()) {
      cell->setNeedsLayout();
      cell->layoutIfNeeded();
    }
  });
  KLContentWidgetLayoutViewController::viewWillTransitionToSize(size, coordinator);
}

// An open drop-down takes the gesture first and is closed; only with none open does the gesture go
// on to the base class.
bool KLVODBrowseViewController::accessibilityPerformEscape() {
  if (subMenuScrollView_ && !subMenuScrollView_->isDropDownHidden()) {
    subMenuScrollView_->hideDropDown();
    return true;
  }
  return KLContentWidgetLayoutViewController::accessibilityPerformEscape();
}

// ---- Categories ----

void KLVODBrowseViewController::fetchCategories() {
  // Makes two requests in a row: the categories, then the visible products, whose purchase group
  // ids applyCategories needs to build the tree. The screen is held weakly throughout, so leaving
  // it drops the results.
  std::weak_ptr<KLVODBrowseViewController> weak = self();
  store_->categoriesWithCompletionHandler([weak](std::optional<Categories> categories, ErrorPtr error) {
    auto screen = weak.lock();
    if (!screen) return;
    if (!categories) {
      KLLog(3, "Failed to load store categories. Error: %@", error ? error->localizedDescription() : std::string());
      screen->handleError(error);
      // Without categories there is no page to say it on: the person is
      // told, and may ask again.
      screen->catalogueFailed_ = true;
      // For these two codes no alert with a retry is shown; handleError above has already been
      // given the error.
      if (error && (error->code() == 62 || error->code() == 401)) return;
      Util::sharedUtil().showAlertViewInController(
          screen, shellText("RAZIV_GENERAL_ERROR_DIALOG_TITLE"), shellText("RAZIV_VOD_LOAD_ERROR"),
          Util::AlertButtonOK | Util::AlertButtonRetry, nullptr, nullptr, [weak] {
            if (auto again = weak.lock()) again->retryLoading();
          });
      return;
    }
    Categories list;
    auto user = KLUserManager::sharedInstance().getCurrentUser();
    // Without a current user the recommendation entry "-1" is left out, the same as for a user who
    // has the setting off.
    const bool recommend = user && user->vodRecommend();
    for (const auto& category : *categories) {
      if (!category) continue;
      if (!recommend && category->storeCategoryId() == std::optional<std::string>("-1")) continue;
      list.push_back(category);
    }
    // Two lists are kept: the flat one, in which p_isStoreCategoryLocked looks for parents, and
    // the one with parent relations set, from which the menu, the tree and the favourites reload
    // work.
    screen->storeCategories_ = list;
    screen->menuCategories_ = KLStoreCategory::setParentChildRelationsForCategories(list, allowedSystemCategories());
    Util::showLoader();
    KolvaneSdk::sharedInstance().productsAPI()->visibleWithOrderType(
        std::nullopt, std::nullopt, std::nullopt,
        [weak, list](std::optional<ProductsApi::Products> products, platform::ErrorPtr error) {
          // Both conditions are needed: no products and no error is treated as an empty catalogue,
          // not as a failure.
          const bool failed = !products && error;
          std::vector<std::string> ids;
          for (const auto& product : products.value_or(ProductsApi::Products{})) {
            if (product && product->purchaseGroupId()) ids.push_back(*product->purchaseGroupId());
          }
          // The failure fields are set before applyCategories runs, because it reloads the pages,
          // and the cells read loadFailed_ and loading_ as they are built.
          dispatch::main()->async([weak, list, ids, failed, error] {
            if (auto screen = weak.lock()) {
              screen->catalogueFailed_ = failed;
              // A catalogue whose films cannot be had is said to have failed
              // from its first page on, never shown as empty meanwhile.
              screen->catalogueError_ = failed ? error : nullptr;
              if (failed) {
                KLLog(3, "Failed to load the visible films. Error: %@", error->localizedDescription());
                screen->currentCategoryData_.clear();
                screen->loadFailed_ = true;
                screen->loading_ = false;
              }
              // Runs after a failure too, with no ids, so the menu and pages are set up and have a
              // place to show the error.
              screen->applyCategories(list, ids);
            }
            // Outside the test for the screen, so the loader shown before the request is hidden
            // even when the screen is gone.
            Util::hideLoader();
          });
        });
  });
}

// Builds the top entries in a fixed order: the placeholder, the tagged categories, then the rest.
// For example, a placeholder with children T and C followed by A and B, where T carries an enabled
// tag, becomes placeholder (with C alone), T, A, B.
void KLVODBrowseViewController::applyCategories(const Categories& list,
                                                const std::vector<std::string>& visibleProducts) {
  const Categories tree = KLStoreCategory::categoriesAsTree(menuCategories_, visibleProducts);
  std::shared_ptr<KLStoreCategory> placeholder;
  Categories rest;
  for (const auto& category : tree) {
    if (isPlaceholder(category))
      placeholder = category;
    else
      rest.push_back(category);
  }
  const auto tags = KLStoreCategory::categoryTags();
  Categories tagged;
  // Tagged categories are looked for in the flat list, so one is found however deep it lies in the
  // tree.
  for (const auto& category : list) {
    const auto tag = category->tag();
    if (tag && std::find(tags.begin(), tags.end(), *tag) != tags.end()) tagged.push_back(category);
  }
  // A lifted category loses its parent id, so it stands as a top entry from here on.
  for (const auto& category : tagged) category->setParentCategoryId(std::nullopt);
  if (placeholder) {
    // The children are worked on as a copy, which is why they are written back with
    // setSubCategories after the removal. A tagged category must leave this list, or it would
    // appear both on top and under the placeholder.
    auto children = placeholder->subCategories().value_or(Categories{});
    children.erase(
        std::remove_if(children.begin(), children.end(),
                       [&tagged](const auto& c) { return std::find(tagged.begin(), tagged.end(), c) != tagged.end(); }),
        children.end());
    placeholder->setSubCategories(children);
  }
  // The language order applies to the tagged categories alone; the rest keep the order of the
  // tree.
  if (auto language = KLStoreCategory::languageBasedCategoryLanguage()) {
    tagged = KLStoreCategory::customOrderByLanguage(tagged, *language);
  }
  categoryTree_.clear();
  if (placeholder) categoryTree_.push_back(placeholder);
  categoryTree_.insert(categoryTree_.end(), tagged.begin(), tagged.end());
  categoryTree_.insert(categoryTree_.end(), rest.begin(), rest.end());

  // The menu gets its categories before the pages reload, because numberOfItemsInSection takes the
  // page count from the menu. The layout is then forced, so that the pages exist before the scroll
  // to one of them.
  subMenuScrollView_->setCategories(menuCategories_, categoryTree_);
  subMenuScrollView_->updateMenu();
  categoriesCollectionView_->reloadData();
  categoriesCollectionView_->layoutIfNeeded();
  // When there is a placeholder it is entry 0, so the first real category is entry 1. A tree with
  // a single entry is left without a selection here.
  if (categoryTree_.size() > 1) {
    subMenuScrollView_->setCurrentItem(1);
    scrollToPage(1, true);
  }
}

// ---- Selecting ----

long KLVODBrowseViewController::pageIndexForEntry(long entry) const {
  // Turns a menu entry into its place from the left. With five entries read right to left, entry 1
  // is page 3, and the same formula turns page 3 back into entry 1.
  const long count = static_cast<long>(categoryTree_.size());
  return Pavkit::isRTL() ? count - 1 - entry : entry;
}

// Takes a menu entry, not a page, and ignores one out of range. At a width of 400, entry 2 read
// left to right scrolls to offset 800. The move selects nothing by itself, as scrollViewDidScroll
// reacts only during a swipe.
void KLVODBrowseViewController::scrollToPage(long entry, bool animated) {
  const long count = static_cast<long>(categoryTree_.size());
  if (entry < 0 || entry >= count) return;
  const double width = categoriesCollectionView_->bounds().size.width;
  categoriesCollectionView_->setContentOffset({width * static_cast<double>(pageIndexForEntry(entry)), 0}, animated);
}

// Handles a tap in the menu. A tap on the category already current is ignored, so it causes no
// second load.
void KLVODBrowseViewController::didSelectCategory(const std::shared_ptr<KLStoreCategory>& category, std::size_t index) {
  if (!category || category == currentCategory_ || isPlaceholder(category)) return;
  selectedCategoryIndex_ = static_cast<long>(index);
  if (!categoryTree_.empty()) {
    scrollToPage(selectedCategoryIndex_, true);
    if (!subMenuScrollView_->isDropDownHidden()) subMenuScrollView_->hideDropDown();
  }
  updateSelectedButton();
  auto children = category->subCategories();
  // An entry with subcategories stays highlighted while the films of its first subcategory are
  // shown; this is the case where currentCategory_ and shownCategory_ differ.
  showCategory(category, children && !children->empty() ? children->front() : category);
}

// Writes a log line only; the selection and the films stay as they are.
void KLVODBrowseViewController::didSelectCategoryFromDropdown(const std::shared_ptr<KLStoreCategory>&) {
  platform::base::SystemLog::write(
      format("[%s]", std::string("-[KLVODBrowseViewController didSelectCategoryFromDropdown:]")));
}

// The first argument is the highlighted entry, the second the one whose films are loaded. The
// generation is raised before any of the branches, so an answer to the earlier choice cannot
// overwrite what each of them shows.
void KLVODBrowseViewController::showCategory(const std::shared_ptr<KLStoreCategory>& selected,
                                             const std::shared_ptr<KLStoreCategory>& shown) {
  currentCategory_ = selected;
  shownCategory_ = shown;
  ++fetchGeneration_;
  // The shown category's lock is its own rating or its parent's, so a
  // subcategory of a locked entry asks too.
  if (p_isStoreCategoryLocked(shown)) {
    handleCompletionHandler(selected->pagination()->resources().value_or(Products{}), nullptr);
    // The screen is the delegate of the code prompt: parentalControlDidUnlock then fetches
    // shownCategory_, which is why that is set before the prompt. Nothing is fetched until then.
    showParentalControlViewControllerWithParentalDelegate(self());
    return;
  }
  // The catalogue itself failed: its Retry starts again from the categories.
  if (catalogueFailed_) {
    handleCompletionHandler({}, catalogueError_);
    return;
  }
  p_fetchContentForCategory(shown);
}

// Looks at the category and its direct parent, no further up. A null category, a missing parent id
// and a parent that is not in the list all give false.
bool KLVODBrowseViewController::p_isStoreCategoryLocked(const std::shared_ptr<KLStoreCategory>& category) const {
  if (!category) return false;
  if (category->isParentalyLocked()) return true;
  // The parent is in the list the screen holds (the store's own records),
  // so nothing waits on the store here.
  const auto parentId = category->parentCategoryId();
  if (!parentId) return false;
  for (const auto& other : storeCategories_) {
    if (other && other->storeCategoryId() == parentId) return other->isParentalyLocked();
  }
  return false;
}

void KLVODBrowseViewController::p_didSwipeToStoreCategory(const std::shared_ptr<KLStoreCategory>& category,
                                                          long index) {
  if (!category || category == currentCategory_) return;
  selectedCategoryIndex_ = index;
  // The entry swiped to is shown itself; only "Choose" stands for the first
  // subcategory of the store's tree.
  std::shared_ptr<KLStoreCategory> shown = category;
  if (!categoryTree_.empty()) {
    // The placeholder has no films of its own, so its first subcategory is shown in its place and
    // picked in the drop-down. Taking the front of the tree relies on applyCategories putting the
    // placeholder first. If it has no children, the films stay as they were.
    if (isPlaceholder(category)) {
      auto children = categoryTree_.front()->subCategories();
      if (!children || children->empty()) return;
      shown = children->front();
      subMenuScrollView_->selectSubCategoryAtIndex(0);
    } else {
      scrollToPage(index, true);
      subMenuScrollView_->resetDropDown();
    }
  }
  // A second test is needed because the placeholder may have been replaced by its first
  // subcategory, which can be the current category already.
  if (shown == currentCategory_) return;
  showCategory(shown, shown);
}

// Marks the button whose index equals selectedCategoryIndex_, so that index must be set before the
// call. With no matching button the bar does not scroll.
void KLVODBrowseViewController::updateSelectedButton() {
  std::shared_ptr<ui::View> selected;
  for (const auto& view : subMenuScrollView_->subviews()) {
    auto button = std::dynamic_pointer_cast<KLCategoryMenuButton>(view);
    if (!button) continue;
    const bool isSelected = button->index() == selectedCategoryIndex_;
    button->setSelected(isSelected);
    if (isSelected) selected = button;
  }
  if (!selected) return;
  const double width = subMenuScrollView_->bounds().size.width;
  const ui::Rect frame = selected->frame();
  // Centres the button: in a bar 320 wide, a button 80 wide at 400 gives 400 - 120 = 280. A button
  // at 10 would give -110, which is held at 0.
  const double x = std::max(0.0, frame.origin.x - (width - frame.size.width) / 2);
  subMenuScrollView_->scrollRectToVisible({x, 0, width, frame.size.height}, true);
}

// ---- Content ----

// A source that answers a category's whole list at once is asked once, from
// the first page, and each later page cut out of that answer; the keys of
// what the page book holds grow with it instead of being gathered anew for
// every page (paging a category of thousands to its end would otherwise
// repeat the whole list's work once a page).
struct KLVODBrowseViewController::PagedAnswer {
  // Guards all the fields below, which are used both from the background queue and from whichever
  // thread the store answers on.
  std::mutex mutex;
  // Filled only when an answer was longer than a page. The list is constant and shared, so a
  // reader can go on using it after the lock is released, even if a new first page resets this
  // pointer.
  std::shared_ptr<const Products> whole;
  // Keys of the first heldCount products in the pagination.
  std::set<std::string> held;
  std::size_t heldCount = 0;

  // The products not held yet, each once.
  Products notHeld(const KOLResourcePagination& pagination, const Products& products) {
    // Reads only what the pagination gained since the last call: with 20 keys known and 40
    // products held, just the last 20 are added. The answer's own products are not entered here;
    // they are picked up by a later call, once they have been appended to the pagination.
    std::lock_guard lock(mutex);
    const std::size_t count = pagination.count();
    // Fewer products than were counted means the pagination was reset, as reloadFavourites does,
    // so the old keys no longer hold and are gathered again.
    if (count < heldCount) {
      held.clear();
      heldCount = 0;
    }
    for (const auto& product : pagination.resourcesFrom(heldCount)) held.insert(keyOf(product));
    heldCount = std::max(heldCount, count);
    Products fresh;
    for (const auto& product : products) {
      if (product && !held.count(keyOf(product))) fresh.push_back(product);
    }
    return fresh;
  }
};

// Asks for one page and completes on the main queue with the products the pagination does not hold
// yet. It does not append them; that is left to the completion. An empty optional means there was
// no answer, while an empty list means the answer brought nothing new.
void KLVODBrowseViewController::requestPage(const std::shared_ptr<KLStoreCategory>& category, std::uint64_t page,
                                            PageCompletion completion) {
  const auto pagination = category->pagination();
  const std::uint64_t size = pagination->pageSize();
  // The map is read here, before the work leaves the calling thread; the blocks then share the
  // slot itself and need no access to the map.
  auto& slot = pagedAnswers_[pagination];
  if (!slot) slot = std::make_shared<PagedAnswer>();
  auto kept = slot;
  auto answer = [kept, pagination, completion = std::move(completion)](
                    std::optional<Products> products, ErrorPtr error) {
    std::optional<Products> fresh;
    // The comparison with the held products runs on the answering thread, and only the completion
    // goes to the main queue.
    if (products) fresh = kept->notHeld(*pagination, *products);
    dispatch::main()->async([completion, fresh = std::move(fresh), error] { completion(fresh, error); });
  };
  // Some categories' products wait on the held subscriptions: asked off the
  // main thread, answered on it.
  dispatch::global()->async([store = store_, category, kept, page, size, answer = std::move(answer)] {
    std::shared_ptr<const Products> whole;
    {
      std::lock_guard lock(kept->mutex);
      // The first page starts the category again: its list is asked anew.
      if (page <= 1) {
        kept->whole.reset();
        kept->held.clear();
        kept->heldCount = 0;
      }
      // Copied under the lock, so the cutting below can run without holding it.
      whole = kept->whole;
    }
    if (whole) return answer(NSArrayPaging::objectsForPage(*whole, page, size), nullptr);
    store->productsForCategory(
        category, Any(static_cast<std::int64_t>(page)), Any(static_cast<std::int64_t>(size)),
        [kept, page, size, answer](std::optional<KOLStore::AnyProductList> answered, ErrorPtr error) {
          if (!answered) return answer(std::nullopt, error);
          Products products(answered->begin(), answered->end());
          // More products than were asked for means the source ignored the paging. With a page
          // size of 20, an answer of 500 is kept whole and cut, while one of exactly 20 is passed
          // on as an ordinary page.
          if (products.size() > size) {
            auto list = std::make_shared<const Products>(std::move(products));
            {
              std::lock_guard lock(kept->mutex);
              // Stored before the answer is given, so that a request for page 2 made in response
              // already finds the list.
              kept->whole = list;
            }
            products = NSArrayPaging::objectsForPage(*list, page, size);
          }
          answer(std::move(products), error);
        });
  });
}

// Shows what the category's pagination holds when that is enough, and sends a request only
// otherwise. Each way out hides the loader shown at the start.
void KLVODBrowseViewController::p_fetchContentForCategory(const std::shared_ptr<KLStoreCategory>& category) {
  if (!category) return;
  KLLog(0, "Fetching products for category: %@", category->title().value_or(""));
  Util::showLoaderBlocking(true, false);
  const auto pagination = category->pagination();
  // The end was reached earlier, so the held products are the whole category, even if there are
  // none.
  if (!pagination->hasMoreRecords()) {
    handleCompletionHandler(pagination->resources().value_or(Products{}), nullptr);
    Util::hideLoader();
    return;
  }
  const std::uint64_t page = pagination->currentPage();
  const auto held = pagination->resources().value_or(Products{});
  // The category was loaded before and is opened again. At page 3 with a page size of 20, and 60
  // products held, the first 60 are shown as one list, so the person finds all the pages loaded so
  // far.
  if (NSArrayPaging::enoughObjectsForPage(held, Any(static_cast<std::int64_t>(page)),
                                          Any(static_cast<std::int64_t>(pagination->pageSize())))) {
    handleCompletionHandler(NSArrayPaging::objectsForPage(held, 1, page * pagination->pageSize()), nullptr);
    Util::hideLoader();
    return;
  }
  KLLog(1, "Fetching products for category: %@", category->title().value_or(""));
  KLLog(0, "Fetching products for page %@ with pageSize: %@", Any(static_cast<std::int64_t>(page)),
        Any(static_cast<std::int64_t>(pagination->pageSize())));
  std::weak_ptr<KLVODBrowseViewController> weak = self();
  // Copied now and compared when the answer comes; any choice made in between has raised the
  // member.
  const std::uint64_t generation = fetchGeneration_;
  setLoading(true);
  requestPage(category, page, [weak, category, pagination, generation](std::optional<Products> fresh, ErrorPtr error) {
    // Only an answer shorter than a page says there is no more: a full
    // first page leaves the next one to load. A failure brought nothing and
    // ends nothing: the page is asked for again.
    const bool failed = error && (!fresh || fresh->empty());
    // With a page size of 20, an answer of 20 new products leaves more to load and one of 13 ends
    // the category. No answer without an error ends it too.
    if (!failed) pagination->setHasMoreRecords(fresh && fresh->size() >= pagination->pageSize());
    KLLog(0, "Category's (%@) products size : %lu", category->title().value_or(""),
          static_cast<unsigned long>(fresh ? fresh->size() : 0));
    // The products are stored before the generation is tested, so an answer that comes too late to
    // be shown still spares a request when the category is opened again.
    pagination->appendResources(fresh);
    Util::hideLoader();
    auto screen = weak.lock();
    if (!screen || screen->fetchGeneration_ != generation) return;
    screen->loading_ = false;
    screen->handleCompletionHandler(pagination->resources().value_or(Products{}), error);
  });
}

// Tells the visible pages directly, without a reload; a page dequeued later takes the value from
// loading_ in cellForItemAtIndexPath.
void KLVODBrowseViewController::setLoading(bool loading) {
  loading_ = loading;
  for (const auto& cell : categoriesCollectionView_->visibleCells())
    if (auto page = std::dynamic_pointer_cast<KLVodBrowseCategoryCollectionViewCell>(cell)) page->setLoading(loading);
}

void KLVODBrowseViewController::handleCompletionHandler(const Products& products, const ErrorPtr& error) {
  if (products.empty() && error) KLLog(0, "No products in category. Error: %@", error->localizedDescription());
  // Set before reloadData, because the cells read this list and the failure flag when they are
  // built. An error that came with products is not treated as a failure.
  currentCategoryData_ = products;
  // A failed load is said as such, never shown as an empty catalogue.
  loadFailed_ = products.empty() && error;
  categoriesCollectionView_->reloadData();
}

void KLVODBrowseViewController::retryLoading() {
  // Asked again: the pages say so until the answer, not the failure before.
  loadFailed_ = false;
  setLoading(true);
  for (const auto& cell : categoriesCollectionView_->visibleCells())
    if (auto page = std::dynamic_pointer_cast<KLVodBrowseCategoryCollectionViewCell>(cell)) page->setLoadFailure(std::nullopt);
  // Without a catalogue there is nothing to fetch films for, so the whole chain starts over;
  // otherwise only the shown category is asked for again.
  if (catalogueFailed_ || menuCategories_.empty()) {
    // The categories come again and their first entry is selected anew.
    currentCategory_ = nullptr;
    shownCategory_ = nullptr;
    selectedCategoryIndex_ = -1;
    fetchCategories();
    return;
  }
  if (shownCategory_) p_fetchContentForCategory(shownCategory_);
}

void KLVODBrowseViewController::nextPageDataFor(const std::shared_ptr<KLStoreCategory>& category,
                                                std::function<void(const Products&)> completion) {
  // An empty callback is replaced by one that does nothing, so the calls below need no test.
  if (!completion) completion = [](const Products&) {};
  // Nothing to load is answered at once with an empty list, before any loader is shown.
  if (!category || !category->pagination()->canLoadMore()) return completion({});
  const auto pagination = category->pagination();
  platform::base::SystemLog::write("Loading next page data.");
  platform::base::SystemLog::write(format("Pagination: %@", pagination->description()));
  platform::base::SystemLog::write(
      format("Pagination Next Page: %lu", static_cast<unsigned long>(pagination->nextPage())));
  Util::showLoader();
  std::weak_ptr<KLVODBrowseViewController> weak = self();
  requestPage(category, pagination->nextPage(),
              [weak, category, pagination, completion](std::optional<Products> fresh, ErrorPtr error) {
                // A page that failed is not the end: the next scroll to the
                // end asks for it again.
                if (error && (!fresh || fresh->empty())) {
                  KLLog(3, "Failed to load the next page. Error: %@", error->localizedDescription());
                  completion({});
                  Util::hideLoader();
                  return;
                }
                const Products added = fresh.value_or(Products{});
                // Only ever ends the category here. The count is taken after held products were
                // left out, so a page made up of known products also ends it.
                if (added.size() < pagination->pageSize()) pagination->setHasMoreRecords(false);
                pagination->appendResources(added);
                // What the screen shows (and hands to the options screen)
                // grows with the page.
                if (auto screen = weak.lock(); screen && screen->shownCategory_ == category) {
                  screen->currentCategoryData_.insert(screen->currentCategoryData_.end(), added.begin(), added.end());
                }
                // Passes on just the new products. There is no reloadData on this path, so the
                // callback is how they reach the grid.
                completion(added);
                Util::hideLoader();
              });
}

// Replaces the favourites' films with a new answer. Nothing happens when the menu has no entry
// "-2", for instance before the categories have arrived.
void KLVODBrowseViewController::reloadFavourites() {
  std::shared_ptr<KLStoreCategory> favourites;
  for (const auto& category : menuCategories_) {
    if (category && category->storeCategoryId() == std::optional<std::string>("-2")) favourites = category;
  }
  if (!favourites) return;
  std::weak_ptr<KLVODBrowseViewController> weak = self();
  const auto pagination = favourites->pagination();
  // Asks the store directly and not through requestPage, because the products already held are to
  // be replaced, not left out of the answer.
  dispatch::global()->async([weak, store = store_, favourites, pagination] {
    store->productsForCategory(
        favourites, Any(1), Any(static_cast<std::int64_t>(pagination->pageSize())),
        [weak, favourites, pagination](std::optional<KOLStore::AnyProductList> answer, ErrorPtr error) {
          Products products;
          if (error) {
            KLLog(3, "Failed to load user favourite content. Error: %@", error->localizedDescription());
          } else {
            // One list, kept for the copy: both ends must be of the same list.
            const auto answered = answer.value_or(KOLStore::AnyProductList{});
            products.assign(answered.begin(), answered.end());
          }
          dispatch::main()->async([weak, favourites, pagination, products, error] {
            // The pagination is changed on the main queue, and also when the screen is gone, since
            // it belongs to the category. The answer is taken as the full list, so no further page
            // is asked for.
            if (!error) {
              pagination->resetResources();
              pagination->appendResources(products);
              pagination->setHasMoreRecords(false);
            }
            auto screen = weak.lock();
            // A failed reload keeps what the category held, and says so when
            // that is nothing.
            if (screen && screen->currentCategory_ == favourites) {
              screen->handleCompletionHandler(error ? pagination->resources().value_or(Products{}) : products, error);
            }
          });
        });
  });
}

// ---- Options ----

void KLVODBrowseViewController::didSelectProduct(const std::shared_ptr<KLProductProtocol>& product) {
  if (!product) return;
  Array items;
  // The options screen gets all the films loaded so far along with the chosen one, in the order of
  // the grid.
  for (const auto& p : currentCategoryData_) items.push_back(Any::object(p));
  showOptionsViewForProduct(Any::object(product), 8, self(), items);
}

void KLVODBrowseViewController::didSelectContent(const Any& content) {
  Array items;
  for (const auto& p : currentCategoryData_) items.push_back(Any::object(p));
  showOptionsViewForContent(content, 2, self(), items, false);
}

// A long press on a content item acts like a tap, while one on a product, below, does nothing.
void KLVODBrowseViewController::didLongPressContent(const Any& content) { didSelectContent(content); }

void KLVODBrowseViewController::didLongPressProduct(const std::shared_ptr<KLProductProtocol>&) {}

// Says yes without looking at the operation, so one added to the delegate later counts as
// supported here at once.
bool KLVODBrowseViewController::respondsTo(KLParentalControlViewControllerDelegate::Operation) const { return true; }

void KLVODBrowseViewController::parentalControlDidUnlock() {
  // Unlocked: the category asked for shows its films now.
  if (shownCategory_) p_fetchContentForCategory(shownCategory_);
}

// The selection stays on the locked category, and its films are not fetched.
void KLVODBrowseViewController::parentalControlDidCancel() {
  platform::base::SystemLog::write("Parental Lock did Cancel!");
}

// ---- Help ----

void KLVODBrowseViewController::checkAndAddHelp() {
  // The help item is added once: after that both counters are 1 and this block is skipped on later
  // appearances. If no page is visible, or the page has no view for index 1, nothing is counted
  // and the next appearance tries again.
  if (helpItemsAdded_ < maxHelpItems_) {
    auto visible = categoriesCollectionView_->visibleCells();
    if (visible.empty()) return;
    auto page = std::dynamic_pointer_cast<KLVodBrowseCategoryCollectionViewCell>(visible.front());
    if (!page) return;
    page->setDelegate(self());
    maxHelpItems_ = 1;
    if (page->getViewForIndex(1)) {
      auto item = std::make_shared<KLHelpDataObject>();
      item->index = 1;
      item->text = shellText("RAZIV_HELP_SWIPE_TO_BROWSE_CATEGORIES");
      // The middle of the screen: a view of 400 by 800 gives the point 200, 400.
      item->centerPoint = {view()->frame().size.width / 2, view()->frame().size.height / 2};
      item->helpItemAligment = 2;
      item->helpItemType = Pavkit::isRTL() ? 4 : 3;
      helpItems().push_back(item);
      ++helpItemsAdded_;
    }
  }
  // Asks for the window only once the item is in place and the settings still want help for this
  // screen. The parent shows it, so without a parent of the base class nothing appears.
  if (helpItemsAdded_ == maxHelpItems_ && KLHelpSettings::sharedInstance().shouldShowHelpForScreen(kFilmsHelpScreen)) {
    if (auto parent = std::dynamic_pointer_cast<KLBaseViewController>(parentViewController())) {
      parent->showHelpWindow(nullptr);
    }
  }
}

// ---- Pages ----

long KLVODBrowseViewController::numberOfItemsInSection(ui::CollectionView&, long) {
  // The menu was given the same tree as the pages, so its count matches categoryTree_. It is 0
  // until the menu exists.
  return static_cast<long>(subMenuScrollView_ ? subMenuScrollView_->numberOfTopCategories() : 0);
}

std::shared_ptr<ui::CollectionViewCell> KLVODBrowseViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  // The index path serves only to dequeue the cell. Each page gets the same list, that of the
  // category now shown, whatever its position.
  auto page = std::dynamic_pointer_cast<KLVodBrowseCategoryCollectionViewCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(KLVodBrowseCategoryCollectionViewCell::kReuseIdentifier,
                                                            indexPath));
  if (!page) return nullptr;
  // A grid's load-more pages the category whose films it shows.
  page->setContentItems(currentCategoryData_, shownCategory_);
  // A failure outranks loading, so a page never shows both.
  page->setLoading(loading_ && !loadFailed_);
  page->setLoadFailure(loadFailed_ ? std::optional<std::string>(shellText("RAZIV_VOD_LOAD_ERROR")) : std::nullopt);
  page->setAccessibilityLabel(
      format("%@ category collection", currentCategory_ ? currentCategory_->title().value_or("") : std::string()));
  page->setDelegate(self());
  return page;
}

std::optional<ui::Size> KLVODBrowseViewController::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                          ui::CollectionViewLayout&,
                                                                          const ui::IndexPath&) {
  // A cell is as large as the collection view, which makes one cell one page and keeps the offsets
  // multiples of the width.
  return collectionView.bounds().size;
}

void KLVODBrowseViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // Offsets set by code while no swipe is under way, as after a tap or a rotation, must not select
  // a category.
  if (!isSwippingPages_ || &scrollView != categoriesCollectionView_.get()) return;
  const double width = scrollView.bounds().size.width;
  if (width <= 0) return;
  // Rounds to the nearest page, so the selection changes once a page is more than half in view. At
  // a width of 400, offset 150 gives -0.125, floored to -1, so page 0; offset 250 gives 0.125,
  // floored to 0, so page 1.
  long page = static_cast<long>(std::floor((scrollView.contentOffset().x - width / 2) / width)) + 1;
  const long count = static_cast<long>(categoryTree_.size());
  if (Pavkit::isRTL()) page = count - 1 - page;
  // Pulling past either end can give a page outside the tree. The test against the selected index
  // stops the many calls of one swipe from selecting the same page again.
  if (page < 0 || page >= count || page == selectedCategoryIndex_) return;
  selectedCategoryIndex_ = page;
  updateSelectedButton();
  p_didSwipeToStoreCategory(categoryTree_[static_cast<std::size_t>(page)], page);
}

// Opens the time in which scrolling counts as a swipe; the two methods below close it.
void KLVODBrowseViewController::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
  if (&scrollView != categoriesCollectionView_.get()) return;
  isSwippingPages_ = true;
  if (!subMenuScrollView_->isDropDownHidden()) subMenuScrollView_->hideDropDown();
}

void KLVODBrowseViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  if (&scrollView == categoriesCollectionView_.get()) isSwippingPages_ = false;
}

// Needed beside the method above because an animated scroll started by code, such as the one in
// p_didSwipeToStoreCategory, ends here and not with a deceleration.
void KLVODBrowseViewController::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) {
  if (&scrollView == categoriesCollectionView_.get()) isSwippingPages_ = false;
}

}  // namespace lumidor
