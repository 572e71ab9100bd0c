/*
 * Shows pages of programmes and channels side by side under a bar of category tabs. A load
 * collects everything on a background queue into one bundle, which is installed on the main queue
 * and followed by a reload of the pages and a rebuild of the tabs. The current page index ties the
 * two together: tapping a tab scrolls the pages, and scrolling the pages moves the selected tab.
 * Right to left, the page list is reversed and its view mirrored while the titles keep their
 * order, so each button carries the index of its page rather than of its title. Picking an item
 * plays its channel or opens the options view.
 */
#include "livetv/KLMyTVViewController.h"

#include <algorithm>
#include <cmath>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "shell/controls/KLCategoryTitleBar.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/MainHeld.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "shell/controls/KLCategoryMenuScrollView.h"
#include "shell/help/KLHelpDataObject.h"
#include "shell/help/KLHelpSettings.h"
#include "shell/KLShellText.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using pavkit::Pavkit;
using platform::base::Any;
using platform::base::Date;

namespace {

constexpr std::uint64_t kMyTVHelpScreen = 2;

// Compares whole days, so 23:59 yesterday is not today even at 00:01.
bool myTVIsToday(Date date) {
  const Date now = platform::base::Clock::currentDate();
  return Util::dateWithoutTimeFromDate(date, false) == Util::dateWithoutTimeFromDate(now, false);
}

// What a load builds off the main thread and installs on it.
struct MyTVLoadedPages {
  KLMyTVViewController::ChannelsDict channels;
  KLMyTVViewController::Pages pages;
  std::vector<std::string> titles;
  // Stays false when an answer the pages depend on is missing; the installer then leaves the pages
  // on screen as they are.
  bool built = false;
};

// Runs on a background queue and touches no screen state, which is why the result is returned as
// one value. Missing recommendations, programme list or categories end it early with built still
// false. A missing channel list does not: it is reported through channelsError, and the build goes
// on with no channels.
MyTVLoadedPages myTVBuildPages(platform::base::ErrorPtr* channelsError) {
  MyTVLoadedPages loaded;
  auto channels = KLChannelManager::getAllChannelsWithError(channelsError);
  if (channels) {
    for (const auto& [id, channel] : *channels) {
      // This filtered map also decides which recommendations survive below, so a programme on a
      // channel without mobile HLS resources is left out.
      if (channel && channel->hasMobileResourcesInHls()) loaded.channels[id] = channel;
    }
  }
  auto recommendations = KLEpgManager::getRecommendations();
  if (!recommendations) return loaded;
  KLMyTVViewController::Programs today;
  for (const auto& program : *recommendations) {
    if (!program || !loaded.channels.count(program->channelId().intValue())) continue;
    // Judged by the start alone: a programme that began before midnight is left out even if it is
    // still running.
    if (myTVIsToday(program->startDate())) today.push_back(program);
  }
  // Only the presence of today's programme list matters here; its content is not used for the
  // pages.
  if (!KLEpgManager::getProgramListForDate(platform::base::Clock::currentDate())) return loaded;
  auto children = KLChannelManager::getChildCategoriesForCategoryId(Any(-1), nullptr);
  if (!children) return loaded;
  std::vector<std::shared_ptr<KLUserChannelCategory>> categories;
  for (const auto& category : *children) {
    if (category && category->isLeaf()) categories.push_back(category);
  }
  // Puts the type 1 category ahead of the type 2 one, but only when they lead a list of at least
  // three. Types 2, 1, 5 become 1, 2, 5, while a list of just 2, 1 stays as it is.
  if (categories.size() >= 3 && categories[0]->type() == 2 && categories[1]->type() == 1) {
    std::swap(categories[0], categories[1]);
  }
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  if (user && user->tvRecommend()) {
    // The recommended page comes first and is marked by having a programme list, even an empty
    // one, and no category. Category pages are the reverse, and cellForItemAtIndexPath tells them
    // apart by that.
    loaded.pages.push_back({today, nullptr});
    loaded.titles.push_back(platform::foundation::uppercase(shellText("RAZIV_MY_TV_RECOMMENDED_TAB")));
  }
  for (const auto& category : categories) {
    // Page and title are added in pairs, so that title i belongs to page i until the install
    // reverses the pages for right to left.
    loaded.pages.push_back({std::nullopt, category});
    loaded.titles.push_back(platform::foundation::uppercase(category->name().value_or("")));
  }
  loaded.built = true;
  return loaded;
}

}  // namespace

