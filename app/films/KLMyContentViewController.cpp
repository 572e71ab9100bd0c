/*
 * Runs the My Content screen: a bar of category tabs, a recording quota view beside it, the swiped
 * pages below and a drop-down of series on top. A load fetches the series on a worker, builds the
 * drop-down entries there and returns to the main queue, which stores the result and hands it to
 * the tabs, the pages and the drop-down. Tab taps and page swipes meet in selectedCategoryIndex_,
 * a position on the bar, and updateSelectedButton redraws the bar from it. Events from cells and
 * from the push stream also move to the main queue before they touch the screen. Taps end in
 * option views, opened after the current page's items are cached.
 */
#include "films/KLMyContentViewController.h"

#include <algorithm>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLRecordingManager.h"
#include "store/KOLSdk.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/KLUserStorage.h"
#include "core/Util.h"
#include "films/KLRecordingQuotaView.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLSeriesRecordings.h"
#include "middleware/records/KLSeriesRecordingsInfo.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TransitionCoordinator.h"
#include "platform/ui/CollectionViewLayout.h"
#include "shell/controls/KLCategoryMenuScrollView.h"
#include "shell/KLShellText.h"
#include "model/KLProductProtocol.h"
#include "store/KOLStore.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using pavkit::Pavkit;
using platform::base::Any;
using platform::base::Array;
using platform::base::Dictionary;
using platform::base::ErrorPtr;

namespace {

// Used for the bar's frame and again for the buttons in loadCategories, so the tabs fill the bar's
// height.
double barHeight() { return Pavkit::isPad() ? 50 : 30; }
double quotaWidth() { return Pavkit::isPad() ? 160 : 100; }

// A drop-down entry made on the device: a uid, a title and episode ids.
constexpr const char* kAllSeries = "allSeriesRecordings";

// Wraps a list of episode ids as a series, so the entries made on the device can be listed, chosen
// and asked for episodes and a title just like the series from the recording manager.
std::shared_ptr<KLSeriesRecordings> syntheticSeries(const std::string& uid, const std::string& title,
                                                    Array episodeIds) {
  auto info = std::make_shared<KLSeriesRecordingsInfo>();
  info->setSeriesUid(uid);
  info->setSeriesTitle(title);
  info->setEpisodes(std::move(episodeIds));
  return KLSeriesRecordings::initWithData(info);
}

}  // namespace

KLMyContentViewController::KLMyContentViewController() = default;

// The listeners are registered under the raw this pointer in viewDidLoad, so they have to go
// before the object does.
KLMyContentViewController::~KLMyContentViewController() { KLEventManager::removeListener(this); }

void KLMyContentViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLMyContentViewController>({"KLMyContentViewController"});
}

// Needs the screen to be owned by a shared_ptr already, so it can't be used in the constructor or
// destructor. The code here takes it from viewDidLoad onwards.
std::shared_ptr<KLMyContentViewController> KLMyContentViewController::self() {
  return std::static_pointer_cast<KLMyContentViewController>(shared_from_this());
}

// Gives both the series tab and the drop-down panel their width, so the two match.
double KLMyContentViewController::barButtonDropdownWidth() const { return Pavkit::isPad() ? 200 : 130; }

