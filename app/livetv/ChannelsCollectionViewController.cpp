/*
 * Runs the horizontally paged channel list: each category in channelModule_ is a section holding
 * one page, and the table on that page asks this same controller for its rows. The category index
 * ties the two levels together, as the section number in the pager and as the tag of the table.
 * Showing a page looks up its data, and a miss starts a fetch that ends in p_pageLoaded, which
 * reloads the page or shows the failure view. Taps, long presses and finished swipes are passed to
 * the notification delegate.
 */
#include "livetv/ChannelsCollectionViewController.h"

#include <cmath>

#include "core/KLEventManager.h"
#include "core/Util.h"
#include "livetv/ChannelProgramsTableViewCell.h"
#include "livetv/ChannelsCollectionViewControllerProtocol.h"
#include "pavkit/Pavkit.h"
#include "core/Console.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "shell/controls/KLLoadFailureView.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using pavkit::Pavkit;
using platform::foundation::NotificationCenter;

namespace {

std::shared_ptr<ui::CollectionViewFlowLayout> channelsPagingLayout() {
  // The scene's layout: pages side by side, no spacing.
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::horizontal);
  // Without gaps each page starts at an exact multiple of the page width, which the division in
  // scrollViewDidEndDecelerating counts on.
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  return layout;
}

}  // namespace

ChannelsCollectionViewController::ChannelsCollectionViewController()
    : CollectionViewController(channelsPagingLayout()), channelModule_(ChannelsModule::make()) {}

ChannelsCollectionViewController::~ChannelsCollectionViewController() {
  // Both registrations in viewDidLoad use the raw this pointer as their key, so they have to go
  // before the object does.
  NotificationCenter::defaultCenter().removeObserver(this);
  KLEventManager::removeListener(this);
  // It stands in the screen's view, not in these pages: pages made anew
  // (the categories read again) must not lie under an old failure.
  if (loadFailureView_) loadFailureView_->removeFromSuperview();
}

void ChannelsCollectionViewController::registerStoryboard() {
  ui::StoryboardDefinition board;
  board.scenes[kSceneIdentifier] = [] { return std::make_shared<ChannelsCollectionViewController>(); };
  ui::Storyboard::registerStoryboard(kStoryboardName, std::move(board));
}

std::shared_ptr<ChannelsCollectionViewController> ChannelsCollectionViewController::self() {
  return std::static_pointer_cast<ChannelsCollectionViewController>(shared_from_this());
}

void ChannelsCollectionViewController::setCategories(const ChannelCategories&) {
  // Attaching the delegate needs self(), and shared_from_this does not work until a shared_ptr
  // owns the object, so the constructor cannot do it.
  channelModule_->setDelegate(std::static_pointer_cast<ChannelsModuleDelegate>(self()));
}

// Runs the block at once when already on the main thread and queues it otherwise. A queued block
// is skipped if the controller has been destroyed by then.
void ChannelsCollectionViewController::p_onMain(std::function<void(ChannelsCollectionViewController&)> block) {
  std::weak_ptr<ChannelsCollectionViewController> weak = self();
  auto run = [weak, block] {
    if (auto self = weak.lock()) block(*self);
  };
  // Parental lock changes and user-info changes are posted wherever their
  // posters run; views are touched on the main queue only.
  if (dispatch::isMainThread()) {
    run();
  } else {
    dispatch::main()->async(run);
  }
}