KLMyTVViewController::KLMyTVViewController() : KLMyTVViewController(std::nullopt) {}

KLMyTVViewController::KLMyTVViewController(std::optional<std::string>) : topBarHeight_(Pavkit::isPad() ? 50 : 30) {
  setShownHelpForScreen(kMyTVHelpScreen);
}

// The listeners were registered under this object's address, so they have to be removed before it
// goes away.
KLMyTVViewController::~KLMyTVViewController() { unregisterObservers(); }

void KLMyTVViewController::registerScreen() { KLBaseViewController::registerScreen<KLMyTVViewController>({kNibName}); }

std::shared_ptr<KLMyTVViewController> KLMyTVViewController::selfMyTV() {
  return std::static_pointer_cast<KLMyTVViewController>(self());
}

std::shared_ptr<KLContentOptionsViewControllerDelegate> KLMyTVViewController::selfAsActionDelegate() {
  return std::static_pointer_cast<KLContentOptionsViewControllerDelegate>(selfMyTV());
}

// On the main thread the block runs before this returns; from another thread it is queued, and
// dropped if the screen is gone by then. A caller must not count on the work being done on return
// unless it is on the main thread.
void KLMyTVViewController::p_onMain(std::function<void(KLMyTVViewController&)> block) {
  std::weak_ptr<KLMyTVViewController> weak = selfMyTV();
  auto run = [weak, block] {
    if (auto self = weak.lock()) block(*self);
  };
  if (dispatch::isMainThread()) {
    run();
  } else {
    dispatch::main()->async(run);
  }
}

// Only builds the views; the first viewDidAppear starts the load. The tab bar is added after the
// pages and so lies above them.
void KLMyTVViewController::viewDidLoad() {
  KLContentWidgetLayoutViewController::viewDidLoad();
  setScreenName("What's On");
  onInit_ = true;
  isSwippingPages_ = false;
  shouldReloadCollectionView_ = false;
  auto root = view();
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::horizontal);
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  categoriesCollectionView_ = std::make_shared<ui::CollectionView>(root->frame(), layout);
  auto self = selfMyTV();
  categoriesCollectionView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self));
  categoriesCollectionView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self));
  categoriesCollectionView_->setPagingEnabled(true);
  categoriesCollectionView_->setBackgroundColor(ui::Color::clearColor());
  categoriesCollectionView_->setShowsHorizontalScrollIndicator(false);
  categoriesCollectionView_->registerClassForCellWithReuseIdentifier<KLMyTVCategoryCollectionViewCell>(
      KLMyTVCategoryCollectionViewCell::kReuseIdentifier);
  categoriesCollectionView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  categoriesCollectionView_->setAccessibilityIdentifier("what's on pages");
  root->addSubview(categoriesCollectionView_);
  // Mirrored so that higher indexes lie to the left; each page's grid carries a second mirroring
  // that makes its content readable again.
  if (Pavkit::isRTL()) categoriesCollectionView_->setTransform(ui::AffineTransform::makeScale(-1, 1));

  categoriesTitleScrollView_ =
      std::make_shared<ui::ScrollView>(ui::Rect{0, 1, root->bounds().size.width, static_cast<double>(topBarHeight_)});
  categoriesTitleScrollView_->setBackgroundColor(KLThemeManager::sharedInstance().colorDeselected());
  categoriesTitleScrollView_->setBounces(true);
  categoriesTitleScrollView_->setAlwaysBounceHorizontal(true);
  categoriesTitleScrollView_->setShowsHorizontalScrollIndicator(false);
  categoriesTitleScrollView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  categoriesTitleScrollView_->setAccessibilityIdentifier("what's on tabs");
  root->addSubview(categoriesTitleScrollView_);
  // Comes last, because the handlers reload the collection view made above.
  registerObservers();
}