// Builds the views and registers the listeners but loads nothing; the first load waits for
// viewDidAppear. The order of addSubview matters: the drop-down comes last so that it opens over
// the tabs, the quota and the pages.
void KLMyContentViewController::viewDidLoad() {
  KLContentWidgetLayoutViewController::viewDidLoad();
  setScreenName("My Content");
  auto root = view();
  const ui::Size size = root->bounds().size;
  const double W = size.width, H = size.height, bar = barHeight();
  const bool rtl = Pavkit::isRTL();

  categoriesCollectionViewController_ = std::make_shared<KLMyContentCategoryCollectionViewController>();
  categoriesCollectionViewController_->setDelegate(
      std::weak_ptr<KLMyContentCategoryCollectionViewControllerDelegate>(self()));
  auto pages = categoriesCollectionViewController_->collectionView();
  // The bar starts one point down, so the pages start at its height plus one: 51 on a tablet,
  // where the bar covers 1 to 51.
  pages->setFrame({0, bar + 1, W, H - bar - 1});
  pages->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  // Flips the whole pager, so that for right-to-left languages item 0 lies at the right and paging
  // runs the other way.
  if (rtl) pages->setTransform(ui::AffineTransform::makeScale(-1, 1));
  root->addSubview(pages);

  // Leaves one point between the bar and the quota. On a tablet 1024 wide the bar takes 1024 - 160
  // - 1 = 863 points and the quota starts at 864; right to left the quota comes first and the bar
  // starts at 161.
  categoriesScrollView_ =
      std::make_shared<ui::ScrollView>(ui::Rect{rtl ? quotaWidth() + 1 : 0, 1, W - quotaWidth() - 1, bar});
  categoriesScrollView_->setBounces(true);
  categoriesScrollView_->setAlwaysBounceHorizontal(true);
  categoriesScrollView_->setShowsHorizontalScrollIndicator(false);
  categoriesScrollView_->setShowsVerticalScrollIndicator(false);
  categoriesScrollView_->setClipsToBounds(true);
  categoriesScrollView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  categoriesScrollView_->setBackgroundColor(KLThemeManager::sharedInstance().colorDeselected());
  categoriesScrollView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self()));
  categoriesScrollView_->setAccessibilityIdentifier("my content categories");
  root->addSubview(categoriesScrollView_);

  recordingQuotaView_ =
      std::make_shared<KLRecordingQuotaView>(ui::Rect{rtl ? 0 : W - quotaWidth(), 1, quotaWidth(), bar});
  recordingQuotaView_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
  // Stays hidden until the first load is back on the main queue.
  recordingQuotaView_->setHidden(true);
  root->addSubview(recordingQuotaView_);
  {
    // The bar ends where a widened quota begins, so no tab lies under it.
    std::weak_ptr<KLMyContentViewController> weakScreen = self();
    // The screen owns the quota view and the quota view holds this callback, so a strong pointer
    // here would keep both alive for good.
    recordingQuotaView_->setWidthDidChange([weakScreen] {
      if (auto screen = weakScreen.lock()) screen->layoutBarBesideQuota();
    });
  }
  recordingQuotaView_->setRecordingQuotaType(1);

  const double dropdownWidth = barButtonDropdownWidth();
  double dropdownX = rtl ? W - dropdownWidth : 0;
  if (rtl && Util::isPhoneX()) dropdownX = 40;
  // On a phone the panel reaches the bottom edge: it starts at 30 and is H - 30 high. On a tablet
  // it takes half the height less 50.
  categorySelectionDropdown_ =
      KLCategorySelectionDropdown::initWithFrame({dropdownX, bar, dropdownWidth, Pavkit::isPad() ? H / 2 - 50 : H - 30},
                                                 0, false, std::weak_ptr<KLCategorySelectionDropdownDelegate>(self()));
  root->addSubview(categorySelectionDropdown_);

  std::weak_ptr<KLMyContentViewController> weak = self();
  // Events come on the posting thread (the push stream's for 29); the
  // screen's work is the main queue's.
  auto onMain =
      [weak](std::function<void(KLMyContentViewController&, const platform::foundation::Notification&)> work) {
        return [weak, work](const platform::foundation::Notification& n) {
          // The screen is locked when the job runs, not when the event is posted, so a job that
          // outlives the screen does nothing. The notification is captured by value because the
          // posting call may have returned by then.
          dispatch::main()->async([weak, work, n] {
            if (auto screen = weak.lock()) work(*screen, n);
          });
        };
      };
  KLEventManager::listenForEvent(KLEventFavouritesRefreshed, this,
                                 onMain([](KLMyContentViewController& s, const auto&) { s.reloadServerData(); }));
  KLEventManager::listenForEvent(KLEventMyContentViewDidBeginScrolling, this,
                                 onMain([](KLMyContentViewController& s, const auto&) { s.closeDropdown(); }));
  KLEventManager::listenForEvent(KLEventMyContentCellViewLongPressed, this,
                                 onMain([](KLMyContentViewController& s, const platform::foundation::Notification& n) {
                                   if (const Any* id = n.userInfo.find("recordingId"))
                                     s.showRecordingOptionsViewForRecordingId(*id);
                                 }));
  KLEventManager::listenForEvent(KLEventVodBrowseCellViewMovieLongPressed, this,
                                 onMain([](KLMyContentViewController& s, const platform::foundation::Notification& n) {
                                   if (const Any* id = n.userInfo.find("movieId"))
                                     s.showMovieOptionsViewForMovieId(*id);
                                 }));
  KLEventManager::listenForEvent(KLEventMyContentCellViewSelected, this,
                                 onMain([](KLMyContentViewController& s, const platform::foundation::Notification& n) {
                                   s.didPressCell(n.userInfo, KLEventManager::getObjectForEvent(n));
                                 }));
  // Sets a flag and loads nothing; the next viewDidAppear does the load.
  KLEventManager::listenForEvent(KLEventMyContentViewShouldUpdateData, this,
                                 onMain([](KLMyContentViewController& s, const auto&) { s.shouldUpdateData_ = true; }));
  // Filters on the posting thread, so messages about other resources put no work on the main
  // queue. A change to reminders or recordings reloads at once, even if the flag above is not set.
  KLEventManager::listenForEvent(
      KLEventMessagingClientMessageReceived, this, [weak](const platform::foundation::Notification& n) {
        auto message = KLEventManager::getObjectForEvent(n).getObject<KLBSMessage>();
        if (!message || message->type() != KLBSMessageTypeResourceChanged) return;
        auto body = message->bodyAs<KLResourceChangedBody>();
        if (!body || (body->resource() != KLResourceTypeReminders && body->resource() != KLResourceTypeRecordings))
          return;
        dispatch::main()->async([weak] {
          if (auto screen = weak.lock()) screen->reloadServerData();
        });
      });
}

