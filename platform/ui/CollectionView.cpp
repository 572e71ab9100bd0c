/*
 * Shows a data source's items as recycled cells placed by a layout object. Work is lazy:
 * ensureCounts reads the section and item counts, ensureLayout prepares the layout on top of them,
 * and tile matches the views on show to the elements inside the bounds. Views that leave go to
 * queues by identifier, where the data source's dequeue calls find them. Edits gather in pending_
 * until applyUpdates carries cells and selection to their new index paths. Selection is kept by
 * index path, so it outlives the recycling of a cell.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/CollectionViewLayoutAttributes.h"

namespace platform::ui {

namespace {
// The limit holds for one identifier's queue; a view recycled into a full queue is simply let go.
constexpr std::size_t reuseQueueLimit = 64;
}

CollectionView::CollectionView(Rect frame, std::shared_ptr<CollectionViewLayout> layout) : ScrollView(frame) {
  setCollectionViewLayout(std::move(layout));
}

CollectionView::~CollectionView() {
  // The layout is shared and may outlive this view, so its back pointer is cleared, but only while
  // it still points here: another collection view may have taken the layout over.
  if (layout_ && layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
}

// The unnamed flag is ignored: the new layout takes effect without a transition. Cells on show
// stay, and the next tile moves them to their new places or recycles them.
void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool) {
  if (layout_ == layout) return;
  if (layout_ && layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
  layout_ = std::move(layout);
  if (layout_) layout_->collectionView_ = this;
  layoutDidInvalidate();
}

std::shared_ptr<CollectionViewDelegate> CollectionView::collectionDelegate() const {
  // The scroll view holds the one delegate. If it is not a collection view delegate the cast gives
  // null, which is why the callers test the result.
  return std::dynamic_pointer_cast<CollectionViewDelegate>(delegate());
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  // Cells are given back and the selection dropped because their index paths belong to the old
  // data. The new source is not asked for anything here; its counts are read when first needed.
  recycleAll();
  selected_.clear();
  countsLoaded_ = false;
  layoutValid_ = false;
  setNeedsLayout();
}

void CollectionView::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    // Index 0 keeps it behind the cells. tile counts on that place when it picks the index for new
    // cells.
    insertSubviewAtIndex(backgroundView_, 0);
  }
}

// Reuse.

void CollectionView::registerClassForCellWithReuseIdentifier(CellFactory factory, const std::string& identifier) {
  if (factory) {
    cellFactories_[identifier] = std::move(factory);
  } else {
    // Cells already queued under the identifier can still be dequeued; the call fails once that
    // queue is empty.
    cellFactories_.erase(identifier);
  }
}

void CollectionView::registerNibForCellWithReuseIdentifier(CellFactory factory, const std::string& identifier) {
  registerClassForCellWithReuseIdentifier(std::move(factory), identifier);
}

void CollectionView::registerClassForSupplementaryViewOfKind(SupplementaryFactory factory, const std::string& kind,
                                                             const std::string& identifier) {
  if (factory) {
    supplementaryFactories_[{kind, identifier}] = std::move(factory);
  } else {
    supplementaryFactories_.erase({kind, identifier});
  }
}

void CollectionView::registerNibForSupplementaryViewOfKind(SupplementaryFactory factory, const std::string& kind,
                                                           const std::string& identifier) {
  registerClassForSupplementaryViewOfKind(std::move(factory), kind, identifier);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, const IndexPath& indexPath) {
  std::shared_ptr<CollectionViewCell> cell;
  auto queue = reusableCells_.find(identifier);
  // The queue is tried before the factory, and the cell recycled last comes out first.
  // prepareForReuse is called for reused cells alone, not for new ones.
  if (queue != reusableCells_.end() && !queue->second.empty()) {
    cell = queue->second.back();
    queue->second.pop_back();
    cell->prepareForReuse();
  } else {
    auto factory = cellFactories_.find(identifier);
    if (factory == cellFactories_.end()) {
      throw base::Exception("NSInternalInconsistencyException",
                            "could not dequeue a view of kind: UICollectionElementKindCell with identifier " +
                                identifier + " - must register a nib or a class for the identifier");
    }
    cell = factory->second();
    // A factory that returns null still yields a plain cell. It gets the identifier below, without
    // which recycleCell would not queue it.
    if (!cell) cell = std::make_shared<CollectionViewCell>();
    cell->setReuseIdentifier(identifier);
  }
  // The cell is placed before it is returned, so the data source fills it in at its final size.
  // tile places it again, which then changes little.
  if (layout_) {
    ensureLayout();
    if (auto attributes = layout_->layoutAttributesForItemAtIndexPath(indexPath)) place(*cell, *attributes);
  }
  return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind(
    const std::string& kind, const std::string& identifier, const IndexPath& indexPath) {
  std::shared_ptr<CollectionReusableView> view;
  // Kind and identifier form the key together, so one identifier used for headers and for footers
  // has two separate queues and factories. The index path is not used: tile places the view.
  auto queue = reusableSupplementary_.find({kind, identifier});
  if (queue != reusableSupplementary_.end() && !queue->second.empty()) {
    view = queue->second.back();
    queue->second.pop_back();
    view->prepareForReuse();
  } else {
    auto factory = supplementaryFactories_.find({kind, identifier});
    if (factory == supplementaryFactories_.end()) {
      throw base::Exception("NSInternalInconsistencyException", "could not dequeue a view of kind: " + kind +
                                                                    " with identifier " + identifier +
                                                                    " - must register a nib or a class for the identifier");
    }
    view = factory->second();
    if (!view) view = std::make_shared<CollectionReusableView>();
    view->setReuseIdentifier(identifier);
  }
  return view;
}

// The caller takes the cell out of visibleCells_ first, because the delegate called here may ask
// the view for its cells. The selected look is left as it is; tile corrects it when the cell is
// shown again.
void CollectionView::recycleCell(const IndexPath& indexPath, const std::shared_ptr<CollectionViewCell>& cell) {
  if (highlighted_ == indexPath) highlighted_.reset();
  if (cell->isHighlighted()) cell->setHighlighted(false);
  cell->removeFromSuperview();
  if (auto d = collectionDelegate()) d->didEndDisplayingCell(*this, cell, indexPath);
  // Cells without an identifier, such as the plain ones tile makes for a missing cell, are not
  // queued.
  if (cell->reuseIdentifier()) {
    auto& queue = reusableCells_[*cell->reuseIdentifier()];
    if (queue.size() < reuseQueueLimit) queue.push_back(cell);
  }
}

void CollectionView::recycleSupplementary(const SupplementaryKey& key,
                                          const std::shared_ptr<CollectionReusableView>& view) {
  view->removeFromSuperview();
  if (auto d = collectionDelegate()) d->didEndDisplayingSupplementaryView(*this, view, key.first, key.second);
  if (view->reuseIdentifier()) {
    auto& queue = reusableSupplementary_[{key.first, *view->reuseIdentifier()}];
    if (queue.size() < reuseQueueLimit) queue.push_back(view);
  }
}

void CollectionView::recycleAll() {
  // The maps are moved into locals before the loops because recycling calls the delegate, which
  // may ask for visible cells and so change the members during the walk. The clear gives the
  // moved-from map a known state.
  auto cells = std::move(visibleCells_);
  visibleCells_.clear();
  for (auto& [indexPath, cell] : cells) recycleCell(indexPath, cell);
  auto views = std::move(visibleSupplementary_);
  visibleSupplementary_.clear();
  for (auto& [key, view] : views) recycleSupplementary(key, view);
  highlighted_.reset();
}

// Data and layout.

void CollectionView::ensureCounts() {
  if (countsLoaded_) return;
  // Set before the source is asked, so a source that calls numberOfSections from its own answer
  // gets the counts read so far instead of starting the reading again.
  countsLoaded_ = true;
  itemCounts_.clear();
  auto ds = dataSource();
  // Without a source the counts stay empty and the flag stays set, until setDataSource, reloadData
  // or an update asks for a new reading.
  if (!ds) return;
  // Negative counts are taken as zero, here and for the items of a section.
  long sections = std::max(0L, ds->numberOfSectionsInCollectionView(*this));
  for (long s = 0; s < sections; ++s) itemCounts_.push_back(std::max(0L, ds->numberOfItemsInSection(*this, s)));
}

void CollectionView::ensureLayout() {
  // Counts come first, so a layout that asks for them while preparing finds them loaded.
  ensureCounts();
  if (layoutValid_ || !layout_) return;
  // Set before prepareLayout, so that questions the layout asks back, or a tile set off by the new
  // content size, do not prepare it a second time.
  layoutValid_ = true;
  layout_->prepareLayout();
  setContentSize(layout_->collectionViewContentSize());
}

void CollectionView::layoutDidInvalidate() {
  // Nothing is laid out here; the next layout pass, or an earlier query that needs the layout,
  // prepares it again.
  layoutValid_ = false;
  setNeedsLayout();
}

long CollectionView::numberOfSections() {
  ensureCounts();
  return long(itemCounts_.size());
}

long CollectionView::numberOfItemsInSection(long section) {
  ensureCounts();
  if (section < 0 || section >= long(itemCounts_.size())) return 0;
  return itemCounts_[std::size_t(section)];
}

// Reads the counts as they stand, so ensureCounts must have run before. With counts of 3 and 0,
// item 2 of section 0 is valid, while item 3 of it and item 0 of section 1 are not.
bool CollectionView::validIndexPath(const IndexPath& indexPath) const {
  return indexPath.section() >= 0 && indexPath.section() < long(itemCounts_.size()) && indexPath.item() >= 0 &&
         indexPath.item() < itemCounts_[std::size_t(indexPath.section())];
}

std::shared_ptr<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) {
  ensureLayout();
  if (!layout_ || !validIndexPath(indexPath)) return nullptr;
  return layout_->layoutAttributesForItemAtIndexPath(indexPath);
}

void CollectionView::place(View& view, const CollectionViewLayoutAttributes& attributes) {
  if (view.transform() != attributes.transform()) view.setTransform(attributes.transform());
  // Centre and bounds are set rather than the frame, since under a transform the frame is the box
  // around the transformed view. The bounds keep their origin because the layout decides the size
  // alone.
  view.setCenter(attributes.center());
  Rect b = view.bounds();
  if (b.size != attributes.size()) view.setBounds(Rect(b.origin, attributes.size()));
  view.setAlpha(attributes.alpha());
  view.setHidden(attributes.isHidden());
  // Comes last, so the view's own handling sees the final geometry.
  if (auto* reusable = dynamic_cast<CollectionReusableView*>(&view)) reusable->applyLayoutAttributes(attributes);
}

// Tiling: views for the elements the layout puts inside the bounds.

void CollectionView::tile() {
  // Data source and delegate calls made below may ask for cells and so come back here. The flag
  // makes the inner call return at once, which keeps the maps unchanged while they are being
  // walked.
  if (tiling_) return;
  ensureLayout();
  if (!layout_) return;
  tiling_ = true;
  // The origin of a scroll view's bounds is its content offset, so the bounds are the visible part
  // of the content.
  auto all = layout_->layoutAttributesForElementsInRect(bounds());
  // Keyed by index path, so an element the layout reports twice gets one view, placed by the last
  // report. Paths beyond the counts are dropped, as are elements that are neither cells nor
  // supplementary views.
  std::map<IndexPath, std::shared_ptr<CollectionViewLayoutAttributes>> cells;
  std::map<SupplementaryKey, std::shared_ptr<CollectionViewLayoutAttributes>> supplementary;
  for (auto& attributes : all) {
    if (!attributes) continue;
    if (attributes->representedElementCategory() == CollectionElementCategory::cell) {
      if (validIndexPath(attributes->indexPath())) cells[attributes->indexPath()] = attributes;
    } else if (attributes->representedElementCategory() == CollectionElementCategory::supplementaryView &&
               attributes->representedElementKind()) {
      supplementary[{*attributes->representedElementKind(), attributes->indexPath()}] = attributes;
    }
  }

  // Views that left are recycled before new ones are asked for, so a cell scrolled off one edge
  // can serve the item arriving at the other in the same pass.
  for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
    if (cells.count(it->first)) {
      ++it;
      continue;
    }
    // Path and cell are copied before the erase, which destroys the map node that holds them.
    auto [indexPath, cell] = *it;
    it = visibleCells_.erase(it);
    recycleCell(indexPath, cell);
  }
  for (auto it = visibleSupplementary_.begin(); it != visibleSupplementary_.end();) {
    if (supplementary.count(it->first)) {
      ++it;
      continue;
    }
    auto [key, view] = *it;
    it = visibleSupplementary_.erase(it);
    recycleSupplementary(key, view);
  }

  auto ds = dataSource();
  auto d = collectionDelegate();
  // New cells go in just above the background view, or at the very back without one. Supplementary
  // views are added at the front instead, which keeps headers above cells that arrive later.
  long firstIndex = backgroundView_ && backgroundView_->superviewPointer() == this ? 1 : 0;
  for (auto& [indexPath, attributes] : cells) {
    auto it = visibleCells_.find(indexPath);
    // A cell already on show is moved and not asked for again, so changed data appears only after
    // a reload of the item.
    if (it != visibleCells_.end()) {
      place(*it->second, *attributes);
      continue;
    }
    if (!ds) continue;
    auto cell = ds->cellForItemAtIndexPath(*this, indexPath);
    // The platform raises on a missing cell; an empty item is kinder.
    if (!cell) cell = std::make_shared<CollectionViewCell>();
    place(*cell, *attributes);
    // A reused cell may still look selected from its former item, so the look is set from the
    // stored selection.
    bool selected = selected_.count(indexPath) > 0;
    if (cell->isSelected() != selected) cell->setSelected(selected);
    insertSubviewAtIndex(cell, firstIndex);
    // Stored before the delegate hears of it, so looking the cell up from willDisplayCell finds
    // it.
    visibleCells_[indexPath] = cell;
    if (d) d->willDisplayCell(*this, cell, indexPath);
  }
  for (auto& [key, attributes] : supplementary) {
    auto it = visibleSupplementary_.find(key);
    if (it != visibleSupplementary_.end()) {
      place(*it->second, *attributes);
      continue;
    }
    if (!ds) continue;
    auto view = ds->viewForSupplementaryElementOfKind(*this, key.first, key.second);
    // A missing supplementary view is left out and not remembered, so the next tile asks for it
    // again.
    if (!view) continue;
    place(*view, *attributes);
    addSubview(view);
    visibleSupplementary_[key] = view;
    if (d) d->willDisplaySupplementaryView(*this, view, key.first, key.second);
  }
  // The bounds move as the content scrolls; following them keeps the background still on screen.
  if (backgroundView_) backgroundView_->setFrame(bounds());
  tiling_ = false;
}

void CollectionView::layoutSubviews() {
  ScrollView::layoutSubviews();
  tile();
}

void CollectionView::boundsDidChange(Rect oldBounds) {
  if (layout_ && layout_->shouldInvalidateLayoutForBoundsChange(bounds())) layoutValid_ = false;
  // Scrolling changes the bounds, so cells are tiled here at once and not at the next layout pass.
  // Until the counts are loaded nothing is tiled, which keeps early size changes from asking the
  // data source.
  if (countsLoaded_) tile();
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) {
  ensureLayout();
  if (!layout_) return std::nullopt;
  std::optional<IndexPath> found;
  long z = 0;
  // The layout is asked for a small square about the point, from 49 to 51 for a point at 50, and
  // the exact test on the frame follows.
  for (auto& attributes : layout_->layoutAttributesForElementsInRect(Rect(point.x - 1, point.y - 1, 2, 2))) {
    if (!attributes || attributes->representedElementCategory() != CollectionElementCategory::cell) continue;
    if (attributes->isHidden() || !attributes->frame().containsPoint(point)) continue;
    if (!validIndexPath(attributes->indexPath())) continue;
    // The topmost item wins, the later one among equals.
    if (!found || attributes->zIndex() >= z) {
      found = attributes->indexPath();
      z = attributes->zIndex();
    }
  }
  return found;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) {
  for (auto& [indexPath, visible] : visibleCells_) {
    if (visible.get() == cell) return indexPath;
  }
  return std::nullopt;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) {
  // Tiling first brings the cells up to date with the bounds and layout. An item outside the
  // bounds has no cell and gives null.
  tile();
  auto it = visibleCells_.find(indexPath);
  return it == visibleCells_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
  tile();
  std::vector<std::shared_ptr<CollectionViewCell>> cells;
  for (auto& [indexPath, cell] : visibleCells_) cells.push_back(cell);
  return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
  tile();
  std::vector<IndexPath> paths;
  for (auto& [indexPath, cell] : visibleCells_) paths.push_back(indexPath);
  return paths;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(const std::string& kind,
                                                                                       const IndexPath& indexPath) {
  tile();
  auto it = visibleSupplementary_.find({kind, indexPath});
  return it == visibleSupplementary_.end() ? nullptr : it->second;
}

// Reloading and updates.

void CollectionView::reloadData() {
  // Cells are given back first, while their old index paths still hold for the delegate. Edits not
  // yet applied are dropped as well, since the counts are read afresh.
  recycleAll();
  selected_.clear();
  pending_.clear();
  countsLoaded_ = false;
  layoutValid_ = false;
  if (layout_) layout_->invalidateLayout();
  setNeedsLayout();
}

void CollectionView::addUpdate(const std::function<void(ListUpdates&)>& change) {
  change(pending_);
  // Outside a batch the edit is applied before the call returns, so the data source must already
  // hold the new data by then.
  if (batchDepth_ == 0) applyUpdates();
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
  addUpdate([&](ListUpdates& u) { u.reloadedItems.insert(indexPaths.begin(), indexPaths.end()); });
}

void CollectionView::reloadSections(const std::set<long>& sections) {
  addUpdate([&](ListUpdates& u) { u.reloadedSections.insert(sections.begin(), sections.end()); });
}

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
  addUpdate([&](ListUpdates& u) { u.insertedItems.insert(indexPaths.begin(), indexPaths.end()); });
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
  addUpdate([&](ListUpdates& u) { u.deletedItems.insert(indexPaths.begin(), indexPaths.end()); });
}

void CollectionView::insertSections(const std::set<long>& sections) {
  addUpdate([&](ListUpdates& u) { u.insertedSections.insert(sections.begin(), sections.end()); });
}

void CollectionView::deleteSections(const std::set<long>& sections) {
  addUpdate([&](ListUpdates& u) { u.deletedSections.insert(sections.begin(), sections.end()); });
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates,
                                         std::function<void(bool finished)> completion) {
  // Batches may nest; the edits are applied when the outermost one ends, as a single set.
  ++batchDepth_;
  if (updates) updates();
  if (--batchDepth_ == 0) applyUpdates();
  // Queued on the main queue and not called from here, so it runs after the updates were applied.
  if (completion) dispatch::main()->async([completion = std::move(completion)] { completion(true); });
}

// Surviving items keep their cell under their new index path; the data
// source is asked for the rest. (The platform raises when the new counts
// do not add up; here the view simply shows the new data.)
void CollectionView::applyUpdates() {
  // Taken and cleared before anything else runs, so an edit made from a callback below starts a
  // new set.
  ListUpdates updates = pending_;
  pending_.clear();
  if (!countsLoaded_) return;  // nothing shown yet: read fresh on first need
  std::map<IndexPath, std::shared_ptr<CollectionViewCell>> kept;
  auto cells = std::move(visibleCells_);
  visibleCells_.clear();
  for (auto& [indexPath, cell] : cells) {
    // An item that mapItem gives no new path loses its cell; the others wait under their new path
    // until the new counts are known.
    if (auto moved = updates.mapItem(indexPath)) {
      kept[*moved] = cell;
    } else {
      recycleCell(indexPath, cell);
    }
  }
  std::set<IndexPath> selected;
  for (const auto& indexPath : selected_) {
    if (auto moved = updates.mapItem(indexPath)) selected.insert(*moved);
  }
  // The cells were moved out above, so this mainly gives back the supplementary views, whose paths
  // are not mapped, and forgets the highlight. tile asks for those views again.
  recycleAll();
  // Copied before the new reading, because layoutAppended compares the two.
  const std::vector<long> oldCounts = itemCounts_;
  countsLoaded_ = false;
  ensureCounts();
  for (auto& [indexPath, cell] : kept) {
    // A path the new counts do not cover sends its cell to the queue; the selection is cut to the
    // counts in the same way below.
    if (validIndexPath(indexPath)) {
      visibleCells_[indexPath] = cell;
    } else {
      recycleCell(indexPath, cell);
    }
  }
  selected_.clear();
  for (const auto& indexPath : selected) {
    if (validIndexPath(indexPath)) selected_.insert(indexPath);
  }
  // The short way is tried only on a layout that is still prepared. If it fails, clearing the flag
  // makes tile prepare the whole layout.
  if (!layoutValid_ || !layoutAppended(updates, oldCounts)) layoutValid_ = false;
  tile();
}

// Items only added at the ends of their sections (a list paging in more):
// the layout places only those when it can, so paging does not lay out the
// whole list again for each page.
bool CollectionView::layoutAppended(const ListUpdates& updates, const std::vector<long>& oldCounts) {
  if (!layout_ || updates.insertedItems.empty() || !updates.deletedSections.empty() ||
      !updates.insertedSections.empty() || !updates.reloadedSections.empty() || !updates.deletedItems.empty() ||
      !updates.reloadedItems.empty() || oldCounts.size() != itemCounts_.size()) {
    return false;
  }
  std::map<long, long> added;
  for (const auto& indexPath : updates.insertedItems) ++added[indexPath.section()];
  for (std::size_t s = 0; s < itemCounts_.size(); ++s) {
    auto it = added.find(long(s));
    const long count = it == added.end() ? 0 : it->second;
    // The source's new counts must match the announced insertions. For a section of 20 with 10
    // inserted, it must now report 30.
    if (itemCounts_[s] != oldCounts[s] + count) return false;
  }
  for (const auto& indexPath : updates.insertedItems) {
    const long s = indexPath.section();
    // Inserted paths must lie in the new tail, 20 to 29 in a section grown from 20 to 30. An item
    // inserted at 5 passes the count test but shifts its followers, so it is refused here.
    if (s < 0 || s >= long(itemCounts_.size()) || indexPath.item() < oldCounts[std::size_t(s)] ||
        indexPath.item() >= itemCounts_[std::size_t(s)]) {
      return false;
    }
  }
  for (const auto& [section, count] : added) {
    // The layout is told the first new index of the section. If it declines after some sections
    // were done, the caller's full preparation covers those too.
    if (!layout_->layoutAppendedItems(section, oldCounts[std::size_t(section)])) return false;
  }
  // ensureLayout sets the content size only when it prepares the layout, which is skipped here, so
  // the grown size has to be set by hand.
  setContentSize(layout_->collectionViewContentSize());
  return true;
}

// Selection.

void CollectionView::setItemSelected(const IndexPath& indexPath, bool selected) {
  if (selected) {
    selected_.insert(indexPath);
  } else {
    selected_.erase(indexPath);
  }
  // An item without a cell changes in the stored set alone; tile gives its cell the right look
  // when it comes into view.
  auto it = visibleCells_.find(indexPath);
  if (it != visibleCells_.end() && it->second->isSelected() != selected) it->second->setSelected(selected);
}

// Selection from code: the delegate is not told, unlike in userSelect. Without an index path the
// whole selection is cleared.
void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                           std::uint32_t scrollPosition) {
  ensureCounts();
  if (!indexPath) {
    // Walks a copy, since setItemSelected erases from the set itself.
    for (const auto& selected : std::set(selected_)) setItemSelected(selected, false);
    return;
  }
  if (!allowsSelection_ || !validIndexPath(*indexPath)) return;
  if (!allowsMultipleSelection_) {
    for (const auto& selected : std::set(selected_)) {
      if (selected != *indexPath) setItemSelected(selected, false);
    }
  }
  setItemSelected(*indexPath, true);
  if (scrollPosition != CollectionViewScrollPositionNone) scrollToItemAtIndexPath(*indexPath, scrollPosition, animated);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool) { setItemSelected(indexPath, false); }

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
  return std::vector<IndexPath>(selected_.begin(), selected_.end());
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& indexPath, std::uint32_t position, bool animated) {
  auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
  // The platform raises for an item it does not have; nothing moves here.
  if (!attributes) return;
  Rect item = attributes->frame();
  EdgeInsets inset = adjustedContentInset();
  Size size = bounds().size;
  Point offset = contentOffset();
  bool horizontal = position & (CollectionViewScrollPositionLeft | CollectionViewScrollPositionCenteredHorizontally |
                                CollectionViewScrollPositionRight);
  bool vertical = position & (CollectionViewScrollPositionTop | CollectionViewScrollPositionCenteredVertically |
                              CollectionViewScrollPositionBottom);
  // With no position given for either axis, the scroll view merely brings the item into view.
  if (!horizontal && !vertical) {
    scrollRectToVisible(item, animated);
    return;
  }
  // One flag counts on an axis: left comes before centred, and centred before right. An axis
  // without a flag keeps its present offset.
  if (position & CollectionViewScrollPositionLeft) {
    offset.x = item.minX() - inset.left;
  } else if (position & CollectionViewScrollPositionCenteredHorizontally) {
    // Centres the item in the part the insets leave free. With a width of 320, a left inset of 20
    // and an item centred at 500, the offset is 500 - 20 - 150 = 330, and the free part's middle,
    // 330 + 20 + 150, falls on 500.
    offset.x = item.midX() - inset.left - (size.width - inset.left - inset.right) / 2;
  } else if (position & CollectionViewScrollPositionRight) {
    // An item ending at 600 in a width of 320 with a right inset of 10 gives 290, so its edge
    // stands 10 short of the view's right edge.
    offset.x = item.maxX() - size.width + inset.right;
  }
  if (position & CollectionViewScrollPositionTop) {
    offset.y = item.minY() - inset.top;
  } else if (position & CollectionViewScrollPositionCenteredVertically) {
    offset.y = item.midY() - inset.top - (size.height - inset.top - inset.bottom) / 2;
  } else if (position & CollectionViewScrollPositionBottom) {
    offset.y = item.maxY() - size.height + inset.bottom;
  }
  // Clamping keeps the first and last items from being pulled past the ends of the content just to
  // meet the asked position.
  setContentOffset(clampedContentOffset(offset), animated);
}

// A user's selection: shouldSelect, the previous item deselected in single
// selection (didDeselect), then didSelect. In multiple selection a tap on a
// selected item deselects it (shouldDeselect, didDeselect).
void CollectionView::userSelect(const IndexPath& indexPath) {
  ensureCounts();
  if (!allowsSelection_ || !validIndexPath(indexPath)) return;
  auto d = collectionDelegate();
  if (allowsMultipleSelection_ && selected_.count(indexPath)) {
    if (d && !d->shouldDeselectItemAtIndexPath(*this, indexPath)) return;
    // The selection changes before the delegate is told, so a delegate that reads it sees the new
    // one.
    setItemSelected(indexPath, false);
    if (d) d->didDeselectItemAtIndexPath(*this, indexPath);
    return;
  }
  // Asked before anything is deselected, so a refusal leaves the former selection whole.
  if (d && !d->shouldSelectItemAtIndexPath(*this, indexPath)) return;
  if (!allowsMultipleSelection_) {
    for (const auto& previous : std::set(selected_)) {
      // In single selection a tap on the selected item neither deselects it nor reports a
      // deselection, but didSelect is called again.
      if (previous == indexPath) continue;
      setItemSelected(previous, false);
      if (d) d->didDeselectItemAtIndexPath(*this, previous);
    }
  }
  setItemSelected(indexPath, true);
  if (d) d->didSelectItemAtIndexPath(*this, indexPath);
}

void CollectionView::unhighlight() {
  if (!highlighted_) return;
  // The cell is looked up by path, and may be absent if the item has none at present; the stored
  // path is cleared either way.
  auto it = visibleCells_.find(*highlighted_);
  if (it != visibleCells_.end()) it->second->setHighlighted(false);
  highlighted_.reset();
}

void CollectionView::contentTouchBegan(Point point) {
  unhighlight();
  if (!allowsSelection_) return;
  auto indexPath = indexPathForItemAtPoint(point);
  if (!indexPath) return;
  auto d = collectionDelegate();
  if (d && !d->shouldHighlightItemAtIndexPath(*this, *indexPath)) return;
  // The point is matched against the layout, not the cells, so the item found may have no cell
  // yet. Then nothing is highlighted.
  auto it = visibleCells_.find(*indexPath);
  if (it == visibleCells_.end()) return;
  it->second->setHighlighted(true);
  highlighted_ = indexPath;
}

void CollectionView::contentTouchCancelled() { unhighlight(); }

void CollectionView::contentTapped(Point point) {
  // The highlight goes before the selection is made, so delegate calls from userSelect see a cell
  // that is no longer highlighted. The item is looked up again from the tap's own point.
  unhighlight();
  if (auto indexPath = indexPathForItemAtPoint(point)) userSelect(*indexPath);
}


}  // namespace platform::ui