// The first appearance loads with the loader showing and sets the final frames. Later ones reload
// the pages only if a parental lock change has asked for it.
void KLMyTVViewController::viewDidAppear(bool animated) {
  KLContentWidgetLayoutViewController::viewDidAppear(animated);
  if (onInit_) {
    onInit_ = false;
    loadServerDataSilent(false);
    const ui::Rect bounds = view()->bounds();
    // The pages fill what the tab bar leaves: with a bar of 50 in a view 700 high they start at 50
    // and are 650 high. The load begun above installs its result through the main queue, so this
    // frame is in place before any page arrives.
    categoriesCollectionView_->setFrame({0, static_cast<double>(topBarHeight_), bounds.size.width,
                                         bounds.size.height - topBarHeight_});
    categoriesTitleScrollView_->setFrame({0, 1, view()->frame().size.width, static_cast<double>(topBarHeight_)});
  } else if (shouldReloadCollectionView_) {
    reloadCollectionView();
  }
  checkAndAddHelp();
}

void KLMyTVViewController::registerObservers() {
  std::weak_ptr<KLMyTVViewController> weak = selfMyTV();
  // Wraps a handler so that it runs only while the screen is alive; the event manager then holds
  // no strong reference to it.
  auto on = [weak](std::function<void(KLMyTVViewController&, const platform::foundation::Notification&)> handler) {
    return [weak, handler](const platform::foundation::Notification& notification) {
      if (auto self = weak.lock()) handler(*self, notification);
    };
  };
  // A load only starts work; it may be asked from any thread.
  auto reload = on([](KLMyTVViewController& self, const auto&) {
    self.p_onMain([](KLMyTVViewController& s) { s.reloadServerData(); });
  });
  KLEventManager::listenForEvent(KLEventResourceChangedUserInfo, this, reload);
  KLEventManager::listenForEvent(KLEventFavouritesRefreshed, this, reload);
  KLEventManager::listenForEvent(KLEventMyTvCellViewProgramLongPressed, this,
                                 on([](KLMyTVViewController& self, const platform::foundation::Notification& n) {
                                   // The notification is captured by value, as the block may run
                                   // after the event's own call has returned.
                                   self.p_onMain([n](KLMyTVViewController& s) { s.didLongPressedProgramCellNotification(n); });
                                 }));
  // A PIN check posts the unlock wherever it ran: the views reload on the main queue.
  auto lockChanged = on([](KLMyTVViewController& self, const auto&) {
    self.p_onMain([](KLMyTVViewController& s) { s.setShouldReloadCollectionView(); });
  });
  KLEventManager::listenForEvent(KLEventParentalControlLocked, this, lockChanged);
  KLEventManager::listenForEvent(KLEventParentalControlUnLocked, this, lockChanged);
}

void KLMyTVViewController::unregisterObservers() { KLEventManager::removeListener(this); }

void KLMyTVViewController::reloadServerData() { loadServerDataSilent(true); }