// The first appearance does the full load that also creates the tabs. Later ones reload if an
// event has set shouldUpdateData_, and otherwise leave the pages as they are.
void KLMyContentViewController::viewDidAppear(bool animated) {
  KLContentWidgetLayoutViewController::viewDidAppear(animated);
  if (onInit_) {
    onInit_ = false;
    // The quota's resting x, which scrollViewDidScroll adds its offsets to. It is read here
    // because the view has its laid-out frame by now.
    recordingQuotaViewDefaultOffset_ = recordingQuotaView_->frame().origin.x;
    loadServerDataOnInit(true);
  } else if (shouldUpdateData_) {
    // Cleared before the load starts, so an event that arrives while it runs sets the flag again
    // and is not lost.
    shouldUpdateData_ = false;
    loadServerDataOnInit(false);
  }
}

void KLMyContentViewController::viewWillDisappear(bool animated) {
  KLContentWidgetLayoutViewController::viewWillDisappear(animated);
  closeDropdown();
}

// Gives the bar what the quota leaves free, less one point. If the quota widens so that it starts
// at 824, the bar becomes 823 wide; right to left it starts one point past the quota's right edge.
// The width stops at zero when the quota takes up the whole view.
void KLMyContentViewController::layoutBarBesideQuota() {
  const ui::Rect quota = recordingQuotaView_->frame();
  ui::Rect bar = categoriesScrollView_->frame();
  const double width = view()->bounds().size.width;
  bar = Pavkit::isRTL() ? ui::Rect{quota.maxX() + 1, bar.origin.y, std::max(0.0, width - quota.maxX() - 1), bar.size.height}
                        : ui::Rect{0, bar.origin.y, std::max(0.0, quota.origin.x - 1), bar.size.height};
  categoriesScrollView_->setFrame(bar);
  // Before the first appearance viewDidAppear has yet to record this offset; after it, a moved
  // quota needs a new resting place here.
  if (!onInit_) recordingQuotaViewDefaultOffset_ = quota.origin.x;
  // A tablet's tabs share the bar's width: they are sized to the bar it now is.
  if (!categories_.empty()) loadCategories();
}

