#pragma once
// The inside of a page of the subscriptions screen: the page cell that
// hosts the page's grid of tiles, and the one data source that feeds and
// lays out the tiles of every page (the grid's tag is its category index)
// and forwards a tap on a tile.
#include <memory>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "store/SubscriptionsModule.h"

namespace platform::ui {
class CollectionView;
}

namespace lumidor {

// What the pager and the screen hear of the pages.
class SubscriptionsCollectionViewControllerProtocol {
 public:
  virtual ~SubscriptionsCollectionViewControllerProtocol() = default;
  virtual void didSwipeToPageIndex(long pageIndex) = 0;
  virtual void didSelectSubscription(const SubscriptionPtr& subscription, const SubscriptionCategoryPtr& inCategory) = 0;
  virtual void didLongPressSubscription(const SubscriptionPtr& subscription, const SubscriptionCategoryPtr& inCategory) = 0;
};

// The tile actions a page passes on; nothing raises them yet.
class SubscriptionsCollectionViewCellActions {
 public:
  virtual ~SubscriptionsCollectionViewCellActions() = default;
};

class SubscriptionsCollectionViewDataSource;

// One page: a grid of tiles of one category.
class SubscriptionsCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "subscriptionsCollectionViewCell";
  SubscriptionsCollectionViewCell();

  std::shared_ptr<platform::ui::CollectionView> collectionView() const { return collectionView_.lock(); }
  const std::shared_ptr<SubscriptionsCollectionViewCellActions>& actionDelegate() const { return actionDelegate_; }
  // The grid's tag becomes the index; the data source feeds it and hears it.
  void configure(const std::shared_ptr<SubscriptionsCollectionViewDataSource>& dataSource, long categoryIndex);

  void layoutSubviews() override;

 private:
  std::shared_ptr<SubscriptionsCollectionViewCellActions> actionDelegate_;
  std::weak_ptr<platform::ui::CollectionView> collectionView_;
};

class SubscriptionsCollectionViewDataSource : public platform::ui::CollectionViewDataSource,
                                              public platform::ui::CollectionViewDelegateFlowLayout,
                                              public SubscriptionsCollectionViewCellActions {
 public:
  std::shared_ptr<SubscriptionsModule> subscriptionsModule;
  std::weak_ptr<SubscriptionsCollectionViewControllerProtocol> delegate;

  long numberOfSectionsInCollectionView(platform::ui::CollectionView&) override { return 1; }
  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  std::optional<double> minimumInteritemSpacingForSectionAtIndex(platform::ui::CollectionView&,
                                                                 platform::ui::CollectionViewLayout&, long) override {
    return 0.0;
  }
  void didSelectItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                const platform::ui::IndexPath& indexPath) override;

  // The subscription at that index of the category's cached list, bounds
  // checked in that list; nothing (with a console line) otherwise.
  SubscriptionPtr subscription(long categoryIndex, long index) const;
};

}  // namespace lumidor