// The silent form differs only in not showing the loader; fetching and installing are the same.
void KLMyTVViewController::loadServerDataSilent(bool silent) {
  if (!silent) Util::showLoader();
  // The pages shown stay as they are until the new ones are installed, in
  // one step on the main queue, just before the collection reloads.
  // The screen is let go on the main thread, whichever block ends last.
  dispatch::MainHeld<KLMyTVViewController> self(selfMyTV());
  dispatch::global()->async([self] {
    platform::base::ErrorPtr error;
    MyTVLoadedPages loaded = myTVBuildPages(&error);
    if (error) {
      // Queued ahead of the install block, so the error is handled first. The install still
      // follows, since a channel error alone does not stop the build.
      dispatch::main()->async([self, error] { self->handleError(error); });
    }
    dispatch::main()->async([self, loaded = std::move(loaded)]() mutable {
      if (loaded.built) {
        // Channels, titles and pages are replaced in the same block, so that no tab, page or
        // channel lookup on the main thread sees a mix of two loads.
        self->channelsData_ = std::move(loaded.channels);
        self->allProgramsCategoriesData_ = std::move(loaded.titles);
        self->allProgramsData_ = std::move(loaded.pages);
        if (Pavkit::isRTL()) {
          // Right to left, pages A B C D become D C B A and the current index becomes 3, which is
          // A again: the first category is still the one shown first.
          self->currentPageIndex_ = static_cast<long>(self->allProgramsCategoriesData_.size()) - 1;
          std::reverse(self->allProgramsData_.begin(), self->allProgramsData_.end());
        }
        self->reloadCollectionView();
        if (Pavkit::isRTL() && !self->allProgramsData_.empty()) {
          // After the reload the items have no positions until a layout pass; it is forced here so
          // that the jump to the last page has somewhere to go.
          self->categoriesCollectionView_->layoutIfNeeded();
          self->categoriesCollectionView_->scrollToItemAtIndexPath(
              ui::IndexPath::indexPathForItem(static_cast<long>(self->allProgramsData_.size()) - 1, 0),
              ui::CollectionViewScrollPositionCenteredHorizontally, false);
        }
        // Follows the page update because the buttons' indexes and the selected tab depend on the
        // new titles and the current index.
        self->updateCategoriesTitleList();
      }
      // Outside the check, so that a load that built nothing also takes the loader away.
      Util::hideLoader();
    });
  });
}

void KLMyTVViewController::reloadCollectionView() {
  categoriesCollectionView_->reloadData();
  shouldReloadCollectionView_ = false;
}

// Reloads now and also leaves the flag set, so the next viewDidAppear reloads once more and clears
// it through reloadCollectionView.
void KLMyTVViewController::setShouldReloadCollectionView() {
  categoriesCollectionView_->reloadData();
  shouldReloadCollectionView_ = true;
}

void KLMyTVViewController::updateCategoriesTitleList() {
  auto& bar = *categoriesTitleScrollView_;
  // Loops over a copy, because removing a button changes the bar's own list of subviews.
  for (const auto& subview : std::vector<std::shared_ptr<ui::View>>(bar.subviews())) subview->removeFromSuperview();
  auto font = KLThemeManager::sharedInstance().fontWithFontSize(1, 1);
  const bool rtl = Pavkit::isRTL();
  const double height = bar.frame().size.height;
  const double inset = Util::isPhoneX() ? 44 : 0;
  std::vector<double> widths;
  for (const auto& title : allProgramsCategoriesData_) {
    // Without a font the title cannot be measured, so a fixed width of 40 is used.
    widths.push_back(font ? KLCategoryTitleBar::buttonWidth(title, *font, height) : 40);
  }
  // All widths are needed first: the placement works on the whole row and gives back an x for each
  // title along with the total width.
  const auto placement = KLCategoryTitleBar::place(widths, bar.frame().size.width, inset, rtl);
  const long count = static_cast<long>(allProgramsCategoriesData_.size());
  std::weak_ptr<KLMyTVViewController> weak = selfMyTV();
  for (long i = 0; i < count; ++i) {
    const auto u = static_cast<std::size_t>(i);
    auto button = KLCategoryMenuButton::initWithFrame({placement.x[u], 0, widths[u], height},
                                                      allProgramsCategoriesData_[u], false);
    // Right to left the pages are reversed and the titles are not: a
    // title's index is its page's.
    button->setIndex(rtl ? count - 1 - i : i);
    button->addTarget(weak, [weak](KLCategoryMenuButton& tapped) {
      if (auto self = weak.lock()) self->didSelectCategoryButton(tapped);
    });
    bar.addSubview(button);
  }
  bar.setContentSize({placement.contentWidth, height});
  // Right to left reading starts at the right end: a content width of 900 in a bar of 375 starts
  // at 525. Content narrower than the bar stays at 0.
  if (rtl) bar.setContentOffset({std::max(0.0, placement.contentWidth - bar.frame().size.width), 0});
  // Asked here as well as on appearing, because the first tip is placed beside a tab button and
  // the buttons may arrive after viewDidAppear.
  checkAndAddHelp();
  updateSelectedButtonAnimated(false);
}

