#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ListUpdates.h"
#include "platform/ui/ScrollView.h"

namespace platform::ui {

class CollectionViewCell;
class CollectionReusableView;
class CollectionViewLayout;
class CollectionViewLayoutAttributes;
class CollectionViewDataSource;
class CollectionViewDelegate;

// Where scrollToItem and selectItem put an item: one vertical and one
// horizontal choice may be combined; none moves the least that shows it.
enum CollectionViewScrollPosition : std::uint32_t {
  CollectionViewScrollPositionNone = 0,
  CollectionViewScrollPositionTop = 1 << 0,
  CollectionViewScrollPositionCenteredVertically = 1 << 1,
  CollectionViewScrollPositionBottom = 1 << 2,
  CollectionViewScrollPositionLeft = 1 << 3,
  CollectionViewScrollPositionCenteredHorizontally = 1 << 4,
  CollectionViewScrollPositionRight = 1 << 5,
};

// The platform's collection view: a layout places the items and the
// supplementary views; only those the layout puts inside the bounds have
// views, reused by identifier as they leave and enter (prepareForReuse when
// handed out again). The layout is prepared on first need and again after
// an invalidation (reloads, updates, a bounds change it asks for).
//
// The delegate is the scroll view's delegate seen as a
// CollectionViewDelegate (or a CollectionViewDelegateFlowLayout, which the
// flow layout asks). A tap on an item (touches through the window) selects it.
class CollectionView : public ScrollView {
 public:
  using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
  using SupplementaryFactory = std::function<std::shared_ptr<CollectionReusableView>()>;

  CollectionView(Rect frame, std::shared_ptr<CollectionViewLayout> layout);
  ~CollectionView() override;

  const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
  void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated = false);
  std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
  std::shared_ptr<CollectionViewDelegate> collectionDelegate() const;

  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }

  // Reuse. A nib is a factory too (the nib registry hands one over).
  void registerClassForCellWithReuseIdentifier(CellFactory factory, const std::string& identifier);
  template <class Cell>
  void registerClassForCellWithReuseIdentifier(const std::string& identifier) {
    registerClassForCellWithReuseIdentifier([] { return std::make_shared<Cell>(); }, identifier);
  }
  void registerNibForCellWithReuseIdentifier(CellFactory factory, const std::string& identifier);
  void registerClassForSupplementaryViewOfKind(SupplementaryFactory factory, const std::string& kind,
                                               const std::string& identifier);
  void registerNibForSupplementaryViewOfKind(SupplementaryFactory factory, const std::string& kind,
                                             const std::string& identifier);
  // A free cell of the identifier (prepareForReuse called) or a new one from
  // its registration; without a registration this raises
  // platform::base::Exception, as the platform does.
  std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                             const IndexPath& indexPath);
  std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                 const std::string& identifier,
                                                                                 const IndexPath& indexPath);

  // Reloading. Updates outside performBatchUpdates apply at once.
  void reloadData();
  void reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
  void reloadSections(const std::set<long>& sections);
  void insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
  void deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
  void insertSections(const std::set<long>& sections);
  void deleteSections(const std::set<long>& sections);
  // The updates apply together; the completion runs with true on a later
  // turn of the main run loop.
  void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool finished)> completion);

  // Selection by code: no delegate calls. Items outside the data are ignored.
  void selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                             std::uint32_t scrollPosition);
  void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);
  std::vector<IndexPath> indexPathsForSelectedItems() const;
  void scrollToItemAtIndexPath(const IndexPath& indexPath, std::uint32_t scrollPosition, bool animated);

  // Queries.
  long numberOfSections();
  long numberOfItemsInSection(long section);
  std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath);
  std::optional<IndexPath> indexPathForItemAtPoint(Point point);
  std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell);
  std::optional<IndexPath> indexPathForCell(const std::shared_ptr<CollectionViewCell>& cell) {
    return indexPathForCell(cell.get());
  }
  // Visible items only.
  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath);
  std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
  // In index-path order.
  std::vector<IndexPath> indexPathsForVisibleItems();
  std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(const std::string& kind,
                                                                         const IndexPath& indexPath);

  void layoutSubviews() override;

 protected:
  void contentTouchBegan(Point point) override;
  void contentTouchCancelled() override;
  void contentTapped(Point point) override;
  void boundsDidChange(Rect oldBounds) override;

 private:
  friend class CollectionViewLayout;
  using SupplementaryKey = std::pair<std::string, IndexPath>;
  void layoutDidInvalidate();
  void ensureCounts();
  void ensureLayout();
  void tile();
  void place(View& view, const CollectionViewLayoutAttributes& attributes);
  bool validIndexPath(const IndexPath& indexPath) const;
  void recycleCell(const IndexPath& indexPath, const std::shared_ptr<CollectionViewCell>& cell);
  void recycleSupplementary(const SupplementaryKey& key, const std::shared_ptr<CollectionReusableView>& view);
  void recycleAll();
  void addUpdate(const std::function<void(ListUpdates&)>& change);
  void applyUpdates();
  bool layoutAppended(const ListUpdates& updates, const std::vector<long>& oldCounts);
  void setItemSelected(const IndexPath& indexPath, bool selected);
  void userSelect(const IndexPath& indexPath);
  void unhighlight();

  std::shared_ptr<CollectionViewLayout> layout_;
  std::weak_ptr<CollectionViewDataSource> dataSource_;
  std::shared_ptr<View> backgroundView_;
  bool allowsSelection_ = true;
  bool allowsMultipleSelection_ = false;

  std::unordered_map<std::string, CellFactory> cellFactories_;
  std::map<std::pair<std::string, std::string>, SupplementaryFactory> supplementaryFactories_;
  std::unordered_map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> reusableCells_;
  std::map<std::pair<std::string, std::string>, std::vector<std::shared_ptr<CollectionReusableView>>>
      reusableSupplementary_;

  bool countsLoaded_ = false;
  bool layoutValid_ = false;
  bool tiling_ = false;
  std::vector<long> itemCounts_;
  std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visibleCells_;
  std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> visibleSupplementary_;
  std::set<IndexPath> selected_;
  std::optional<IndexPath> highlighted_;
  int batchDepth_ = 0;
  ListUpdates pending_;
};
using CollectionViewPtr = std::shared_ptr<CollectionView>;

}  // namespace platform::ui
