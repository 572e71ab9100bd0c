/*
 * Shows My Content as full-width pages swiped sideways, one for each category. setCategoriesList
 * gathers the lists on a global queue and through product callbacks, posts each page to the main
 * queue to be put into contentData_, and a dispatch group reloads the grid once the categories
 * have answered. Cells read contentData_ by item number, so the order of keys is the order of
 * pages. generation_ ties these writes to the latest build. currentPageIndex_ follows the scroll
 * offset, and the delegate hears of a new page only while the user swipes. All this state belongs
 * to the main queue.
 */
#include "films/KLMyContentCategoryCollectionViewController.h"

#include <cmath>
#include <set>

#include "channeldata/KLBookmarkManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "core/Util.h"
#include "platform/ui/ScrollView.h"
#include "films/KLMyContentCategoryCollectionViewCell.h"
#include "middleware/records/KLBookmark.h"
#include "middleware/records/KLBookmarkTypesHelper.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLSeriesRecordings.h"
#include "middleware/records/KLUserReminder.h"
#include "pavkit/Pavkit.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/ProductsApi.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "shell/KLShellText.h"
#include "model/KLProductProtocol.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using pavkit::Pavkit;
using platform::base::Any;
using platform::base::Array;
using platform::base::Dictionary;

namespace {

// Both spacings must stay 0: page i then starts at exactly i times the width, which paging, the
// offset set after a build and the sum in scrollViewDidScroll all rely on.
std::shared_ptr<ui::CollectionViewFlowLayout> pagesLayout() {
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::horizontal);
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  return layout;
}

// Wraps the records for a page's data entry, leaving out null ones, so the result may be shorter
// than the list.
template <class T>
Array arrayOf(const std::vector<std::shared_ptr<T>>& list) {
  Array array;
  for (const auto& each : list) {
    if (each) array.push_back(Any::object(each));
  }
  return array;
}

// Guide recordings ("EPG", type 3) that ended before now (ended) or end
// after it; one ending exactly now is neither.
Array guideRecordings(bool ended) {
  // Read once, so that all recordings are compared with the same moment.
  const double now = platform::base::Clock::currentDate().timeIntervalSince1970();
  Array list;
  for (const auto& recording : KLRecordingManager::getRecordings()) {
    // A recording without an end date cannot be placed on either side and is left out of both
    // lists.
    if (!recording || recording->type() != KLRecordingTypeTimeshift || !recording->endDate()) continue;
    const double end = recording->endDate()->timeIntervalSince1970();
    // With now at 1000, an end of 900 is listed as ended and an end of 1100 is not. A recording
    // still running ends after now, so it is listed under scheduled.
    if (ended ? end < now : end > now) list.push_back(Any::object(recording));
  }
  return list;
}

}  // namespace

KLMyContentCategoryCollectionViewController::KLMyContentCategoryCollectionViewController()
    : CollectionViewController(pagesLayout()) {}

KLMyContentCategoryCollectionViewController::~KLMyContentCategoryCollectionViewController() {
  // The events were registered with this object as the listener, so they must be dropped before it
  // goes.
  KLEventManager::removeListener(this);
}

// The one shape of a filled page; getItemsForCurrentCategory reads the list back under "data". The
// types passed here are 1 for recordings and episodes, 2 for favourite and purchased films, 3 for
// reminders and 4 for recent products.
KLMyContentCategoryCollectionViewController::Page KLMyContentCategoryCollectionViewController::makePage(
    const std::string& category, std::uint64_t type, const Array& data) {
  return Dictionary{{"category", Any(category)}, {"type", Any(static_cast<std::int64_t>(type))}, {"data", Any(data)}};
}

void KLMyContentCategoryCollectionViewController::viewDidLoad() {
  CollectionViewController::viewDidLoad();
  auto pages = collectionView();
  pages->setBackgroundColor(ui::Color::clearColor());
  pages->setPagingEnabled(true);
  pages->setShowsHorizontalScrollIndicator(false);
  pages->setBounces(true);
  pages->setAlwaysBounceHorizontal(true);
  pages->registerClassForCellWithReuseIdentifier<KLMyContentCategoryCollectionViewCell>(
      KLMyContentCategoryCollectionViewCell::kReuseIdentifier);
  pages->setAccessibilityIdentifier("my content pages");
  // Edge to edge on a notched phone too: an inset for the safe area would
  // shift every page off its whole-width offset.
  if (Util::isPhoneX()) pages->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::never);
  // Weak, so that the event listeners do not keep the controller alive. shared_from_this needs the
  // controller to be owned by a shared_ptr by now.
  std::weak_ptr<KLMyContentCategoryCollectionViewController> weak =
      std::static_pointer_cast<KLMyContentCategoryCollectionViewController>(shared_from_this());
  // Posted from workers: the pages reload on the main queue.
  auto reload = [weak](const platform::foundation::Notification&) {
    dispatch::main()->async([weak] {
      if (auto self = weak.lock()) self->collectionView()->reloadData();
    });
  };
  // Locking or unlocking only draws the cells again from contentData_; the categories are not
  // fetched anew.
  KLEventManager::listenForEvent(KLEventParentalControlLocked, this, reload);
  KLEventManager::listenForEvent(KLEventParentalControlUnLocked, this, reload);
}