void KLMyTVViewController::updateSelectedButtonAnimated(bool animated) {
  KLCategoryTitleBar::selectIndex(*categoriesTitleScrollView_, currentPageIndex_, view()->frame().size.width, animated);
}

// The button's index is already that of its page, so it needs no conversion for right to left.
void KLMyTVViewController::didSelectCategoryButton(KLCategoryMenuButton& button) {
  currentPageIndex_ = button.index();
  updateSelectedButtonAnimated(true);
  // Lets scrollViewDidScroll follow the animated scroll started below; with the flag off it would
  // ignore the movement and the page arrived at would not be reloaded. It is cleared when the
  // animation ends.
  isSwippingPages_ = true;
  // Tabs and pages are rebuilt separately, so the index is checked before it is used to scroll.
  if (currentPageIndex_ < 0 || currentPageIndex_ >= static_cast<long>(allProgramsData_.size())) return;
  categoriesCollectionView_->scrollToItemAtIndexPath(ui::IndexPath::indexPathForItem(currentPageIndex_, 0),
                                                     ui::CollectionViewScrollPositionLeft, true);
}

// Rounds to the nearest page, switching at the halfway point. With pages 400 wide, offset 150
// gives 0, and 200 or 250 gives 1. Pulling back beyond half a page before the start gives -1, so
// the result is not limited to existing pages; a width of zero gives 0.
long KLMyTVViewController::pageIndexForOffset(double offsetX, double pageWidth) {
  if (pageWidth <= 0) return 0;
  return static_cast<long>(std::floor((offsetX - pageWidth / 2) / pageWidth)) + 1;
}

void KLMyTVViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // Scrolls not begun by a finger or a tab, such as the jump to the last page after a load, are
  // ignored because the flag is off.
  if (&scrollView != categoriesCollectionView_.get() || !isSwippingPages_) return;
  // The offset names the page of the (already reversed) page list in both
  // directions, as the title buttons' indexes do.
  const long page = pageIndexForOffset(scrollView.contentOffset().x, scrollView.frame().size.width);
  // This is called many times during one scroll; the tab and the page content are touched only
  // when the nearest page changes.
  if (page == currentPageIndex_) return;
  currentPageIndex_ = page;
  updateSelectedButtonAnimated(true);
  // A page prepared while it was not current skipped its reload, so it is made to draw its data
  // now.
  reloadSelectedCategoryContent();
}

void KLMyTVViewController::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
  if (&scrollView == categoriesCollectionView_.get()) isSwippingPages_ = true;
}

// Ends the scroll a tab started; a swipe that slows to a stop ends in scrollViewDidEndDecelerating
// instead.
void KLMyTVViewController::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) {
  if (&scrollView == categoriesCollectionView_.get()) isSwippingPages_ = false;
}

void KLMyTVViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  if (&scrollView == categoriesCollectionView_.get()) isSwippingPages_ = false;
}

