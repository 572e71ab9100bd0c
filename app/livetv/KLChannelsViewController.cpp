/*
 * Runs the live TV screen from the category fetch to playback. Loading the view builds an empty
 * title bar and starts the fetch; its answer fills the bar and then creates the paged collection
 * below it. Taps on titles move the pages, and swipes of the pages move the title selection.
 * Channel taps and option actions set the current channel first and then open the player. A timer
 * that runs between appearing and disappearing posts the progress tick.
 */
#include "livetv/KLChannelsViewController.h"

#include <algorithm>
#include <cmath>

#include "channeldata/KLChannelManager.h"
#include "model/KLChannelProtocol.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "livetv/ChannelsCollectionViewController.h"
#include "livetv/ChannelsModule.h"
#include "shell/controls/KLCategoryTitleBar.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/NSArray+Pavkit.h"
#include "pavkit/Pavkit.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Storyboard.h"
#include "shell/controls/KLCategoryMenuScrollView.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;
using platform::base::Any;
namespace SystemLog = platform::base::SystemLog;

namespace {

constexpr double kChannelsProgressInterval = 60;

// A missing category becomes an empty Any, so callers can pass the pointer on without checking it.
Any channelsScreenCategoryIdOf(const std::shared_ptr<ChannelCategory>& category) {
  return category ? Any(category->id) : Any();
}

}  // namespace

KLChannelsViewController::KLChannelsViewController() : KLChannelsViewController(std::nullopt) {}

// The nib name argument is not used; only the device decides the bar height, 50 on a tablet and 30
// elsewhere.
KLChannelsViewController::KLChannelsViewController(std::optional<std::string>)
    : topBarHeight_(Pavkit::isPad() ? 50 : 30) {}

KLChannelsViewController::~KLChannelsViewController() {
  // Covers a controller destroyed without viewWillDisappear having run. The timer is held weakly,
  // so it may already be gone.
  if (auto timer = progressTimer_.lock()) timer->invalidate();
}

void KLChannelsViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLChannelsViewController>({kNibName});
  ChannelsCollectionViewController::registerStoryboard();
}

void KLChannelsViewController::viewDidLoad() {
  KLContentWidgetLayoutViewController::viewDidLoad();
  auto root = view();
  categoriesTitleScrollView_ =
      std::make_shared<ui::ScrollView>(ui::Rect{0, 1, root->bounds().size.width, static_cast<double>(topBarHeight_)});
  categoriesTitleScrollView_->setBounces(true);
  categoriesTitleScrollView_->setAlwaysBounceHorizontal(true);
  categoriesTitleScrollView_->setShowsHorizontalScrollIndicator(false);
  categoriesTitleScrollView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  categoriesTitleScrollView_->setBackgroundColor(KLThemeManager::sharedInstance().colorDeselected());
  categoriesTitleScrollView_->setAccessibilityIdentifier("channel categories bar");
  root->addSubview(categoriesTitleScrollView_);

  // A presenter for this one request: the pending fetch keeps it.
  auto module = ChannelsModule::make();
  // The loader goes up before the fetch starts. Both branches of the callback take it down, also
  // when the screen has gone in the meantime, since otherwise nothing here would hide it.
  Util::showLoaderBlocking(true, false);
  // Weak, so a slow fetch does not keep a closed screen alive.
  std::weak_ptr<KLChannelsViewController> weak = std::static_pointer_cast<KLChannelsViewController>(self());
  module->fetchCategories([weak](std::optional<ChannelCategories> categories) {
    if (auto self = weak.lock()) {
      self->p_categoriesArrived(categories);
    } else {
      Util::hideLoader();
    }
  });
}

// No value means the fetch failed: the bar stays empty and no collection is made. Otherwise the
// titles and the pages are built from the same reordered list.
void KLChannelsViewController::p_categoriesArrived(const std::optional<ChannelCategories>& categories) {
  Util::hideLoader();
  if (!categories) {
    SystemLog::write("Failed to get channelCategories");
    return;
  }
  ChannelCategories list = *categories;
  // Moves the first category of type all to the front and keeps the order of the rest: News, All,
  // Sports becomes All, News, Sports. Null entries are passed over by the search but stay in the
  // list.
  auto all = std::find_if(list.begin(), list.end(),
                          [](const auto& category) { return category && category->type == CategoryType::all; });
  if (all != list.end()) {
    // The pointer is copied out before the erase, because erasing invalidates the iterator.
    auto first = *all;
    list.erase(all);
    list.insert(list.begin(), first);
    categories_ = list;
  }
  p_showCategoriesNavigation(*categoriesTitleScrollView_, list);
  setupCollectionViewWithCategories(list);
}