void KLMyContentViewController::viewWillTransitionToSize(ui::Size size, ui::TransitionCoordinator& coordinator) {
  std::weak_ptr<KLMyContentViewController> weak = self();
  coordinator.animateAlongsideTransition([weak] {
    auto screen = weak.lock();
    if (!screen || !screen->recordingQuotaView_) return;
    // The quota keeps its place at the bar's trailing end: its own edge of
    // the view (the left one right to left).
    const double width = screen->view()->bounds().size.width;
    ui::Rect quota = screen->recordingQuotaView_->frame();
    quota.origin.x = Pavkit::isRTL() ? 0 : width - quota.size.width;
    screen->recordingQuotaView_->setFrame(quota);
    screen->categoriesScrollView_->setContentOffset({0, 0});
    screen->layoutBarBesideQuota();
    auto pages = screen->categoriesCollectionViewController_->collectionView();
    // The page sizes depend on the view's width. The layout is redone at once so that the offset
    // set below is measured against the new page width.
    pages->collectionViewLayout()->invalidateLayout();
    pages->layoutIfNeeded();
    // The page shown stays, at its new width.
    const long page = screen->categoriesCollectionViewController_->currentPageIndex();
    // The index is -1 until a page has been shown. Page 2 at a width of 1024 goes to offset 2048.
    if (page >= 0) pages->setContentOffset({pages->bounds().size.width * static_cast<double>(page), 0}, false);
  });
  KLContentWidgetLayoutViewController::viewWillTransitionToSize(size, coordinator);
}

// ---- Loading ----

void KLMyContentViewController::reloadServerData() {
  // This load meets a pending request too, so the next viewDidAppear need not load again.
  shouldUpdateData_ = false;
  loadServerDataOnInit(false);
}