void KLMyTVViewController::reloadSelectedCategoryContent() {
  auto cell = std::dynamic_pointer_cast<KLMyTVCategoryCollectionViewCell>(
      categoriesCollectionView_->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem(currentPageIndex_, 0)));
  // There may be no cell for the page at this moment; it is then set up by cellForItemAtIndexPath
  // with the reload flag that fits the index.
  if (cell) cell->reloadData();
}

long KLMyTVViewController::numberOfItemsInSection(ui::CollectionView&, long) {
  return static_cast<long>(allProgramsData_.size());
}

std::shared_ptr<ui::CollectionViewCell> KLMyTVViewController::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                     const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLMyTVCategoryCollectionViewCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(KLMyTVCategoryCollectionViewCell::kReuseIdentifier,
                                                            indexPath));
  if (!cell) return cell;
  if (!cell->delegate()) cell->setDelegate(std::static_pointer_cast<KLMyTVCategoryCollectionViewCellDelegate>(selfMyTV()));
  const long r = indexPath.item();
  platform::base::SystemLog::write(platform::base::format("current page %ld, selectedIndex %ld\n\n", currentPageIndex_, r));
  // Has to come before the data is handed over, because setProgramsData reads the flag to decide
  // whether to redraw.
  cell->setShouldReload(r == currentPageIndex_);
  if (r < 0 || r >= static_cast<long>(allProgramsData_.size())) return cell;
  const Page& page = allProgramsData_[static_cast<std::size_t>(r)];
  if (page.programs) {
    KLMyTVCategoryCollectionViewCell::Items items;
    for (const auto& program : *page.programs) items.push_back({program, nullptr});
    // Programme items carry only a channel id, so the page also needs the dictionary to find their
    // channels.
    cell->setProgramsData(items, &channelsData_);
  } else {
    cell->setChannelCategoryData(page.category, channelsData_);
    currentChannelCategory_ = page.category;
  }
  return cell;
}

std::optional<ui::Size> KLMyTVViewController::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                     ui::CollectionViewLayout&, const ui::IndexPath&) {
  // Each page is exactly as wide as the view and the layout has no spacing, so paging stops line
  // up with the pages and pageIndexForOffset can divide by the width.
  return collectionView.bounds().size;
}

// A programme takes precedence over a channel. One that is on now plays its channel without a
// category, another opens the options view, and a channel plays within its category. An item with
// neither does nothing.
void KLMyTVViewController::didSelectCollectionViewCellWithData(const KLMyTVItem& data) {
  auto& channels = KLChannelManager::sharedInstance();
  if (data.program) {
    if (data.program->isCurrent()) {
      channels.setCurrentChannel(data.program->channelId(), Any());
      showLivePlayer();
      return;
    }
    showOptionsViewForContentId(data.program->id(), Any(), 1, selfAsActionDelegate());
    return;
  }
  if (data.channel) {
    channels.setCurrentChannel(data.channel->id(), currentChannelCategory_ ? currentChannelCategory_->id() : Any());
    showLivePlayer();
  }
}

void KLMyTVViewController::didLongPressedProgramCellNotification(const platform::foundation::Notification& notification) {
  // The event's data is its user info.
  const Any programId = notification.userInfo["programId"];
  showOptionsViewForContentId(programId, Any(), 1, selfAsActionDelegate());
}

// Has to agree with the contentOptionAction methods below: the three actions they handle are
// claimed here, and the base class answers for the rest.
bool KLMyTVViewController::respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const {
  using Action = KLContentOptionsViewControllerDelegate::Action;
  switch (action) {
    case Action::watchLiveWithChannelId:
    case Action::switchToChannelWithChannelId:
    case Action::playFromStartWithProgramId:
      return true;
    default:
      return KLContentWidgetLayoutViewController::respondsToAction(action);
  }
}

void KLMyTVViewController::contentOptionActionWatchLiveWithChannelId(const Any& channelId, const Any&) {
  // showLivePlayer is given no channel, so the choice has to be stored as the current one before
  // the player is opened.
  setCurrentCategoryAndChannelId(channelId);
  showLivePlayer();
}