void ChannelsCollectionViewController::viewDidLoad() {
  CollectionViewController::viewDidLoad();
  auto& center = NotificationCenter::defaultCenter();
  std::weak_ptr<ChannelsCollectionViewController> weak = self();
  // Turns a member function into a notification handler. It holds the controller weakly, so a
  // registered handler does not keep it alive, and it goes through p_onMain because the posting
  // thread is not known.
  auto onMain = [weak](void (ChannelsCollectionViewController::*operation)()) {
    return [weak, operation](const platform::foundation::Notification&) {
      if (auto self = weak.lock()) self->p_onMain([operation](ChannelsCollectionViewController& c) { (c.*operation)(); });
    };
  };
  center.addObserver(this, *KLEventManager::stringForEventType(KLEventCurrentProgramUpdateProgressTick), nullptr,
                     onMain(&ChannelsCollectionViewController::updateProgress));
  for (long event : {KLEventParentalControlUnLocked, KLEventParentalControlLocked, KLEventResourceChangedUserInfo}) {
    center.addObserver(this, *KLEventManager::stringForEventType(event), nullptr,
                       onMain(&ChannelsCollectionViewController::reloadCurrentCell));
  }
  // The loop above already reloads the visible table for this event. This listener reloads the
  // whole pager, which sends the pages through cellForItemAtIndexPath and its data lookup again.
  KLEventManager::listenForEvent(KLEventResourceChangedUserInfo, this,
                                 onMain(&ChannelsCollectionViewController::reloadData));

  auto collection = collectionView();
  // The controller also acts as delegate of the page tables, and both roles convert to
  // ScrollViewDelegate; the cast names the collection's role.
  collection->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(
      std::static_pointer_cast<ui::CollectionViewDelegateFlowLayout>(self())));
  collection->setPagingEnabled(true);
  collection->setBackgroundColor(ui::Color::clearColor());
  collection->setShowsHorizontalScrollIndicator(false);
  collection->setAccessibilityIdentifier("channels collection view");
  collection->setAccessibilityLabel("channel pages");
  collection->registerClassForCellWithReuseIdentifier<ChannelsCollectionViewCell>(
      ChannelsCollectionViewCell::kReuseIdentifier);
  if (Util::isPhoneX()) {
    collection->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::never);
  }
  // One handler serves every page fetch, with the index telling which category was loaded. It is
  // set before the first reload because cellForItemAtIndexPath passes it on.
  categoriesCompletionHandler_ = [weak](bool success, std::optional<long> index, platform::base::ErrorPtr error) {
    if (auto self = weak.lock()) self->p_pageLoaded(success, index, error);
  };
  // Flipping the view puts section 1 to the left of section 0 while content offsets still grow
  // with the section, so the page arithmetic needs no right-to-left case.
  if (Pavkit::isRTL()) collection->setTransform(ui::AffineTransform::makeScale(-1, 1));
  Util::showLoaderBlocking(true, false);
  channelModule_->fetchCategories([weak](std::optional<ChannelCategories>) {
    // The loader is hidden before the controller is checked, so a screen closed during the fetch
    // does not leave it up.
    Util::hideLoader();
    if (auto self = weak.lock()) self->collectionView()->reloadData();
  });
}

void ChannelsCollectionViewController::reloadData() { collectionView()->reloadData(); }

void ChannelsCollectionViewController::reloadCollectionView() { collectionView()->reloadData(); }

// Gives null for an index outside the current list, which a table's tag can be if the categories
// have changed since the page was configured.
std::shared_ptr<ChannelCategory> ChannelsCollectionViewController::p_categoryAt(long index) const {
  const auto& categories = channelModule_->categories();
  if (index < 0 || index >= static_cast<long>(categories.size())) return nullptr;
  return categories[static_cast<std::size_t>(index)];
}

long ChannelsCollectionViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
  return static_cast<long>(channelModule_->categories().size());
}

long ChannelsCollectionViewController::numberOfItemsInSection(ui::CollectionView&, long) { return 1; }

std::shared_ptr<ui::CollectionViewCell> ChannelsCollectionViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto page = std::dynamic_pointer_cast<ChannelsCollectionViewCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(ChannelsCollectionViewCell::kReuseIdentifier, indexPath));
  const long index = indexPath.section();
  // With data at hand the loader goes away. Otherwise the page is shown empty under the loader,
  // and when the fetch succeeds p_pageLoaded reloads this item, which leads back here with the
  // data present.
  if (channelModule_->dataForCategory(index, true)) {
    Util::hideLoader();
  } else {
    Util::showLoaderBlocking(true, false);
    channelModule_->fetchDataForCategory(index, categoriesCompletionHandler_);
  }
  if (page) {
    page->configure(self(), index);
    // A reused page still holds the rows of its former category, so the reload must follow
    // configure, which has just changed the tag.
    if (auto table = page->tableView()) table->reloadData();
  }
  return page;
}