// With onInit the category titles and tabs are created as well; without it they stay and the quota
// is refreshed. The loader shown here is hidden when the pages report that they have loaded, or in
// the main queue job below if the screen has gone.
void KLMyContentViewController::loadServerDataOnInit(bool onInit) {
  Util::showLoader();
  std::weak_ptr<KLMyContentViewController> weak = self();
  const bool tabVideo = KLThemeManager::sharedInstance().tabVideoLayout() != 0;
  // Copied before the worker starts, since selectedSeriesId_ belongs to the main queue and may
  // change while the worker runs.
  const std::string chosenId = selectedSeriesId_;
  dispatch::global()->async([weak, onInit, tabVideo, chosenId] {
    ErrorPtr error;
    auto series = KLRecordingManager::getSeriesRecordingsWithError(&error);
    // An error is reported if no series came with it. The load goes on either way, so the pages
    // are rebuilt and the drop-down gets at least its two entries made on the device.
    if (series.empty() && error) {
      dispatch::main()->async([weak, error] {
        if (auto screen = weak.lock()) screen->handleError(error);
      });
    }
    // The drop-down: all episodes, the latest fully recorded episode of
    // each series, then the series.
    const double now = platform::base::Clock::currentDate().timeIntervalSince1970();
    Array all, latest;
    for (const auto& each : series) {
      if (!each) continue;
      std::shared_ptr<KLRecording> newest;
      for (const auto& episode : each->episodes()) {
        if (!episode) continue;
        all.push_back(Any(episode->id().value_or("")));
        // Recorded means that the end time has passed, so an episode still on air is not a
        // candidate for the latest one.
        const bool recorded = episode->endDate() && episode->endDate()->timeIntervalSince1970() < now;
        // An episode needs a start date to become the newest, which is why newest->startDate() can
        // be read without a check. Of finished episodes starting at 100, 300 and 200 the second
        // wins; on a tie the earlier in the list stays.
        if (recorded && episode->startDate() &&
            (!newest || newest->startDate()->timeIntervalSince1970() < episode->startDate()->timeIntervalSince1970())) {
          newest = episode;
        }
      }
      if (newest) latest.push_back(Any(newest->id().value_or("")));
    }
    std::vector<KLDropdownEntry> entries;
    entries.emplace_back(syntheticSeries(kAllSeries, shellText("RAZIV_MY_CONTENT_CATEGORY_ALL"), all));
    entries.emplace_back(
        syntheticSeries("latestSeriesRecordings", shellText("RAZIV_MY_CONTENT_CATEGORY_LATEST"), latest));
    for (const auto& each : series) entries.emplace_back(each);
    // A series chosen before keeps showing its episodes; one that is gone
    // gives way to all series.
    std::optional<std::vector<std::shared_ptr<KLRecording>>> chosenEpisodes;
    std::string chosenTitle;
    // Searches the entries and not the series, so that a chosen "latest" entry is found too and
    // gets its freshly built episode list. All series is left out: it needs no narrowing of the
    // page.
    for (const auto& entry : entries) {
      // The entry may hold another alternative, which gives a null pointer here, and the series
      // inside may itself be null because the loop above adds null ones as well.
      const auto* each = std::get_if<std::shared_ptr<KLSeriesRecordings>>(&entry);
      if (chosenId != kAllSeries && each && *each && (*each)->seriesUid() == chosenId) {
        chosenEpisodes = (*each)->episodes();
        chosenTitle = (*each)->seriesTitle().value_or("");
      }
    }

    std::vector<std::string> categories;
    // The order here is the tabs' order from left to right, with the series tab first. There are
    // six titles with the tab video layout and four without; on a reload the list stays empty and
    // the screen keeps the titles it has.
    if (onInit) {
      categories.push_back(shellText("RAZIV_MY_CONTENT_CATEGORY_SERIES"));
      if (tabVideo) categories.push_back(shellText("RAZIV_MY_CONTENT_CATEGORY_RECENT"));
      categories.push_back(shellText("RAZIV_MY_CONTENT_CATEGORY_RECORDED"));
      categories.push_back(shellText("RAZIV_MY_CONTENT_CATEGORY_SCHEDULED"));
      categories.push_back(shellText("RAZIV_MY_CONTENT_CATEGORY_REMINDERS"));
      if (tabVideo) categories.push_back(shellText("RAZIV_MY_CONTENT_CATEGORY_MOVIES"));
    }
    dispatch::main()->async([weak, onInit, series, entries, categories, chosenEpisodes, chosenTitle] {
      auto screen = weak.lock();
      if (!screen) return Util::hideLoader();
      screen->seriesRecordings_ = series;
      if (onInit) {
        screen->categories_ = categories;
        const long count = static_cast<long>(categories.size());
        // Starts on the second category. Right to left loadCategories reverses the tabs, so of six
        // the second category sits at index 6 - 2 = 4.
        screen->selectedCategoryIndex_ = Pavkit::isRTL() ? count - 2 : 1;
        screen->lastSelectedCategoryIdx_ = screen->selectedCategoryIndex_;
        screen->recordingQuotaView_->setHidden(false);
        screen->loadCategories();
      } else {
        screen->recordingQuotaView_->update();
      }
      screen->categoriesCollectionViewController_->setCategoriesList(screen->categories_, series);
      // When all series was and still is the choice neither branch runs, and the tab's title is
      // left alone.
      if (chosenEpisodes) {
        screen->categoriesCollectionViewController_->setSerieData(*chosenEpisodes);
        screen->setDropdownButtonTitle(chosenTitle);
      } else if (screen->selectedSeriesId_ != kAllSeries) {
        screen->selectedSeriesId_ = kAllSeries;
        screen->setDropdownButtonTitle(shellText("RAZIV_MY_CONTENT_CATEGORY_SERIES"));
      }
      // Comes after the branches above, so the drop-down gets the selected id as they leave it.
      screen->categorySelectionDropdown_->updateWithData(entries, Any(screen->selectedSeriesId_), std::nullopt);
    });
  });
}

// The tabs are kept nowhere but in the bar, so they are picked out of its subviews by class. The
// returned list owns its buttons, which lets loadCategories remove them from the bar while it
// walks the list.
std::vector<std::shared_ptr<KLCategoryMenuButton>> KLMyContentViewController::menuButtons() const {
  std::vector<std::shared_ptr<KLCategoryMenuButton>> buttons;
  for (const auto& view : categoriesScrollView_->subviews()) {
    if (auto button = std::dynamic_pointer_cast<KLCategoryMenuButton>(view)) buttons.push_back(button);
  }
  return buttons;
}