void KLChannelsViewController::setupCollectionViewWithCategories(const ChannelCategories& categories) {
  auto storyboard = ui::Storyboard::storyboardWithName(ChannelsCollectionViewController::kStoryboardName);
  // A missing storyboard, or a scene of another type, both end as a null controller. The method
  // then stops with the titles already on show, so later code has to allow for a missing
  // collection.
  channelsCollectionViewController_ = std::dynamic_pointer_cast<ChannelsCollectionViewController>(
      storyboard ? storyboard->instantiateViewControllerWithIdentifier(ChannelsCollectionViewController::kSceneIdentifier)
                 : nullptr);
  if (!channelsCollectionViewController_) {
    SystemLog::write("Screen ChannelsCollectionViewController is not there yet");
    return;
  }
  auto root = view();
  const ui::Size size = root->bounds().size;
  auto collection = channelsCollectionViewController_->collectionView();
  collection->setFrame({0, static_cast<double>(topBarHeight_), size.width, size.height - topBarHeight_ - 1});
  collection->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  channelsCollectionViewController_->setNotificationDelegate(
      std::static_pointer_cast<ChannelsCollectionViewControllerProtocol>(
          std::static_pointer_cast<KLChannelsViewController>(self())));
  // In right-to-left the collection gets the categories in reverse order; the title bar was given
  // them unreversed.
  channelsCollectionViewController_->setCategories(Pavkit::isRTL() ? pavkit::array::reversedArray(categories) : categories);
  // Made transparent before it joins the view tree, so the fade starts from nothing instead of
  // flashing the full collection first.
  collection->setAlpha(0);
  root->addSubview(collection);
  ui::View::animateWithDuration(0.2, [collection] { collection->setAlpha(1); });
}

void KLChannelsViewController::p_showCategoriesNavigation(ui::ScrollView& scrollView,
                                                          const ChannelCategories& categories) {
  std::vector<std::string> titles;
  // A null or unnamed category still adds an empty title. Skipping it would shift the later titles
  // against their positions in the category list.
  for (const auto& category : categories) titles.push_back(category ? category->name.value_or("") : "");
  // The bar belongs to this controller and keeps the tap handler, so a strong capture here would
  // form an ownership cycle.
  std::weak_ptr<KLChannelsViewController> weak = std::static_pointer_cast<KLChannelsViewController>(self());
  KLCategoryTitleBar::fill(scrollView, titles, view()->frame().size.width, weak, [weak](KLCategoryMenuButton& tapped) {
    if (auto s = weak.lock()) s->p_didSelectCategoryButton(tapped);
  });
}

void KLChannelsViewController::p_updateSelectedButtonAnimated(bool animated, long index) {
  KLCategoryTitleBar::selectIndex(*categoriesTitleScrollView_, index, view()->frame().size.width, animated);
}

void KLChannelsViewController::p_resetCategoriesViewSelection() {
  for (const auto& button : KLCategoryTitleBar::buttons(*categoriesTitleScrollView_)) button->setSelected(false);
}

void KLChannelsViewController::p_didSelectCategoryButton(KLCategoryMenuButton& button) {
  // The pager is null when the collection could not be created, and is handed on as a null
  // pointer.
  auto pager = channelsCollectionViewController_ ? channelsCollectionViewController_->collectionView() : nullptr;
  KLCategoryTitleBar::showPage(*categoriesTitleScrollView_, pager.get(), button.index(), view()->frame().size.width);
}

// The page has already moved when this is called, so only the title bar is brought in line; the
// collection is not scrolled from here.
void KLChannelsViewController::didSwipeToPageIndex(long pageIndex) {
  p_resetCategoriesViewSelection();
  p_updateSelectedButtonAnimated(true, pageIndex);
}