void KLMyTVViewController::contentOptionActionSwitchToChannelWithChannelId(const Any& channelId, const Any&) {
  setCurrentCategoryAndChannelId(channelId);
  showLivePlayer();
}

void KLMyTVViewController::contentOptionActionPlayFromStartWithProgramId(const Any& programId, const Any& channelId) {
  setCurrentCategoryAndChannelId(channelId);
  // The channel is set through the manager, while the programme to start from is passed to the
  // player directly.
  showLivePlayerWithProgramId(programId);
}

// The recommended tab has no category, so the channel is then set with an empty category id, as it
// is when the current index points at no page.
void KLMyTVViewController::setCurrentCategoryAndChannelId(const Any& channelId) {
  // The tab shown: its category, when it is a category tab.
  Any categoryId;
  if (currentPageIndex_ >= 0 && currentPageIndex_ < static_cast<long>(allProgramsData_.size())) {
    const Page& page = allProgramsData_[static_cast<std::size_t>(currentPageIndex_)];
    if (page.category) categoryId = page.category->id();
  }
  KLChannelManager::sharedInstance().setCurrentChannel(channelId, categoryId);
}

void KLMyTVViewController::checkAndAddHelp() {
  // The tips are added once; every later appearance still asks for the help
  // window until it has been shown.
  if (helpItemsAdded_ < maxHelpItems_) addHelpItems();
  // The window is shown by the parent, not by this screen; if the parent is not a
  // KLBaseViewController, nothing appears.
  if (helpItemsAdded_ == maxHelpItems_ && KLHelpSettings::sharedInstance().shouldShowHelpForScreen(shownHelpForScreen())) {
    if (auto parent = std::dynamic_pointer_cast<KLBaseViewController>(parentViewController())) {
      parent->showHelpWindow(nullptr);
    }
  }
}

void KLMyTVViewController::addHelpItems() {
  auto buttons = categoriesTitleScrollView_->subviews();
  // With two tabs or fewer nothing is added and the count stays the same, so the next
  // checkAndAddHelp tries again.
  if (buttons.size() <= 2) return;
  const bool rtl = Pavkit::isRTL();
  // The buttons were added in title order, so this is the last title's tab right to left and the
  // second title's tab otherwise.
  auto anchor = rtl ? buttons[buttons.size() - 1] : buttons[1];
  const ui::Rect frame = anchor->frame();
  const double midX = frame.origin.x + frame.size.width / 2;
  const double midY = frame.origin.y + frame.size.height / 2;
  auto first = std::make_shared<KLHelpDataObject>();
  first->index = 1;
  first->text = shellText("RAZIV_HELP_SWIPE_FOR_MORE_CATEGORIES");
  // Placed to the right of the tab's middle and below it. On a phone, a tab at x 100, 80 wide and
  // 30 high, has its middle at 140, 15, which puts the tip at 234, 47.
  first->centerPoint = {midX + 94, midY + (Util::isPhone() ? 32 : 62)};
  first->helpItemAligment = rtl ? 1 : 3;
  first->helpItemType = rtl ? 4 : 3;
  helpItems().push_back(first);
  ++helpItemsAdded_;
  auto second = std::make_shared<KLHelpDataObject>();
  second->index = 2;
  second->text = shellText("RAZIV_HELP_SWIPE_TO_CHANGE_CATEGORY");
  // The second tip is about swiping the pages, so it sits in the middle of the screen rather than
  // by a tab.
  second->centerPoint = {view()->frame().size.width / 2, view()->frame().size.height / 2};
  second->helpItemAligment = 2;
  second->helpItemType = rtl ? 4 : 3;
  helpItems().push_back(second);
  // Counted per tip, because checkAndAddHelp compares the total with its maximum to know that the
  // tips are in place.
  ++helpItemsAdded_;
}

}  // namespace lumidor