// Throws the tabs away and builds them anew from categories_, so it can be called again whenever
// the bar's width changes.
void KLMyContentViewController::loadCategories() {
  for (const auto& button : menuButtons()) button->removeFromSuperview();
  const double barWidth = categoriesScrollView_->bounds().size.width;
  const long count = static_cast<long>(categories_.size());
  // On a tablet the tabs other than the series one share what its 200 points leave: a bar of 863
  // with six tabs gives 663 / 5 = 132.6, cut to 132, for a total of 860. Cutting down keeps them
  // within the bar, and the count check avoids dividing by zero. On a phone the width stays as it
  // was.
  if (Pavkit::isPad() && count > 1) buttonWidth_ = static_cast<long>((barWidth - 200) / static_cast<double>(count - 1));
  // A copy is reversed, because categories_ is also what setCategoriesList receives and has to
  // keep its order.
  std::vector<std::string> ordered = categories_;
  if (Pavkit::isRTL()) std::reverse(ordered.begin(), ordered.end());
  const std::string series = shellText("RAZIV_MY_CONTENT_CATEGORY_SERIES");
  std::weak_ptr<void> target = self();
  std::weak_ptr<KLMyContentViewController> weak = self();
  double x = 0;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const bool dropdown = ordered[i] == series;
    const double width = dropdown ? barButtonDropdownWidth() : static_cast<double>(buttonWidth_);
    auto button = KLCategoryMenuButton::initWithFrame({x, 0, width, barHeight()}, ordered[i], dropdown);
    // The index is the place on the bar after the reversal, which is the numbering
    // selectedCategoryIndex_ uses.
    button->setIndex(static_cast<long>(i));
    button->addTarget(target, [weak](KLCategoryMenuButton& b) {
      if (auto screen = weak.lock()) screen->didSelectCategoryButton(b);
    });
    categoriesScrollView_->addSubview(button);
    x += width;
  }
  categoriesScrollView_->setContentSize({x, barHeight()});
  updateSelectedButton();
}

// Marks the selected tab and scrolls the bar past it in the direction of travel, so that the next
// tab comes into view as well.
void KLMyContentViewController::updateSelectedButton() {
  for (const auto& button : menuButtons()) {
    const bool selected = button->index() == selectedCategoryIndex_;
    button->setSelected(selected);
    if (!selected) continue;
    // Should this change the quota's width, the callback set in viewDidLoad rebuilds the tabs
    // while this loop runs. The loop walks its own list, so the old buttons stay alive until it
    // ends.
    recordingQuotaView_->setRecordingQuotaType(button->isDropdown() ? 3 : 1);
    const ui::Rect frame = button->frame();
    // For an ordinary tab this comes to the series tab's width: with tabs of 132 it is 132 + (200
    // - 132) = 200. A tab at 332 reached from the left then asks for the stretch from 532 to 664.
    const double step = frame.size.width + (barButtonDropdownWidth() - static_cast<double>(buttonWidth_));
    const double x = lastSelectedCategoryIdx_ > selectedCategoryIndex_ ? frame.origin.x - step : frame.origin.x + step;
    categoriesScrollView_->scrollRectToVisible({x, 0, frame.size.width, frame.size.height}, true);
  }
  // Updated last, since the loop compares it with the new index to find the direction.
  lastSelectedCategoryIdx_ = selectedCategoryIndex_;
}

// A tap on the series tab opens or closes the drop-down and also brings up the series page; a tap
// on another tab closes the drop-down.
void KLMyContentViewController::didSelectCategoryButton(KLCategoryMenuButton& button) {
  selectedCategoryIndex_ = button.index();
  updateSelectedButton();
  if (button.isDropdown()) {
    toggleCategoriesSelectionView(button);
  } else {
    closeDropdown();
  }
  auto pages = categoriesCollectionViewController_->collectionView();
  pages->scrollToItemAtIndexPath(ui::IndexPath::indexPathForItem(button.index(), 0),
                                 ui::CollectionViewScrollPositionLeft, true);
}

void KLMyContentViewController::toggleCategoriesSelectionView(KLCategoryMenuButton& button) {
  // Weak because the tabs may be rebuilt before the animation calls back, and the old button is
  // then gone.
  std::weak_ptr<KLCategoryMenuButton> weakButton =
      std::static_pointer_cast<KLCategoryMenuButton>(button.shared_from_this());
  if (categorySelectionDropdown_->isDropdownHidden()) {
    categorySelectionDropdown_->showAnimated([weakButton] {
      if (auto b = weakButton.lock()) b->setDropdownIndicatorOpen(true);
    });
  } else {
    categorySelectionDropdown_->hideAnimated([weakButton] {
      if (auto b = weakButton.lock()) b->setDropdownIndicatorOpen(false);
    });
  }
}