void KLChannelsViewController::updateProgramsProgress() {
  KLEventManager::postEvent(KLEventCurrentProgramUpdateProgressTick);
}

// Ticks once at once, so that progress is current on return to the screen, and then leaves it to
// the repeating timer.
void KLChannelsViewController::viewDidAppear(bool animated) {
  KLContentWidgetLayoutViewController::viewDidAppear(animated);
  updateProgramsProgress();
  // A second appearance without a disappearance in between would otherwise leave two timers
  // ticking.
  if (auto timer = progressTimer_.lock()) timer->invalidate();
  std::weak_ptr<KLChannelsViewController> weak = std::static_pointer_cast<KLChannelsViewController>(self());
  progressTimer_ = platform::dispatch::Timer::scheduled(kChannelsProgressInterval, true, [weak](platform::dispatch::Timer&) {
    if (auto self = weak.lock()) self->updateProgramsProgress();
  });
  SystemLog::write("KLChannelsViewController::viewDidAppear - last line");
}

void KLChannelsViewController::viewWillDisappear(bool animated) {
  KLContentWidgetLayoutViewController::viewWillDisappear(animated);
  // Invalidating is what stops the ticks; resetting the weak pointer alone would not. The next
  // viewDidAppear schedules a new timer.
  if (auto timer = progressTimer_.lock()) timer->invalidate();
  progressTimer_.reset();
  SystemLog::write("KLChannelsViewController::viewWillDisappear");
}

void KLChannelsViewController::didSelectChannel(const std::shared_ptr<KLChannelProtocol>& channel,
                                                const std::shared_ptr<KLProgram>&,
                                                const std::shared_ptr<ChannelCategory>& inCategory) {
  // The channel and its category are made current before the player is opened. A null channel
  // passes an empty id.
  KLChannelManager::sharedInstance().setCurrentChannel(channel ? channel->channelId() : Any(),
                                                       channelsScreenCategoryIdOf(inCategory));
  showLivePlayerWithProgramId(Any());
}

void KLChannelsViewController::didLongPressChannel(const std::shared_ptr<KLChannelProtocol>& channel,
                                                   const std::shared_ptr<KLProgram>& program,
                                                   const std::shared_ptr<ChannelCategory>& inCategory) {
  // The pressed channel becomes current even with nothing on air, so that
  // "watch live" from the options plays it.
  const Any channelId = program ? program->channelId() : (channel ? channel->channelId() : Any());
  KLChannelManager::sharedInstance().setCurrentChannel(channelId, channelsScreenCategoryIdOf(inCategory));
  if (!program) {
    KLLog(1, "Could not show program details as no program present (no epg)");
    return;
  }
  showOptionsViewForContentId(program->id(), Any(), 1,
                              std::static_pointer_cast<KLContentOptionsViewControllerDelegate>(
                                  std::static_pointer_cast<KLChannelsViewController>(self())));
}

// Answers yes for the actions this class overrides below and leaves the rest to the base class. An
// override added here needs its case in this switch as well, or callers that ask first will not
// call it.
bool KLChannelsViewController::respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const {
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

// Both ids are ignored, because didLongPressChannel made the channel current before it opened the
// options.
void KLChannelsViewController::contentOptionActionWatchLiveWithChannelId(const Any&, const Any&) { showLivePlayer(); }

void KLChannelsViewController::contentOptionActionSwitchToChannelWithChannelId(const Any&, const Any&) {
  showLivePlayer();
}

// Unlike the two actions above, this one passes the programme id on to the player.
void KLChannelsViewController::contentOptionActionPlayFromStartWithProgramId(const Any& programId, const Any&) {
  showLivePlayerWithProgramId(programId);
}

bool KLChannelsViewController::respondsTo(KLParentalControlViewControllerDelegate::Operation operation) const {
  return operation == KLParentalControlViewControllerDelegate::Operation::parentalControlDidUnlock;
}

// Passes the unlock on to the outer action delegate, provided it still exists and says it handles
// that action.
void KLChannelsViewController::parentalControlDidUnlock() {
  auto delegate = actionDelegate();
  if (delegate && delegate->respondsToAction(KLContentOptionsViewControllerDelegate::Action::parentalUnLocked)) {
    delegate->contentOptionActionParentalUnLocked();
  }
}

}  // namespace lumidor
