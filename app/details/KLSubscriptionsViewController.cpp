/*
 * Shows subscription categories as a row of titles over horizontally paged grids and keeps the two
 * in step. A page whose list is not loaded yet starts a fetch behind the loader; when the list
 * arrives its section is reloaded, and that second pass hides the loader. Settled swipes and
 * tapped tiles go from the pager through its notification delegate to the screen, which moves the
 * title selection or opens the options view. The storyboard set up by registerScreen has to be
 * registered before the screen loads, as the pager is created from it.
 */
#include "details/KLSubscriptionsViewController.h"

#include <cmath>

#include "core/KLEventManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "shell/controls/KLCategoryTitleBar.h"
#include "pavkit/Pavkit.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TransitionCoordinator.h"
#include "shell/controls/KLCategoryMenuScrollView.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;
namespace SystemLog = platform::base::SystemLog;

// ---- the pager ----

SubscriptionsCollectionViewController::SubscriptionsCollectionViewController()
    : CollectionViewController([] {
        // Pages lie edge to edge with no spacing, so page n starts at n times the pager's width;
        // scrollViewDidEndDecelerating and the screen's size change both count on that.
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->setScrollDirection(ui::CollectionViewScrollDirection::horizontal);
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
        return layout;
      }()) {}

void SubscriptionsCollectionViewController::registerStoryboard() {
  ui::StoryboardDefinition board;
  board.scenes[kSceneIdentifier] = [] { return std::make_shared<SubscriptionsCollectionViewController>(); };
  ui::Storyboard::registerStoryboard(kStoryboardName, std::move(board));
}

std::shared_ptr<SubscriptionsCollectionViewController> SubscriptionsCollectionViewController::self() {
  return std::static_pointer_cast<SubscriptionsCollectionViewController>(shared_from_this());
}

void SubscriptionsCollectionViewController::setCategories(const std::vector<SubscriptionCategoryPtr>&) {
  subscriptionsModule_->delegate = self();
}

void SubscriptionsCollectionViewController::viewDidLoad() {
  CollectionViewController::viewDidLoad();
  auto collection = collectionView();
  collection->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(
      std::static_pointer_cast<ui::CollectionViewDelegateFlowLayout>(self())));
  collection->setPagingEnabled(true);
  collection->setBackgroundColor(ui::Color::clearColor());
  collection->setShowsHorizontalScrollIndicator(false);
  collection->setAccessibilityLabel("subscription pages");
  collection->registerClassForCellWithReuseIdentifier<SubscriptionsCollectionViewCell>(
      SubscriptionsCollectionViewCell::kReuseIdentifier);
  // Pager and data source work on one and the same module, so a list fetched here is there for the
  // data source too.
  subscriptionsCollectionViewDataSource_->subscriptionsModule = subscriptionsModule_;
  subscriptionsCollectionViewDataSource_->delegate =
      std::static_pointer_cast<SubscriptionsCollectionViewControllerProtocol>(self());
  // The callback is stored in a member of this object, so a strong pointer here would form a cycle
  // and keep the controller alive for good.
  std::weak_ptr<SubscriptionsCollectionViewController> weak = self();
  categorySubscriptionsCompletion_ = [weak](bool success, std::optional<long> index, std::optional<SubscriptionList>,
                                            platform::ErrorPtr error) {
    if (!success) {
      platform::base::SystemLog::write("Failed to fetch subscriptions data. Error: " +
                                       (error ? error->localizedDescription() : std::string("Unknown")));
      // The page stays empty, but nothing keeps the screen waiting.
      Util::hideLoader();
      return;
    }
    if (!index) return;
    // The reload is queued on the main queue rather than run inside the callback. It makes the
    // collection ask for that section's cell again, now with the list present, which takes the
    // loader down.
    platform::dispatch::main()->async([weak, section = *index] {
      auto s = weak.lock();
      // With the controller gone no cell will be built to hide the loader, so it is hidden here.
      if (!s) return Util::hideLoader();
      s->collectionView()->reloadItemsAtIndexPaths({ui::IndexPath::indexPathForItem(0, section)});
    });
  };
}

long SubscriptionsCollectionViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
  // One section for each category, so a section number is also the index by which the module is
  // asked for a list.
  return static_cast<long>(subscriptionsModule_->categories().size());
}