// Does nothing before viewDidLoad has made the drop-down or while it is hidden, so callers need
// not check. The arrow is turned here at once, which is why the animation gets no callback.
void KLMyContentViewController::closeDropdown() {
  if (!categorySelectionDropdown_ || categorySelectionDropdown_->isDropdownHidden()) return;
  for (const auto& button : menuButtons()) {
    if (button->isDropdown()) button->setDropdownIndicatorOpen(false);
  }
  categorySelectionDropdown_->hideAnimated(nullptr);
}

// Ends the loader that loadServerDataOnInit put up.
void KLMyContentViewController::myContentCollectionViewControllerDidLoadRecordingsData() { Util::hideLoader(); }

void KLMyContentViewController::myContentCollectionViewControllerDidScrollToPage(long page) {
  const long count = static_cast<long>(categories_.size());
  // Turns a page number into a place on the bar. Right to left the tabs are reversed, so with six
  // categories page 0 belongs to tab 5.
  selectedCategoryIndex_ = Pavkit::isRTL() ? count - 1 - page : page;
  updateSelectedButton();
}

void KLMyContentViewController::didSelectCategoryFromDropdown(const KLDropdownEntry& entry) {
  const auto* series = std::get_if<std::shared_ptr<KLSeriesRecordings>>(&entry);
  if (!series || !*series) return;
  auto chosen = *series;
  // Stored before the worker starts, so a reload begun in the meantime already looks for the new
  // choice. A series without a uid counts as all series.
  selectedSeriesId_ = chosen->seriesUid().value_or(kAllSeries);
  std::weak_ptr<KLMyContentViewController> weak = self();
  // The episodes and the title may ask the middleware: not on the main thread.
  dispatch::global()->async([weak, chosen] {
    auto episodes = chosen->episodes();
    const std::string title = chosen->seriesTitle().value_or("");
    dispatch::main()->async([weak, episodes, title] {
      auto screen = weak.lock();
      if (!screen) return;
      screen->categoriesCollectionViewController_->setSerieData(episodes);
      screen->setDropdownButtonTitle(title);
      // The title call above has already turned the tab's arrow, so no callback is passed.
      screen->categorySelectionDropdown_->hideAnimated(nullptr);
    });
  });
}

// Also sets the arrow to closed, because a new title comes from a finished choice or a reload.
void KLMyContentViewController::setDropdownButtonTitle(const std::string& title) {
  for (const auto& button : menuButtons()) {
    if (!button->isDropdown()) continue;
    button->setTitle(title);
    button->setDropdownIndicatorOpen(false);
  }
}

void KLMyContentViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // Ignores scrolling in views other than the tab bar.
  if (&scrollView != categoriesScrollView_.get()) return;
  const double offset = scrollView.contentOffset().x;
  ui::Rect frame = recordingQuotaView_->frame();
  if (Pavkit::isRTL() && offset <= 0) {
    // Right to left, pulling the bar past its start pushes the quota along: an offset of -20 moves
    // it 20 points to the right of its resting place.
    frame.origin.x = recordingQuotaViewDefaultOffset_ + std::abs(offset);
    recordingQuotaView_->setFrame(frame);
    return;
  }
  // The furthest normal offset on a phone: tabs of 600 in a bar of 400 give 200. On a tablet the
  // tabs are sized to fit the bar, so the quota follows from 0.
  const double threshold =
      Pavkit::isPad()
          ? 0
          : static_cast<double>(static_cast<long>(scrollView.contentSize().width - scrollView.bounds().size.width));
  if (offset >= threshold) {
    // Beyond the threshold the quota moves with the tabs: an offset of 230 against 200 puts it 30
    // points left of its resting place. Short of the threshold it is not touched.
    frame.origin.x = recordingQuotaViewDefaultOffset_ - (offset - threshold);
    recordingQuotaView_->setFrame(frame);
  }
}

