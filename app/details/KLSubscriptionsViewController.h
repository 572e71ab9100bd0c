/*
 * Declares a pager with one section per category and the screen that puts a title bar above it.
 * Both implement the same protocol: the pager receives page and tile reports and passes them to
 * its notification delegate, and the screen is that delegate. The screen owns the pager through a
 * shared pointer while the pager refers back through a weak one, so the two form no ownership
 * cycle. The pager also holds the module with the subscription lists and shares it with the data
 * source of the grids.
 */
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/CollectionViewController.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "shell/home/KLContentWidgetLayoutViewController.h"
#include "details/SubscriptionsGrid.h"

namespace platform::ui {
class ScrollView;
}

namespace lumidor {

class KLCategoryMenuButton;

// The pager of the subscriptions screen: one page per category (basic,
// extra), each fetched through its own presenter on first show behind the
// blocking loader, swipes reported as page indexes.
class SubscriptionsCollectionViewController : public platform::ui::CollectionViewController,
                                              public SubscriptionsCollectionViewControllerProtocol {
 public:
  static constexpr const char* kStoryboardName = "SubscriptionsStoryboard";
  static constexpr const char* kSceneIdentifier = "SubscriptionsCollectionViewController";
  static void registerStoryboard();
  // right stands for a falling content offset, towards earlier pages, and left for a growing one.
  enum class ScrollViewDirection { none, right, left, directionUp, directionDown, directionCrazy };

  SubscriptionsCollectionViewController();

  std::vector<SubscriptionCategoryPtr> categories() const { return {}; }
  void setCategories(const std::vector<SubscriptionCategoryPtr>& categories);
  std::shared_ptr<SubscriptionsCollectionViewControllerProtocol> notificationDelegate() const {
    return notificationDelegate_.lock();
  }
  void setNotificationDelegate(const std::shared_ptr<SubscriptionsCollectionViewControllerProtocol>& delegate) {
    notificationDelegate_ = delegate;
  }
  const std::shared_ptr<SubscriptionsModule>& subscriptionsModule() const { return subscriptionsModule_; }

  void viewDidLoad() override;
  long numberOfSectionsInCollectionView(platform::ui::CollectionView& collectionView) override;
  // One item per section, so a page is always item 0 and its section number is the category index.
  long numberOfItemsInSection(platform::ui::CollectionView&, long) override { return 1; }
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;

  void didSwipeToPageIndex(long pageIndex) override;
  void didSelectSubscription(const SubscriptionPtr& subscription, const SubscriptionCategoryPtr& inCategory) override;
  void didLongPressSubscription(const SubscriptionPtr& subscription, const SubscriptionCategoryPtr& inCategory) override;

 private:
  // Relies on shared_from_this, so a shared_ptr has to own the object already; it cannot be used
  // in the constructor.
  std::shared_ptr<SubscriptionsCollectionViewController> self();

  // Also handed to the data source in viewDidLoad; replacing one without the other would part the
  // pager's lists from those of the grids.
  std::shared_ptr<SubscriptionsModule> subscriptionsModule_ = std::make_shared<SubscriptionsModule>();
  std::shared_ptr<SubscriptionsCollectionViewDataSource> subscriptionsCollectionViewDataSource_ =
      std::make_shared<SubscriptionsCollectionViewDataSource>();
  // Filled in viewDidLoad and used again for each fetch; it has to be set before the first cell is
  // asked for.
  SubscriptionsModule::SubscriptionsCallback categorySubscriptionsCompletion_;
  std::weak_ptr<SubscriptionsCollectionViewControllerProtocol> notificationDelegate_;
  // Offset at the previous scroll step, compared with the new one to get the direction.
  double lastContentOffset_ = 0;
  ScrollViewDirection lastScrollDirection_ = ScrollViewDirection::none;
};

// The subscriptions screen under the menu's Subscriptions item: the bar of
// the two category titles over the pager. A tile opens the subscription's
// details with its fellow subscriptions; event 37 redraws the tiles from
// the cached records at the next appearance.
class KLSubscriptionsViewController : public KLContentWidgetLayoutViewController,
                                      public SubscriptionsCollectionViewControllerProtocol {
 public:
  static constexpr const char* kNibName = "KLSubscriptionsViewController";
  static void registerScreen();

  KLSubscriptionsViewController();
  explicit KLSubscriptionsViewController(std::optional<std::string> nibName);
  ~KLSubscriptionsViewController() override;

  const std::shared_ptr<SubscriptionsCollectionViewController>& subscriptionsCollectionViewController() const {
    return subscriptionsCollectionViewController_;
  }
  const std::shared_ptr<platform::ui::ScrollView>& categoriesTitleScrollView() const { return categoriesTitleScrollView_; }
  long topBarHeight() const { return topBarHeight_; }
  bool shouldReloadView() const { return shouldReloadView_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // A new window size: the pager shows the same page, whole, at the new width.
  void viewWillTransitionToSize(platform::ui::Size size, platform::ui::TransitionCoordinator& coordinator) override;
  // To be called once per loaded view: each call makes a new pager and adds its collection without
  // taking out an earlier one.
  void setupCollectionViewWithCategories(const std::vector<SubscriptionCategoryPtr>& categories);

  void didSwipeToPageIndex(long pageIndex) override;
  void didSelectSubscription(const SubscriptionPtr& subscription, const SubscriptionCategoryPtr& inCategory) override;
  void didLongPressSubscription(const SubscriptionPtr& subscription, const SubscriptionCategoryPtr& inCategory) override;

 private:
  void p_showCategoriesNavigation(platform::ui::ScrollView& scrollView, const std::vector<SubscriptionCategoryPtr>& categories);
  void p_didSelectCategoryButton(KLCategoryMenuButton& button);
  void p_resetCategoriesViewSelection();
  void p_updateSelectedButtonAnimated(bool animated, long index);
  void p_registerForEvents();
  void p_onEventReceived(long event);

  // Null until setupCollectionViewWithCategories succeeds, so it is tested before use.
  std::shared_ptr<SubscriptionsCollectionViewController> subscriptionsCollectionViewController_;
  std::shared_ptr<platform::ui::ScrollView> categoriesTitleScrollView_;
  // The constructor's initializer replaces this default with a height chosen by device.
  long topBarHeight_ = 30;
  // Raised by the change event and lowered in viewWillAppear.
  bool shouldReloadView_ = false;
  std::uint64_t sections_ = 0;
  // True once the event listener is registered; the destructor removes the listener only then.
  bool listening_ = false;
};

}  // namespace lumidor
