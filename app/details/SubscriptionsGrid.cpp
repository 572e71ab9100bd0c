/*
 * Fills a page with a grid of subscription tiles and answers the grid's questions about count,
 * content, size and taps. The category index travels as the grid's tag: the page's configure sets
 * it, and the count, content and tap callbacks read it back, so one data source can serve several
 * grids without keeping a current page. Lists are asked of subscriptionsModule on each call and
 * not stored here. A tap ends at the delegate with the subscription and its category.
 */
#include "details/SubscriptionsGrid.h"


#include "platform/base/SystemLog.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "details/SubscriptionCollectionViewCell.h"

namespace lumidor {

namespace ui = platform::ui;

SubscriptionsCollectionViewCell::SubscriptionsCollectionViewCell() {
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::vertical);
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  auto grid = std::make_shared<ui::CollectionView>(ui::Rect(), layout);
  grid->setBackgroundColor(ui::Color::clearColor());
  grid->setAccessibilityLabel("subscription tiles");
  grid->registerClassForCellWithReuseIdentifier<SubscriptionCollectionViewCell>(
      SubscriptionCollectionViewCell::kReuseIdentifier);
  contentView()->addSubview(grid);
  // The member is a weak pointer and the view tree holds the grid, so layoutSubviews and configure
  // check that it is still there.
  collectionView_ = grid;
}

void SubscriptionsCollectionViewCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  if (auto grid = collectionView()) grid->setFrame(contentView()->bounds());
}

void SubscriptionsCollectionViewCell::configure(const std::shared_ptr<SubscriptionsCollectionViewDataSource>& dataSource,
                                                long categoryIndex) {
  auto grid = collectionView();
  if (!grid) return;
  // The tag goes in before the data source, which reads it to choose the category; the other way
  // round the grid could be fed from the category of its previous use.
  grid->setTag(categoryIndex);
  grid->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(dataSource));
  grid->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(
      std::static_pointer_cast<ui::CollectionViewDelegateFlowLayout>(dataSource)));
  // A shared pointer, so the page itself keeps the data source alive; the grid is handed its
  // delegate as a weak one.
  actionDelegate_ = dataSource;
}

// A missing module and a category without a list both count as an empty grid.
long SubscriptionsCollectionViewDataSource::numberOfItemsInSection(ui::CollectionView& collectionView, long) {
  if (!subscriptionsModule) return 0;
  auto list = subscriptionsModule->subscriptionsFor(collectionView.tag());
  return list ? static_cast<long>(list->size()) : 0;
}

SubscriptionPtr SubscriptionsCollectionViewDataSource::subscription(long categoryIndex, long index) const {
  auto list = subscriptionsModule ? subscriptionsModule->subscriptionsFor(categoryIndex) : std::nullopt;
  // With a list of 3, indexes 0 to 2 pass, while -1 and 3 give null. The negative test must come
  // before the cast to size_t below, which would turn -1 into a huge index.
  if (!list || index < 0 || index >= static_cast<long>(list->size())) {
    platform::base::SystemLog::write("No Subscription available at given index: " + std::to_string(index));
    return nullptr;
  }
  return (*list)[static_cast<std::size_t>(index)];
}

std::shared_ptr<ui::CollectionViewCell> SubscriptionsCollectionViewDataSource::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(SubscriptionCollectionViewCell::kReuseIdentifier,
                                                                    indexPath);
  if (auto tile = std::dynamic_pointer_cast<SubscriptionCollectionViewCell>(cell)) {
    // A null here means the list no longer has this index; the reused tile is then emptied so that
    // it does not show its former subscription.
    if (auto s = subscription(collectionView.tag(), indexPath.item())) {
      tile->configure(s);
    } else {
      tile->configureEmpty();
    }
  }
  return cell;
}

std::optional<ui::Size> SubscriptionsCollectionViewDataSource::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                      ui::CollectionViewLayout&,
                                                                                      const ui::IndexPath&) {
  // Four tiles to a row: a grid 400 wide gets tiles of 100. They fit exactly because the layout
  // was made with no spacing between items.
  return ui::Size(collectionView.frame().size.width / 4, 200);
}

void SubscriptionsCollectionViewDataSource::didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                                                     const ui::IndexPath& indexPath) {
  // The subscription is taken from the tile and not from the list by index, so a tap opens what
  // the tile shows even if the list has changed since.
  auto tile = std::dynamic_pointer_cast<SubscriptionCollectionViewCell>(collectionView.cellForItemAtIndexPath(indexPath));
  const long tag = collectionView.tag();
  if (!subscriptionsModule) {
    platform::base::SystemLog::write("Could not find category with idx: " + std::to_string(tag));
    return;
  }
  // An empty tile has nothing to open.
  if (!tile || !tile->subscription()) return;
  const auto categories = subscriptionsModule->categories();
  if (tag < 0 || tag >= static_cast<long>(categories.size())) {
    platform::base::SystemLog::write("Could not find category with idx: " + std::to_string(tag));
    return;
  }
  auto category = categories[static_cast<std::size_t>(tag)];
  // Written through the pointer into the category itself, so the delegate receives it with the
  // module's current list.
  category->items = subscriptionsModule->subscriptionsFor(tag);
  if (auto d = delegate.lock()) d->didSelectSubscription(tile->subscription(), category);
}

}  // namespace lumidor