void KLMyContentCategoryCollectionViewController::setCategoriesList(const std::vector<std::string>& categories,
                                                                    const SeriesList& allSeriesData) {
  // Each call makes the builds before it stale: their late page writes and their final reload see
  // another number and do nothing.
  const std::uint64_t generation = ++generation_;
  const bool rtl = Pavkit::isRTL();
  std::vector<std::string> walk = categories;
  // Keys follow the reversed order: categories A, B, C get C at key 0 and A at key 2.
  if (rtl) std::reverse(walk.begin(), walk.end());
  const std::size_t count = walk.size();
  std::weak_ptr<KLMyContentCategoryCollectionViewController> weak =
      std::static_pointer_cast<KLMyContentCategoryCollectionViewController>(shared_from_this());
  // Pages are written on the main queue only, and only for this build.
  auto store = [weak, generation](long key, Page page) {
    dispatch::main()->async([weak, generation, key, page = std::move(page)] {
      auto self = weak.lock();
      if (self && self->generation_ == generation) self->contentData_[key] = page;
    });
  };
  auto group = std::make_shared<dispatch::Group>();
  // Entered before the work is queued and left at the end of the walk. Without it the group would
  // be empty when notify is called, and the reload would run before any page was gathered.
  group->enter();
  dispatch::global()->async([walk, allSeriesData, store, group, rtl, count] {
    for (std::size_t i = 0; i < walk.size(); ++i) {
      const long key = static_cast<long>(i);
      const std::string& title = walk[i];
      // Clears what an earlier build left under this key. A title that matches no branch, or a
      // branch that stores nothing, keeps this empty page.
      store(key, Page{});
      // Categories are told apart by their shown text, so the caller must pass the very strings
      // shellText gives for these keys.
      if (title == shellText("RAZIV_MY_CONTENT_CATEGORY_SERIES")) {
        Array episodes;
        for (const auto& series : allSeriesData) {
          if (!series) continue;
          for (const auto& episode : series->episodes()) {
            if (episode) episodes.push_back(Any::object(episode));
          }
        }
        // With no episodes the page stays wholly empty, without even a "data" entry, unlike the
        // recorded page, which is stored with an empty list.
        if (!episodes.empty()) store(key, makePage(title, 1, episodes));
      } else if (title == shellText("RAZIV_MY_CONTENT_CATEGORY_RECENT")) {
        std::set<std::string> watched;
        // A failure to read the bookmarks counts as having none: no product then matches and the
        // page gets an empty list.
        for (const auto& bookmark :
             KLBookmarkManager::getBookmarksWithError(nullptr).value_or(KLBookmarkManager::Bookmarks{})) {
          if (bookmark && bookmark->type() == KLBookmarkTypeAuto && bookmark->contentUid())
            watched.insert(*bookmark->contentUid());
        }
        // Entered before the request, while the walk still holds the group, so the count cannot
        // fall to zero between the two. The callback leaves once, on failure as well.
        group->enter();
        KolvaneSdk::sharedInstance().productsAPI()->visibleWithOrderType(
            std::nullopt, 1, 20,
            [store, group, key, title, watched](std::optional<ProductsApi::Products> products,
                                                platform::ErrorPtr error) {
              Array recent;
              if (error) {
                KLLog(3, "Failed to feetch all products of type on-demand. Error: %@", error->localizedDescription());
              } else {
                for (const auto& product : products.value_or(ProductsApi::Products{})) {
                  if (!product) continue;
                  // One watched media id anywhere in the product is enough, and the product is
                  // added once however many match. With "m2" watched, a product holding "m1" and
                  // "m2" is recent.
                  bool seen = false;
                  for (const auto& content : product->contentItems()) {
                    if (!content) continue;
                    // Gathered for the log line only; the match is made on each id by itself.
                    std::string ids;
                    for (const auto& media : content->contentMediaItems()) {
                      const auto id = media ? media->contentMediaId() : std::nullopt;
                      if (!id) continue;
                      ids += (ids.empty() ? "" : ", ") + *id;
                      if (watched.count(*id)) seen = true;
                    }
                    platform::base::SystemLog::write(platform::base::format("Checking contentMediaIds %@", ids));
                  }
                  if (seen) recent.push_back(Any::object(product));
                }
              }
              // Stored before leave: the main queue runs blocks in order, so the page is in place
              // when the group's notify block runs. The same order holds for the other pages.
              store(key, makePage(title, 4, recent));
              group->leave();
            });
      } else if (title == shellText("RAZIV_MY_CONTENT_CATEGORY_RECORDED")) {
        store(key, makePage(title, 1, guideRecordings(true)));
      } else if (title == shellText("RAZIV_MY_CONTENT_CATEGORY_SCHEDULED")) {
        store(key, makePage(title, 1, guideRecordings(false)));
      } else if (title == shellText("RAZIV_MY_CONTENT_CATEGORY_REMINDERS")) {
        store(key, makePage(title, 3, arrayOf(KLEpgManager::getReminders(nullptr))));
      } else if (title == shellText("RAZIV_MY_CONTENT_CATEGORY_MOVIES")) {
        // One enter covers both requests, favourites and then purchases, so every path through the
        // two callbacks must leave exactly once.
        group->enter();
        auto api = KolvaneSdk::sharedInstance().productsAPI();
        api->favouriteWithCallback(
            [api, store, group, key, title](std::optional<ProductsApi::Products> favourites, platform::ErrorPtr error) {
              if (error) {
                platform::base::SystemLog::write(platform::base::format("Failed to fetch favourite products. Error: %@",
                                                                        error->localizedDescription()));
                // Without the favourites the purchases are not asked for, and the page stays
                // empty.
                group->leave();
                return;
              }
              Array films;
              // The purchase groups already listed, used to keep a purchased film from showing
              // beside its favourite.
              std::set<std::string> groups;
              for (const auto& product : favourites.value_or(ProductsApi::Products{})) {
                if (!product) continue;
                films.push_back(Any::object(product));
                if (product->purchaseGroupId()) groups.insert(*product->purchaseGroupId());
              }
              // Asked only now because the favourites' groups must be complete before purchases
              // are compared with them. The callback is mutable as it adds to its own copies of
              // films and groups.
              api->purchasedWithCallback(
                  [store, group, key, title, films, groups](std::optional<ProductsApi::Products> purchased,
                                                            platform::ErrorPtr error) mutable {
                    if (error) {
                      platform::base::SystemLog::write(platform::base::format(
                          "Failed to fetch purchased products. Error: %@", error->localizedDescription()));
                    } else {
                      for (const auto& product : purchased.value_or(ProductsApi::Products{})) {
                        // With favourites in group g1 and purchases in g1, g2 and g2, only the
                        // first g2 product is added.
                        if (!product || groups.count(product->purchaseGroupId().value_or(""))) continue;
                        groups.insert(product->purchaseGroupId().value_or(""));
                        films.push_back(Any::object(product));
                      }
                    }
                    // A failed purchase request still stores the favourites found before it.
                    store(key, makePage(title, 2, films));
                    group->leave();
                  });
            });
      }
    }
    (void)rtl;
    (void)count;
    group->leave();
  });
  // Runs on the main queue after the walk and the product callbacks have all left the group,
  // whether or not the requests succeeded.
  group->notify(dispatch::main(), [weak, generation, count, rtl] {
    auto self = weak.lock();
    if (!self || self->generation_ != generation) return;
    // Changed together with the reload, so the grid never asks for pages of a build that is still
    // being gathered.
    self->pageCount_ = count;
    // The first build opens on the second category: with 5 pages that is index 1, or 3 right to
    // left, where the order is reversed. Later builds keep the page the user is on.
    if (self->currentPageIndex_ == -1) self->currentPageIndex_ = rtl ? static_cast<long>(count) - 2 : 1;
    auto pages = self->collectionView();
    pages->reloadData();
    // Lays out the new pages first, so that the content is wide enough for the offset set next.
    pages->layoutIfNeeded();
    // With a single category the opening index is 1, or -1 right to left; both fall outside the
    // pages and the offset is left alone.
    if (self->currentPageIndex_ >= 0 && static_cast<std::size_t>(self->currentPageIndex_) < count) {
      pages->setContentOffset({pages->bounds().size.width * static_cast<double>(self->currentPageIndex_), 0}, false);
    }
    if (auto delegate = self->delegate()) delegate->myContentCollectionViewControllerDidLoadRecordingsData();
  });
}