std::optional<ui::Size> ChannelsCollectionViewController::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                 ui::CollectionViewLayout&,
                                                                                 const ui::IndexPath&) {
  // Items as large as the pager make each paging step land on one category.
  return collectionView.bounds().size;
}

void ChannelsCollectionViewController::p_pageLoaded(bool success, std::optional<long> categoryIndex,
                                                    platform::base::ErrorPtr error) {
  if (!success) {
    consolePrint("Failed to fetch categories data. Error: " + (error ? error->localizedDescription() : "Unknown"));
    Util::hideLoader();
    // Said as a failure, not under a spinner, with a way on: Retry asks for
    // the page shown again.
    auto collection = collectionView();
    auto parent = collection->superview();
    // Without a superview there is nowhere to put the failure view; the loader has been hidden
    // already.
    if (!parent) return;
    if (!loadFailureView_) {
      loadFailureView_ = KLLoadFailureView::make(collection->frame());
      loadFailureView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    }
    if (loadFailureView_->superview() != parent) parent->addSubview(loadFailureView_);
    // The view is kept between failures, and the pager may have changed size since it was made.
    loadFailureView_->setFrame(collection->frame());
    std::weak_ptr<ChannelsCollectionViewController> weak = self();
    loadFailureView_->showMessage("Failed to load data", [weak] {
      auto self = weak.lock();
      if (!self) return;
      Util::showLoaderBlocking(true, false);
      // The reload runs cellForItemAtIndexPath for the page shown, which finds no data and starts
      // the fetch again.
      self->collectionView()->reloadData();
    });
    return;
  }
  if (loadFailureView_) loadFailureView_->dismiss();
  if (!categoryIndex) {
    // The category was replaced while it loaded: nothing to show for it, and
    // nothing must keep the screen waiting. The pages are laid out again.
    Util::hideLoader();
    collectionView()->reloadData();
    return;
  }
  // The list may have become shorter during the fetch, and reloading a section that no longer
  // exists is an error for a collection view. With 3 categories, index 2 passes and index 3 does
  // not. In the passing case the loader is left alone here, since cellForItemAtIndexPath hides it
  // once it finds the data.
  if (*categoryIndex < numberOfSectionsInCollectionView(*collectionView())) {
    collectionView()->reloadItemsAtIndexPaths({ui::IndexPath::indexPathForItem(0, *categoryIndex)});
  } else {
    Util::hideLoader();
  }
}

void ChannelsCollectionViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // The page tables report here too; only the pager's steps count.
  if (&scrollView != collectionView().get()) return;
  const double x = scrollView.contentOffset().x;
  // The direction is that of the finger, not of the offset: going from 390 to 350 the content
  // moves right, and from 390 to 430 it moves left.
  if (lastContentOffset_ > x) {
    lastScrollDirection_ = ScrollViewDirection::right;
  } else if (lastContentOffset_ < x) {
    lastScrollDirection_ = ScrollViewDirection::left;
  } else {
    lastScrollDirection_ = ScrollViewDirection::none;
  }
  lastContentOffset_ = x;
}

void ChannelsCollectionViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  if (&scrollView != collectionView().get()) return;
  if (lastScrollDirection_ != ScrollViewDirection::right && lastScrollDirection_ != ScrollViewDirection::left) return;
  const double width = scrollView.frame().size.width;
  // A zero width would make the division below meaningless. With pages 390 wide, an offset of 780
  // gives page 2.
  if (width <= 0) return;
  const long page = static_cast<long>(std::trunc(scrollView.contentOffset().x / width));
  if (auto delegate = notificationDelegate()) delegate->didSwipeToPageIndex(page);
}