std::shared_ptr<ui::CollectionViewCell> SubscriptionsCollectionViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto page = std::dynamic_pointer_cast<SubscriptionsCollectionViewCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(SubscriptionsCollectionViewCell::kReuseIdentifier, indexPath));
  const long section = indexPath.section();
  // The first showing finds no list, starts the fetch and puts up the blocking loader; the reload
  // after the fetch finds the list and hides it.
  if (subscriptionsModule_->subscriptionsFor(section)) {
    Util::hideLoader();
  } else {
    subscriptionsModule_->fetchSubscriptionsFor(section, categorySubscriptionsCompletion_);
    Util::showLoaderBlocking(true, false);
  }
  if (page) {
    page->configure(subscriptionsCollectionViewDataSource_, section);
    // Cells are reused, so the grid may still show another category's tiles until it is reloaded
    // for this section.
    if (auto grid = page->collectionView()) grid->reloadData();
  }
  return page;
}

std::optional<ui::Size> SubscriptionsCollectionViewController::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                      ui::CollectionViewLayout&,
                                                                                      const ui::IndexPath&) {
  // A page is as large as the pager's bounds at the time of asking, which is why a change of
  // window size has to invalidate the layout.
  return collectionView.bounds().size;
}

void SubscriptionsCollectionViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // The pages' grids report here too; only the pager's steps count.
  if (&scrollView != collectionView().get()) return;
  // Direction follows the finger, not the offset: going from 0 to 120 gives left, from 400 to 250
  // gives right. The comparison has to come before lastContentOffset_ is overwritten, or it would
  // give none each time.
  const double x = scrollView.contentOffset().x;
  lastScrollDirection_ = lastContentOffset_ > x   ? ScrollViewDirection::right
                         : lastContentOffset_ < x ? ScrollViewDirection::left
                                                  : ScrollViewDirection::none;
  lastContentOffset_ = x;
}

void SubscriptionsCollectionViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  if (&scrollView != collectionView().get()) return;
  if (lastScrollDirection_ != ScrollViewDirection::right && lastScrollDirection_ != ScrollViewDirection::left) return;
  const double width = scrollView.frame().size.width;
  if (width <= 0) return;
  // The whole part of offset over width is the page: 375 / 375 gives 1, while an offset of 300
  // would still count as page 0.
  didSwipeToPageIndex(static_cast<long>(std::trunc(scrollView.contentOffset().x / width)));
}

void SubscriptionsCollectionViewController::didSwipeToPageIndex(long pageIndex) {
  // notificationDelegate() locks a weak pointer, so once the screen is gone the report is dropped.
  if (auto d = notificationDelegate()) d->didSwipeToPageIndex(pageIndex);
}

void SubscriptionsCollectionViewController::didSelectSubscription(const SubscriptionPtr& subscription,
                                                                  const SubscriptionCategoryPtr& inCategory) {
  if (auto d = notificationDelegate()) d->didSelectSubscription(subscription, inCategory);
}

void SubscriptionsCollectionViewController::didLongPressSubscription(const SubscriptionPtr& subscription,
                                                                     const SubscriptionCategoryPtr& inCategory) {
  if (auto d = notificationDelegate()) d->didLongPressSubscription(subscription, inCategory);
}

// ---- the screen ----

void KLSubscriptionsViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLSubscriptionsViewController>({kNibName});
  SubscriptionsCollectionViewController::registerStoryboard();
}

KLSubscriptionsViewController::KLSubscriptionsViewController() : KLSubscriptionsViewController(std::nullopt) {}

// The bar is 50 high on a pad and 30 elsewhere. The value is fixed here, before viewDidLoad uses
// it for the bar's height and the pager's top edge.
KLSubscriptionsViewController::KLSubscriptionsViewController(std::optional<std::string>)
    : topBarHeight_(Pavkit::isPad() ? 50 : 30) {}

KLSubscriptionsViewController::~KLSubscriptionsViewController() {
  // The listener is registered under this raw address, so it must be taken out before the object
  // dies. If the view never loaded, there is none to remove.
  if (listening_) KLEventManager::removeListener(this);
}