void KLMyContentCategoryCollectionViewController::setSerieData(
    const std::vector<std::shared_ptr<KLRecording>>& episodes) {
  // The key that setCategoriesList gives the first category: with 5 pages 0, or 4 right to left.
  // contentData_ is written directly here, so this must be called on the main queue.
  const long key = Pavkit::isRTL() ? static_cast<long>(pageCount_) - 1 : 0;
  contentData_[key] = makePage("SERIES", 1, arrayOf(episodes));
  collectionView()->reloadData();
  if (auto delegate = this->delegate()) delegate->myContentCollectionViewControllerDidLoadRecordingsData();
}

Array KLMyContentCategoryCollectionViewController::getItemsForCurrentCategory() const {
  const long key = Pavkit::isRTL() ? static_cast<long>(pageCount_) - 1 - currentPageIndex_ : currentPageIndex_;
  auto it = contentData_.find(key);
  if (it == contentData_.end()) return {};
  // A page that was only cleared has no "data" entry and gives an empty list, just like a key that
  // is not there.
  const Any* data = it->second.find("data");
  return data && data->getArray() ? *data->getArray() : Array{};
}

long KLMyContentCategoryCollectionViewController::numberOfItemsInSection(ui::CollectionView&, long) {
  // Counted from the last finished build and not from contentData_, which may already hold pages
  // of the next one.
  return static_cast<long>(pageCount_);
}