// ---- Taps and options ----

void KLMyContentViewController::didPressCell(const Dictionary& userInfo, const Any& object) {
  // A product sent with the event can be shown as it is, so it is tested before the ids. Of those,
  // a movie id needs a look-up in the store first, while recording and reminder ids go straight to
  // the options view.
  if (auto product = object.getObject<KLProductProtocol>()) return showProductOptionsView(object);
  if (const Any* movieId = userInfo.find("movieId")) {
    // movieId points into userInfo, which may be gone when the worker runs, so the id is copied.
    const std::string id = movieId->stringValue();
    std::weak_ptr<KLMyContentViewController> weak = self();
    // The store blocks: asked on a worker, shown on the main queue.
    dispatch::global()->async([weak, id] {
      ErrorPtr error;
      auto products = KOLSdk::sharedInstance().store()->productsForContentMediaIds({id}, 2, &error);
      dispatch::main()->async([weak, id, products, error] {
        auto screen = weak.lock();
        if (!screen) return;
        // Several products may match one id; the first is shown.
        if (products && !products->empty()) return screen->showProductOptionsView(Any::object(products->front()));
        if (error) {
          KLLog(0, "Failed to show product from bookmark (%@). Error: %@", id, error->localizedDescription());
        } else {
          KLLog(0, "Could not show product from bookmark (%@). No products found and no error given. I give up!", id);
        }
      });
    });
    return;
  }
  if (const Any* recordingId = userInfo.find("recordingId"))
    return showRecordingOptionsViewForRecordingId(*recordingId);
  if (const Any* reminderId = userInfo.find("reminderId")) {
    cacheCurrentItems();
    // A reminder is passed by its programme id in the content place with the recording place
    // empty; recordings do the reverse.
    showOptionsViewForContentId(*reminderId, Any(), 4, self());
  }
}

void KLMyContentViewController::cacheCurrentItems() {
  const Array items = categoriesCollectionViewController_->getItemsForCurrentCategory();
  // An empty page leaves the items cached earlier in place.
  if (!items.empty()) KLUserStorage::cacheCurrentCategoryItems(Any(items));
}

// Serves both a tap and a long press on a recording.
void KLMyContentViewController::showRecordingOptionsViewForRecordingId(const Any& recordingId) {
  cacheCurrentItems();
  showOptionsViewForContentId(Any(), recordingId, 3, self());
}

void KLMyContentViewController::showMovieOptionsViewForMovieId(const Any& movieId) {
  cacheCurrentItems();
  showOptionsViewForContentId(movieId, Any(), 2, self());
}

void KLMyContentViewController::showProductOptionsView(const Any& product) {
  cacheCurrentItems();
  showOptionsViewForProduct(product, 8, self(), categoriesCollectionViewController_->getItemsForCurrentCategory());
}

void KLMyContentViewController::showContentOptionsViewForContent(const Any& content) {
  cacheCurrentItems();
  showOptionsViewForContent(content, 2, self(), Array{}, false);
}

bool KLMyContentViewController::respondsToAction(Action action) const {
  // The cases match the three contentOptionAction methods below; for other actions the base class
  // answers.
  switch (action) {
    case Action::watchWithRecordingUid:
    case Action::watchLiveWithChannelId:
    case Action::switchToChannelWithChannelId:
      return true;
    default:
      return KLContentWidgetLayoutViewController::respondsToAction(action);
  }
}

void KLMyContentViewController::contentOptionActionWatchWithRecordingUid(const Any& recordingUid) {
  showMoviePlayerWithContentUid(recordingUid, 4);
}

void KLMyContentViewController::contentOptionActionWatchLiveWithChannelId(const Any& channelId, const Any& categoryId) {
  // The channel is set first because showLivePlayer takes no channel of its own.
  KLChannelManager::sharedInstance().setCurrentChannel(channelId, categoryId);
  showLivePlayer();
}

void KLMyContentViewController::contentOptionActionSwitchToChannelWithChannelId(const Any& channelId,
                                                                                const Any& categoryId) {
  contentOptionActionWatchLiveWithChannelId(channelId, categoryId);
}

}  // namespace lumidor