void KLSubscriptionsViewController::viewDidLoad() {
  KLContentWidgetLayoutViewController::viewDidLoad();
  auto root = view();
  categoriesTitleScrollView_ =
      std::make_shared<ui::ScrollView>(ui::Rect{0, 1, root->bounds().size.width, static_cast<double>(topBarHeight_)});
  categoriesTitleScrollView_->setBounces(true);
  categoriesTitleScrollView_->setAlwaysBounceHorizontal(true);
  categoriesTitleScrollView_->setShowsHorizontalScrollIndicator(false);
  categoriesTitleScrollView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  categoriesTitleScrollView_->setAccessibilityLabel("subscription categories bar");
  root->addSubview(categoriesTitleScrollView_);
  // A temporary module serves just to read the titles' categories; the pager holds its own for the
  // subscription lists.
  const auto categories = SubscriptionsModule().categories();
  p_showCategoriesNavigation(*categoriesTitleScrollView_, categories);
  setupCollectionViewWithCategories(categories);
  p_registerForEvents();
}

void KLSubscriptionsViewController::viewWillAppear(bool animated) {
  KLContentWidgetLayoutViewController::viewWillAppear(animated);
  // The flag is cleared before the reload, so several events between two appearances cost one
  // redraw, and an appearance without an event costs none.
  if (!shouldReloadView_) return;
  shouldReloadView_ = false;
  if (subscriptionsCollectionViewController_) subscriptionsCollectionViewController_->collectionView()->reloadData();
}

void KLSubscriptionsViewController::viewWillTransitionToSize(ui::Size size, ui::TransitionCoordinator& coordinator) {
  // The page is worked out from the old width, before the size changes: offset 390 at width 400 is
  // 0.975, rounded to page 1. With no pager or zero width it is page 0.
  auto pager = subscriptionsCollectionViewController_ ? subscriptionsCollectionViewController_->collectionView() : nullptr;
  const double width = pager ? pager->bounds().size.width : 0;
  const long page = width > 0 ? std::lround(pager->contentOffset().x / width) : 0;
  std::weak_ptr<KLSubscriptionsViewController> weak = std::static_pointer_cast<KLSubscriptionsViewController>(self());
  coordinator.animateAlongsideTransition([weak, page] {
    auto self = weak.lock();
    if (!self || !self->subscriptionsCollectionViewController_) return;
    auto pager = self->subscriptionsCollectionViewController_->collectionView();
    // The layout is dropped first so that pages are measured again. Page 1 at a new width of 700
    // then goes to offset 700; the old 400 would leave it between two pages.
    pager->collectionViewLayout()->invalidateLayout();
    pager->setContentOffset({static_cast<double>(page) * pager->bounds().size.width, 0});
    pager->layoutIfNeeded();
  });
  KLContentWidgetLayoutViewController::viewWillTransitionToSize(size, coordinator);
}

void KLSubscriptionsViewController::setupCollectionViewWithCategories(const std::vector<SubscriptionCategoryPtr>& categories) {
  auto storyboard = ui::Storyboard::storyboardWithName(SubscriptionsCollectionViewController::kStoryboardName);
  subscriptionsCollectionViewController_ = std::dynamic_pointer_cast<SubscriptionsCollectionViewController>(
      storyboard ? storyboard->instantiateViewControllerWithIdentifier(SubscriptionsCollectionViewController::kSceneIdentifier)
                 : nullptr);
  // Leaves the screen with its title bar alone; other methods check for a null pager for this
  // reason.
  if (!subscriptionsCollectionViewController_) {
    SystemLog::write("Screen SubscriptionsCollectionViewController is not there yet");
    return;
  }
  auto root = view();
  const ui::Size size = root->bounds().size;
  auto collection = subscriptionsCollectionViewController_->collectionView();
  // The pager starts at the bar's height and stops one unit above the bottom edge: in a view 667
  // high with a bar of 30, it is 636 high.
  collection->setFrame({0, static_cast<double>(topBarHeight_), size.width, size.height - topBarHeight_ - 1});
  collection->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  subscriptionsCollectionViewController_->setNotificationDelegate(
      std::static_pointer_cast<SubscriptionsCollectionViewControllerProtocol>(
          std::static_pointer_cast<KLSubscriptionsViewController>(self())));
  auto ordered = categories;
  if (Pavkit::isRTL()) std::reverse(ordered.begin(), ordered.end());
  subscriptionsCollectionViewController_->setCategories(ordered);
  collection->setAlpha(0);
  root->addSubview(collection);
  ui::View::animateWithDuration(0.2, [collection] { collection->setAlpha(1); });
}