std::shared_ptr<ui::CollectionViewCell> KLMyContentCategoryCollectionViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLMyContentCategoryCollectionViewCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(KLMyContentCategoryCollectionViewCell::kReuseIdentifier,
                                                            indexPath));
  if (!cell) return nullptr;
  const long item = indexPath.item();
  auto it = contentData_.find(item);
  // A page without an entry still passes nothing on, so that a reused cell does not keep the list
  // of its previous page.
  cell->setData(it == contentData_.end() ? std::nullopt : std::optional<Page>(it->second));
  cell->setAccessibilityLabel(platform::base::format("my content category collection cell %ld", item));
  // Undoes the mirror of the pages, so the list and its texts read as their
  // direction wants. On the content view: the grid places the cell itself
  // with its layout's transform, which would drop a mirror set on the cell.
  if (Pavkit::isRTL()) cell->contentView()->setTransform(ui::AffineTransform::makeScale(-1, 1));
  return cell;
}

std::optional<ui::Size> KLMyContentCategoryCollectionViewController::sizeForItemAtIndexPath(
    ui::CollectionView& collectionView, ui::CollectionViewLayout&, const ui::IndexPath&) {
  // A page fills the whole grid, which keeps one swipe equal to one item.
  return collectionView.bounds().size;
}

void KLMyContentCategoryCollectionViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  const double width = scrollView.bounds().size.width;
  // Before the first layout the width is 0 and would be divided by below.
  if (width <= 0 || pageCount_ == 0) return;
  // The nearest page, changing at the halfway point. With a width of 400 an offset of 590 gives
  // floor(0.975) + 1 = 1, and 600 gives floor(1) + 1 = 2.
  const long page = static_cast<long>(std::floor((scrollView.contentOffset().x - width / 2) / width)) + 1;
  // Bouncing past either end can give an index outside the pages: an offset of -250 with a width
  // of 400 gives -1. The current page is then kept.
  if (page == currentPageIndex_ || page < 0 || static_cast<std::size_t>(page) >= pageCount_) return;
  currentPageIndex_ = page;
  // Scrolling done by code moves the index silently; only a swipe is reported, so a delegate that
  // scrolls the pages itself is not called back for it.
  if (isSwippingPages_) {
    if (auto delegate = this->delegate()) delegate->myContentCollectionViewControllerDidScrollToPage(page);
  }
}

void KLMyContentCategoryCollectionViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
  // Stays set after the finger lifts, so that pages passed while the scroll slows down are still
  // reported.
  isSwippingPages_ = true;
  KLEventManager::postEvent(KLEventMyContentViewDidBeginScrolling);
}

void KLMyContentCategoryCollectionViewController::scrollViewDidEndDecelerating(ui::ScrollView&) {
  isSwippingPages_ = false;
}

void KLMyContentCategoryCollectionViewController::scrollViewDidEndScrollingAnimation(ui::ScrollView&) {
  // An animated scroll started by code ends here, without a deceleration.
  isSwippingPages_ = false;
}

}  // namespace lumidor