long ChannelsCollectionViewController::numberOfRowsInSection(ui::TableView& tableView, long) {
  // The tag selects the category. While its data is still missing the table has no rows, which is
  // how a loading page stays empty.
  auto rows = channelModule_->dataForCategory(tableView.tag(), false);
  return rows ? static_cast<long>(rows->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> ChannelsCollectionViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<ChannelProgramsTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier(ChannelProgramsTableViewCell::kReuseIdentifier, indexPath));
  auto rows = channelModule_->dataForCategory(tableView.tag(), false);
  const long row = indexPath.row();
  // The rows are looked up anew for each cell, so the index is checked against the present list,
  // not the one that was counted.
  if (cell && rows && row >= 0 && row < static_cast<long>(rows->size())) {
    cell->configure((*rows)[static_cast<std::size_t>(row)]);
  }
  return cell;
}

std::shared_ptr<ui::View> ChannelsCollectionViewController::viewForHeaderInSection(ui::TableView&, long) {
  return std::make_shared<ui::View>(ui::Rect());
}

std::shared_ptr<ui::View> ChannelsCollectionViewController::viewForFooterInSection(ui::TableView&, long) {
  return std::make_shared<ui::View>(ui::Rect());
}

void ChannelsCollectionViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                               const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<ChannelProgramsTableViewCell>(tableView.cellForRowAtIndexPath(indexPath));
  if (!cell || !cell->channelsData().channel) return;
  // The entry comes from the cell and not from the module, so the delegate is told about the
  // channel and programme the user saw, even if the module's data has changed since.
  const auto& data = cell->channelsData();
  if (auto delegate = notificationDelegate()) {
    delegate->didSelectChannel(data.channel, data.currentProgram, p_categoryAt(tableView.tag()));
  }
}

void ChannelsCollectionViewController::pageDidLongPress(const ChannelsData& channelsData, long categoryIndex) {
  if (auto delegate = notificationDelegate()) {
    // The category is looked up only now and is null if the index has left the list.
    delegate->didLongPressChannel(channelsData.channel, channelsData.currentProgram, p_categoryAt(categoryIndex));
  }
}

std::shared_ptr<ChannelsCollectionViewCell> ChannelsCollectionViewController::p_visiblePage(
    std::optional<ui::IndexPath>* indexPath) {
  auto collection = collectionView();
  auto visible = collection->indexPathsForVisibleItems();
  if (visible.empty()) return nullptr;
  // Two pages can be visible in the middle of a swipe; the first one listed is used. The path is
  // written before the cast, so a caller should rely on it only when a page is returned.
  if (indexPath) *indexPath = visible.front();
  return std::dynamic_pointer_cast<ChannelsCollectionViewCell>(collection->cellForItemAtIndexPath(visible.front()));
}

void ChannelsCollectionViewController::updateProgress() {
  std::optional<ui::IndexPath> shown;
  auto page = p_visiblePage(&shown);
  if (!page) return;
  page->refreshVisibleProgress();
  const long section = shown->section();
  // The answer may come after the page has gone or been reused, so the page is held weakly and its
  // tag is compared with the section again below.
  std::weak_ptr<ChannelsCollectionViewCell> weakPage = page;
  channelModule_->updateEndedPrograms([weakPage, section](std::optional<ChannelsModule::ChangedPairs> pairs) {
    auto page = weakPage.lock();
    if (!pairs || !page) return;
    std::vector<ui::IndexPath> rows;
    for (const auto& [row, category] : *pairs) {
      // Pairs for other categories are left out. With section 2 shown, the pairs (4, 2) and (1, 3)
      // reload row 4 only.
      if (category == section) rows.push_back(ui::IndexPath::indexPathForRow(row, 0));
    }
    auto table = page->tableView();
    // A page that was given another category in the meantime has a different tag, and these row
    // numbers would point at the wrong channels there.
    if (rows.empty() || !table || table->tag() != section) return;
    table->reloadRowsAtIndexPaths(rows, ui::TableViewRowAnimation::left);
  });
}

void ChannelsCollectionViewController::reloadCurrentCell() {
  auto page = p_visiblePage(nullptr);
  if (!page) return;
  // Only the table's rows are asked for again; the page does not pass through
  // cellForItemAtIndexPath, so neither the loader nor a page fetch is started from here.
  if (auto table = page->tableView()) table->reloadData();
}

}  // namespace lumidor