void KLSubscriptionsViewController::p_showCategoriesNavigation(ui::ScrollView& scrollView,
                                                               const std::vector<SubscriptionCategoryPtr>& categories) {
  std::vector<std::string> titles;
  // A null or nameless category still gets an entry, an empty title, so that a button's index
  // stays equal to the category's position.
  for (const auto& category : categories) titles.push_back(category ? category->name.value_or("") : "");
  std::weak_ptr<KLSubscriptionsViewController> weak = std::static_pointer_cast<KLSubscriptionsViewController>(self());
  KLCategoryTitleBar::fill(scrollView, titles, view()->frame().size.width, weak, [weak](KLCategoryMenuButton& tapped) {
    if (auto s = weak.lock()) s->p_didSelectCategoryButton(tapped);
  });
}

void KLSubscriptionsViewController::p_updateSelectedButtonAnimated(bool animated, long index) {
  KLCategoryTitleBar::selectIndex(*categoriesTitleScrollView_, index, view()->frame().size.width, animated);
}

void KLSubscriptionsViewController::p_resetCategoriesViewSelection() {
  for (const auto& button : KLCategoryTitleBar::buttons(*categoriesTitleScrollView_)) button->setSelected(false);
}

void KLSubscriptionsViewController::p_didSelectCategoryButton(KLCategoryMenuButton& button) {
  // Unlike a swipe, a tap has to move the pager too, so showPage gets both views; the pager
  // pointer is null if setup could not make one.
  auto pager = subscriptionsCollectionViewController_ ? subscriptionsCollectionViewController_->collectionView() : nullptr;
  KLCategoryTitleBar::showPage(*categoriesTitleScrollView_, pager.get(), button.index(), view()->frame().size.width);
}

void KLSubscriptionsViewController::didSwipeToPageIndex(long pageIndex) { p_updateSelectedButtonAnimated(true, pageIndex); }

void KLSubscriptionsViewController::didSelectSubscription(const SubscriptionPtr& subscription,
                                                          const SubscriptionCategoryPtr& inCategory) {
  // Without a subscription nothing opens. A missing category, or one without items, still opens
  // the options view, with an empty list of fellow subscriptions.
  if (!subscription) return;
  platform::base::Array items;
  if (inCategory && inCategory->items) {
    for (const auto& s : *inCategory->items) items.push_back(Any::object<Subscription>(s));
  }
  auto me = std::static_pointer_cast<KLSubscriptionsViewController>(self());
  showOptionsViewForSubscription(Any::object<Subscription>(subscription),
                                 std::static_pointer_cast<KLContentOptionsViewControllerDelegate>(me), items);
}

void KLSubscriptionsViewController::didLongPressSubscription(const SubscriptionPtr& subscription,
                                                             const SubscriptionCategoryPtr&) {
  SystemLog::write("[-[KLSubscriptionsViewController didLongPressSubscription:inCategory:]] Subscription: " +
                   (subscription ? subscription->title().value_or("") : std::string()));
}

void KLSubscriptionsViewController::p_registerForEvents() {
  listening_ = true;
  std::weak_ptr<KLSubscriptionsViewController> weak = std::static_pointer_cast<KLSubscriptionsViewController>(self());
  // The raw pointer is the key for removal; the callback itself reaches the screen only through
  // the weak pointer.
  KLEventManager::listenForEvent(KLEventResourceChangedSubscription, this, [weak](const auto& notification) {
    if (auto s = weak.lock()) s->p_onEventReceived(KLEventManager::getTypeForEvent(notification));
  });
}

void KLSubscriptionsViewController::p_onEventReceived(long event) {
  SystemLog::write("[-[KLSubscriptionsViewController p_onEventReceived:]]");
  // Only marks the view as stale; a visible screen keeps its tiles until it next appears.
  if (event == KLEventResourceChangedSubscription) shouldReloadView_ = true;
}

}  // namespace lumidor
