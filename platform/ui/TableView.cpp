/*
 * Asks a data source and delegate for sections, rows and heights, stacks them in content
 * coordinates, and keeps cells only for rows that cross the bounds. loadData gathers the numbers,
 * placeSections turns them into positions, and tile recycles views that left and requests those
 * that entered. dataLoaded_ says whether sections_ can be used; clearing it makes the next
 * ensureData read again. Updates collect in pending_ until applyUpdates, while selection is kept
 * by index path in selected_, so it outlives the cells. Touches come in as content points and end
 * in userSelect, which reports to the delegate.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TableViewHeaderFooterView.h"

namespace platform::ui {

namespace {

// The platform's heights of a section header or footer left to itself.
constexpr double titledSupplementaryHeight = 28;
constexpr double groupedSpacing = 18;
// Free cells kept per identifier; more are let go.
constexpr std::size_t reuseQueueLimit = 64;

}  // namespace

TableViewCellEditingStyle TableViewDelegate::editingStyleForRowAtIndexPath(TableView&, const IndexPath&) {
  return TableViewCellEditingStyle::remove;
}

TableView::TableView() : TableView(Rect()) {}

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  setAlwaysBounceVertical(true);
}

TableView::~TableView() = default;

// The scroll view's delegate slot serves the table as well, so one that is not a TableViewDelegate
// gives null here and callers must test for it.
std::shared_ptr<TableViewDelegate> TableView::tableDelegate() const {
  return std::dynamic_pointer_cast<TableViewDelegate>(delegate());
}

// Cells and selection belong to the old source's rows and go at once. The new source is asked
// nothing until a layout or a query calls ensureData.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  recycleAll();
  selected_.clear();
  dataLoaded_ = false;
  setNeedsLayout();
}

// Heights and decoration.

void TableView::setRowHeight(double height) {
  // Heights are stored per row by loadData, so a new setting takes effect only through a fresh
  // load.
  rowHeight_ = height;
  dataLoaded_ = false;
  setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height) {
  sectionHeaderHeight_ = height;
  dataLoaded_ = false;
  setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height) {
  sectionFooterHeight_ = height;
  dataLoaded_ = false;
  setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = std::move(view);
  if (tableHeaderView_) addSubview(tableHeaderView_);
  // The header view's height shifts all sections, so the tops are worked out again before tiling.
  // Without data only the decoration is placed; loadData does the rest later.
  if (dataLoaded_) {
    placeSections();
    tile();
  } else {
    placeDecoration();
  }
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  if (tableFooterView_) tableFooterView_->removeFromSuperview();
  tableFooterView_ = std::move(view);
  if (tableFooterView_) addSubview(tableFooterView_);
  if (dataLoaded_) {
    placeSections();
    tile();
  }
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    insertSubviewAtIndex(backgroundView_, 0);
  }
}

// Stretches the header and footer views to the table's width and keeps their own heights. The
// footer goes below the last section, or straight below the header view when there are no
// sections.
void TableView::placeDecoration() {
  double width = bounds().size.width;
  if (tableHeaderView_) {
    tableHeaderView_->setFrame(Rect(0, 0, width, tableHeaderView_->frame().size.height));
  }
  if (tableFooterView_) {
    double top = sections_.empty() ? (tableHeaderView_ ? tableHeaderView_->frame().size.height : 0)
                                   : sections_.back().bottom;
    tableFooterView_->setFrame(Rect(0, top, width, tableFooterView_->frame().size.height));
  }
  // The bounds' origin moves with scrolling, so following the bounds keeps the background still on
  // screen.
  if (backgroundView_) backgroundView_->setFrame(bounds());
}

// Selection settings and editing.

void TableView::setAllowsSelection(bool allows) {
  allowsSelection_ = allows;
  if (!allows) {
    // Loops over a copy, because setCellSelected erases from selected_.
    for (const auto& indexPath : std::set(selected_)) setCellSelected(indexPath, false, false);
  }
}

void TableView::setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }

void TableView::separatorsChanged() {
  noteContentChanged(*this);
  for (const auto& subview : subviews()) noteContentChanged(*subview);
}

// Reaches only the cells on show; tile brings later ones into line with editing_ as they enter.
void TableView::setEditing(bool editing, bool animated) {
  editing_ = editing;
  auto d = tableDelegate();
  for (auto& [indexPath, cell] : visibleCells_) {
    cell->setShouldIndentWhileEditing(d ? d->shouldIndentWhileEditingRowAtIndexPath(*this, indexPath) : true);
    cell->setEditing(editing, animated);
  }
}

// Reuse.

void TableView::registerClassForCellReuseIdentifier(CellFactory factory, const std::string& identifier) {
  // An empty factory withdraws the registration, but cells already queued under the identifier are
  // still handed out.
  if (factory) {
    cellFactories_[identifier] = std::move(factory);
  } else {
    cellFactories_.erase(identifier);
  }
}

void TableView::registerNibForCellReuseIdentifier(CellFactory factory, const std::string& identifier) {
  registerClassForCellReuseIdentifier(std::move(factory), identifier);
}

// Hands out the most recently queued cell, else a new one from the factory, else null, which lets
// a data source build its own. New cells get the identifier set, as recycleCell queues none
// without it.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto queue = reusableCells_.find(identifier);
  if (queue != reusableCells_.end() && !queue->second.empty()) {
    auto cell = queue->second.back();
    queue->second.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  auto factory = cellFactories_.find(identifier);
  if (factory == cellFactories_.end()) return nullptr;
  auto cell = factory->second();
  if (cell) cell->setReuseIdentifier(identifier);
  return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                            const IndexPath& indexPath) {
  auto cell = dequeueReusableCellWithIdentifier(identifier);
  if (!cell) {
    throw base::Exception("NSInternalInconsistencyException",
                          "unable to dequeue a cell with identifier " + identifier +
                              " - must register a nib or a class for the identifier");
  }
  Rect row = rectForRowAtIndexPath(indexPath);
  // A first size for the data source to work with: the row's height, or rowHeight_ when the row is
  // unknown or zero high. tile sets the real position later.
  cell->setFrame(Rect(0, 0, bounds().size.width, row.size.height > 0 ? row.size.height : rowHeight_));
  return cell;
}

void TableView::registerClassForHeaderFooterViewReuseIdentifier(HeaderFooterFactory factory,
                                                                const std::string& identifier) {
  if (factory) {
    headerFooterFactories_[identifier] = std::move(factory);
  } else {
    headerFooterFactories_.erase(identifier);
  }
}

std::shared_ptr<TableViewHeaderFooterView> TableView::dequeueReusableHeaderFooterViewWithIdentifier(
    const std::string& identifier) {
  auto queue = reusableHeaderFooters_.find(identifier);
  if (queue != reusableHeaderFooters_.end() && !queue->second.empty()) {
    auto view = queue->second.back();
    queue->second.pop_back();
    view->prepareForReuse();
    return view;
  }
  auto factory = headerFooterFactories_.find(identifier);
  if (factory == headerFooterFactories_.end()) return nullptr;
  auto view = factory->second();
  if (view) view->setReuseIdentifier(identifier);
  return view;
}

// Callers have already taken the cell out of visibleCells_. It leaves the view tree before the
// delegate hears of it, and joins its identifier's queue if there is room; a cell with no
// identifier is simply let go.
void TableView::recycleCell(const IndexPath& indexPath, const std::shared_ptr<TableViewCell>& cell) {
  if (highlighted_ == indexPath) highlighted_.reset();
  if (cell->isHighlighted()) cell->setHighlighted(false, false);
  cell->removeFromSuperview();
  if (auto d = tableDelegate()) d->didEndDisplayingCell(*this, cell, indexPath);
  if (cell->reuseIdentifier()) {
    auto& queue = reusableCells_[*cell->reuseIdentifier()];
    if (queue.size() < reuseQueueLimit) queue.push_back(cell);
  }
}

void TableView::recycleSupplementary(const std::shared_ptr<View>& view) {
  view->removeFromSuperview();
  auto reusable = std::dynamic_pointer_cast<TableViewHeaderFooterView>(view);
  if (reusable && reusable->reuseIdentifier()) {
    auto& queue = reusableHeaderFooters_[*reusable->reuseIdentifier()];
    if (queue.size() < reuseQueueLimit) queue.push_back(reusable);
  }
}

void TableView::recycleAll() {
  // The cells are moved to a local map first, so the loop is unaffected if a delegate callback
  // touches visibleCells_. clear() follows the move because a moved-from map has unspecified
  // contents.
  auto cells = std::move(visibleCells_);
  visibleCells_.clear();
  for (auto& [indexPath, cell] : cells) recycleCell(indexPath, cell);
  auto headers = std::move(visibleHeaders_);
  auto footers = std::move(visibleFooters_);
  visibleHeaders_.clear();
  visibleFooters_.clear();
  for (auto& [section, view] : headers) recycleSupplementary(view);
  for (auto& [section, view] : footers) recycleSupplementary(view);
  probedHeaders_.clear();
  probedFooters_.clear();
  highlighted_.reset();
}

// Data and geometry.

void TableView::ensureData() {
  if (!dataLoaded_) loadData();
}

// Settles a height in this order: the delegate's number (negative becomes 0), the table's setting
// if not negative, then the content. With neither of the first two, a plain table gives a titled
// header 28, an empty one 0 and a 40-point view 40; a grouped one gives an empty header 18.
double TableView::supplementaryHeight(long section, bool header, const std::optional<std::string>& title) {
  auto d = tableDelegate();
  if (d) {
    auto h = header ? d->heightForHeaderInSection(*this, section) : d->heightForFooterInSection(*this, section);
    if (h) return std::max(0.0, *h);
  }
  bool grouped = style_ == TableViewStyle::grouped;
  double setting = header ? sectionHeaderHeight_ : sectionFooterHeight_;
  std::shared_ptr<View> probe;
  if (!title && d) {
    probe = header ? d->viewForHeaderInSection(*this, section) : d->viewForFooterInSection(*this, section);
    // A view made just to measure it is kept for makeSupplementary, so the delegate is not asked
    // twice for it.
    if (probe) (header ? probedHeaders_ : probedFooters_)[section] = probe;
  }
  bool hasContent = title || probe;
  // A setting of 30 gives an empty header 30 in a grouped table but 0 in a plain one.
  if (setting >= 0) return hasContent || grouped ? setting : 0;
  if (!hasContent) return grouped ? groupedSpacing : 0;
  if (probe && probe->frame().size.height > 0) return probe->frame().size.height;
  return titledSupplementaryHeight;
}

void TableView::loadData() {
  // Set before any callback, so a query from the data source or delegate during loading does not
  // start a second load.
  dataLoaded_ = true;
  sections_.clear();
  probedHeaders_.clear();
  probedFooters_.clear();
  auto ds = dataSource();
  auto d = tableDelegate();
  long count = ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
  sections_.resize(std::size_t(count));
  for (long s = 0; s < count; ++s) {
    Section& section = sections_[std::size_t(s)];
    long rows = std::max(0L, ds->numberOfRowsInSection(*this, s));
    section.headerTitle = ds->titleForHeaderInSection(*this, s);
    section.footerTitle = ds->titleForFooterInSection(*this, s);
    section.headerHeight = supplementaryHeight(s, true, section.headerTitle);
    section.rowHeights.resize(std::size_t(rows));
    for (long r = 0; r < rows; ++r) {
      std::optional<double> h = d ? d->heightForRowAtIndexPath(*this, IndexPath::indexPathForRow(r, s)) : std::nullopt;
      double height = h ? *h : rowHeight_;
      // A negative height stands for the default of 44, so -1 gives 44, while 60 stays 60 and 0
      // stays 0.
      section.rowHeights[std::size_t(r)] = std::max(0.0, height < 0 ? 44.0 : height);
    }
    section.footerHeight = supplementaryHeight(s, false, section.footerTitle);
  }
  placeSections();
}

// Adds up the stored heights without asking anyone again, so it suits width or decoration changes.
// With a header view of 100, a section header of 28 and two rows of 44, the section's top is 100,
// the rows start at 128 and 172, and with no footer its bottom is 216.
void TableView::placeSections() {
  double y = tableHeaderView_ ? tableHeaderView_->frame().size.height : 0;
  for (Section& section : sections_) {
    section.top = y;
    y += section.headerHeight;
    section.rowTops.resize(section.rowHeights.size());
    for (std::size_t r = 0; r < section.rowHeights.size(); ++r) {
      section.rowTops[r] = y;
      y += section.rowHeights[r];
    }
    y += section.footerHeight;
    section.bottom = y;
  }
  if (tableFooterView_) y += tableFooterView_->frame().size.height;
  setContentSize({bounds().size.width, y});
  placeDecoration();
}

// Does not load data itself, so callers run ensureData first or know that the data is loaded. The
// section test comes first because it guards the index into sections_.
bool TableView::validIndexPath(const IndexPath& indexPath) const {
  return indexPath.section() >= 0 && indexPath.section() < long(sections_.size()) && indexPath.item() >= 0 &&
         indexPath.item() < long(sections_[std::size_t(indexPath.section())].rowHeights.size());
}

long TableView::numberOfSections() {
  ensureData();
  return long(sections_.size());
}

long TableView::numberOfRowsInSection(long section) {
  ensureData();
  if (section < 0 || section >= long(sections_.size())) return 0;
  return long(sections_[std::size_t(section)].rowHeights.size());
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) {
  ensureData();
  if (!validIndexPath(indexPath)) return Rect();
  const Section& section = sections_[std::size_t(indexPath.section())];
  auto r = std::size_t(indexPath.item());
  return Rect(0, section.rowTops[r], bounds().size.width, section.rowHeights[r]);
}

Rect TableView::rectForSection(long section) {
  ensureData();
  if (section < 0 || section >= long(sections_.size())) return Rect();
  const Section& s = sections_[std::size_t(section)];
  return Rect(0, s.top, bounds().size.width, s.bottom - s.top);
}

Rect TableView::rectForHeaderInSection(long section) {
  ensureData();
  if (section < 0 || section >= long(sections_.size())) return Rect();
  const Section& s = sections_[std::size_t(section)];
  return Rect(0, s.top, bounds().size.width, s.headerHeight);
}

Rect TableView::rectForFooterInSection(long section) {
  ensureData();
  if (section < 0 || section >= long(sections_.size())) return Rect();
  const Section& s = sections_[std::size_t(section)];
  return Rect(0, s.bottom - s.footerHeight, bounds().size.width, s.footerHeight);
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(Rect rect) {
  ensureData();
  std::vector<IndexPath> found;
  if (rect.isNull()) return found;
  for (long s = 0; s < long(sections_.size()); ++s) {
    const Section& section = sections_[std::size_t(s)];
    if (section.bottom <= rect.minY() || section.top >= rect.maxY()) continue;
    // The first row ending below the rectangle's top.
    std::size_t first = 0, last = section.rowTops.size();
    // Row bottoms never decrease within a section, which makes halving possible. With 44-point
    // rows at 0, 44 and 88 and a rectangle from 44 to 88, the search stops at row 1 and the loop
    // below ends before row 2, since touching edges do not count.
    while (first < last) {
      std::size_t mid = (first + last) / 2;
      if (section.rowTops[mid] + section.rowHeights[mid] <= rect.minY()) {
        first = mid + 1;
      } else {
        last = mid;
      }
    }
    for (std::size_t r = first; r < section.rowTops.size() && section.rowTops[r] < rect.maxY(); ++r) {
      // Zero-height rows are passed over and so never get a cell.
      if (section.rowHeights[r] > 0) found.push_back(IndexPath::indexPathForRow(long(r), s));
    }
  }
  return found;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) {
  ensureData();
  if (point.x < 0 || point.x >= bounds().size.width) return std::nullopt;
  // A one-point strip picks the candidates, which can be several when rows are very thin;
  // containsPoint then decides. A point over a header or footer finds none.
  for (const auto& indexPath : indexPathsForRowsInRect(Rect(0, point.y, bounds().size.width, 1))) {
    if (rectForRowAtIndexPath(indexPath).containsPoint(point)) return indexPath;
  }
  return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) {
  for (auto& [indexPath, visible] : visibleCells_) {
    if (visible.get() == cell) return indexPath;
  }
  return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) {
  // Brings the cells up to date first, so a row just scrolled in is found. Called from within a
  // tile pass it returns at once, and the answer is whatever the map holds so far.
  tile();
  auto it = visibleCells_.find(indexPath);
  return it == visibleCells_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
  tile();
  std::vector<std::shared_ptr<TableViewCell>> cells;
  for (auto& [indexPath, cell] : visibleCells_) cells.push_back(cell);
  return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
  tile();
  std::vector<IndexPath> paths;
  for (auto& [indexPath, cell] : visibleCells_) paths.push_back(indexPath);
  return paths;
}

std::shared_ptr<View> TableView::headerViewForSection(long section) {
  tile();
  auto it = visibleHeaders_.find(section);
  return it == visibleHeaders_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(long section) {
  tile();
  auto it = visibleFooters_.find(section);
  return it == visibleFooters_.end() ? nullptr : it->second;
}

// Tiling: cells for the rows inside the bounds, nothing else.

std::shared_ptr<View> TableView::makeSupplementary(long section, bool header) {
  auto& probes = header ? probedHeaders_ : probedFooters_;
  std::shared_ptr<View> view;
  // A measured view is used once and dropped from the probes, so the next time the section scrolls
  // in the delegate is asked for one again.
  if (auto probe = probes.find(section); probe != probes.end()) {
    view = probe->second;
    probes.erase(probe);
  } else if (auto d = tableDelegate()) {
    view = header ? d->viewForHeaderInSection(*this, section) : d->viewForFooterInSection(*this, section);
  }
  // The title is only the fallback when the delegate gives no view; with neither, tile leaves the
  // section bare.
  if (!view) {
    const Section& s = sections_[std::size_t(section)];
    const auto& title = header ? s.headerTitle : s.footerTitle;
    if (!title) return nullptr;
    auto titled = std::make_shared<TableViewHeaderFooterView>();
    titled->textLabel()->setText(*title);
    view = titled;
  }
  return view;
}

void TableView::tile() {
  // Callbacks and subview changes below can lead back here; the flag keeps the maps from changing
  // under the loops.
  if (tiling_) return;
  ensureData();
  tiling_ = true;
  Rect visible = bounds();
  double width = visible.size.width;
  std::vector<IndexPath> needed = indexPathsForRowsInRect(visible);
  std::set<IndexPath> neededSet(needed.begin(), needed.end());
  std::set<long> headers, footers;
  for (long s = 0; s < long(sections_.size()); ++s) {
    const Section& section = sections_[std::size_t(s)];
    if (section.headerHeight > 0 && Rect(0, section.top, width, section.headerHeight).intersects(visible)) {
      headers.insert(s);
    }
    if (section.footerHeight > 0 &&
        Rect(0, section.bottom - section.footerHeight, width, section.footerHeight).intersects(visible)) {
      footers.insert(s);
    }
  }

  // Cells that left go first, so those that enter can reuse them.
  for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
    if (neededSet.count(it->first)) {
      ++it;
      continue;
    }
    // Copies the path and pointer, since erase destroys the entry they live in, and advances the
    // iterator before recycling runs the delegate.
    auto [indexPath, cell] = *it;
    it = visibleCells_.erase(it);
    recycleCell(indexPath, cell);
  }
  for (auto* map : {&visibleHeaders_, &visibleFooters_}) {
    const auto& keep = map == &visibleHeaders_ ? headers : footers;
    for (auto it = map->begin(); it != map->end();) {
      if (keep.count(it->first)) {
        ++it;
        continue;
      }
      auto view = it->second;
      it = map->erase(it);
      recycleSupplementary(view);
    }
  }

  auto ds = dataSource();
  auto d = tableDelegate();
  // Cells go in just above the background view, or at the very bottom without one, while headers
  // are appended and so lie over them.
  std::size_t cellIndex = backgroundView_ && backgroundView_->superviewPointer() == this ? 1 : 0;
  for (const IndexPath& indexPath : needed) {
    if (visibleCells_.count(indexPath) || !ds) continue;
    auto cell = ds->cellForRowAtIndexPath(*this, indexPath);
    // The platform raises on a missing cell; an empty row is kinder.
    if (!cell) cell = std::make_shared<TableViewCell>();
    cell->setFrame(rectForRowAtIndexPath(indexPath));
    // A reused cell may still carry its former row's selection and editing state, so both are
    // matched to this row before it is shown.
    bool selected = selected_.count(indexPath) > 0;
    if (cell->isSelected() != selected) cell->setSelected(selected, false);
    if (cell->isEditing() != editing_) {
      cell->setShouldIndentWhileEditing(d ? d->shouldIndentWhileEditingRowAtIndexPath(*this, indexPath) : true);
      cell->setEditing(editing_, false);
    }
    insertSubviewAtIndex(cell, long(cellIndex));
    visibleCells_[indexPath] = cell;
    if (d) d->willDisplayCell(*this, cell, indexPath);
  }
  // Cells kept from before may need a new frame, for instance after applyUpdates gave them another
  // index path or a height changed.
  for (auto& [indexPath, cell] : visibleCells_) {
    Rect frame = rectForRowAtIndexPath(indexPath);
    if (cell->frame() != frame) cell->setFrame(frame);
  }

  for (bool header : {true, false}) {
    auto& map = header ? visibleHeaders_ : visibleFooters_;
    for (long s : header ? headers : footers) {
      if (!map.count(s)) {
        auto view = makeSupplementary(s, header);
        if (!view) continue;
        addSubview(view);
        map[s] = view;
        if (d) header ? d->willDisplayHeaderView(*this, view, s) : d->willDisplayFooterView(*this, view, s);
      }
      Rect frame = header ? rectForHeaderInSection(s) : rectForFooterInSection(s);
      if (map[s]->frame() != frame) map[s]->setFrame(frame);
    }
  }
  placeDecoration();
  tiling_ = false;
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  // The rows keep their heights; only the content width and positions follow the new width.
  if (dataLoaded_ && contentSize().width != bounds().size.width) placeSections();
  tile();
}

void TableView::boundsDidChange(Rect oldBounds) {
  // Scrolling arrives here as a change of the bounds' origin, so each step retiles. Before the
  // first load there is nothing to move, and tiling is left to layoutSubviews or a query.
  if (!dataLoaded_) return;
  if (oldBounds.size.width != bounds().size.width) placeSections();
  tile();
}

// Reloading and updates.

void TableView::reloadData() {
  recycleAll();
  selected_.clear();
  // Waiting updates describe the old rows, and the load below already reads their outcome.
  pending_.clear();
  loadData();
  setNeedsLayout();
}

// Inserts, deletes and reloads come through here. Outside a beginUpdates block a change is applied
// at once; inside, it joins the batch, and the last animation given is the one remembered.
void TableView::addUpdate(const std::function<void(ListUpdates&)>& change, TableViewRowAnimation animation) {
  change(pending_);
  lastRowAnimation_ = animation;
  if (updateDepth_ == 0) applyUpdates();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation) {
  addUpdate([&](ListUpdates& u) { u.reloadedItems.insert(indexPaths.begin(), indexPaths.end()); }, animation);
}

void TableView::reloadSections(const std::set<long>& sections, TableViewRowAnimation animation) {
  addUpdate([&](ListUpdates& u) { u.reloadedSections.insert(sections.begin(), sections.end()); }, animation);
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation) {
  addUpdate([&](ListUpdates& u) { u.insertedItems.insert(indexPaths.begin(), indexPaths.end()); }, animation);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation) {
  addUpdate([&](ListUpdates& u) { u.deletedItems.insert(indexPaths.begin(), indexPaths.end()); }, animation);
}

void TableView::insertSections(const std::set<long>& sections, TableViewRowAnimation animation) {
  addUpdate([&](ListUpdates& u) { u.insertedSections.insert(sections.begin(), sections.end()); }, animation);
}

void TableView::deleteSections(const std::set<long>& sections, TableViewRowAnimation animation) {
  addUpdate([&](ListUpdates& u) { u.deletedSections.insert(sections.begin(), sections.end()); }, animation);
}

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
  // An endUpdates without its begin is ignored; with nested blocks only the outermost applies.
  if (updateDepth_ == 0) return;
  if (--updateDepth_ == 0) applyUpdates();
}

// Cells of rows that survive keep their cell under the row's new index
// path; deleted and reloaded rows lose theirs, and the data source is asked
// for whatever is visible and has none. (The platform raises when the new
// counts do not add up; here the table simply shows the new data.)
void TableView::applyUpdates() {
  // Taken out and cleared first, so an update requested from a callback below starts a new batch.
  ListUpdates updates = pending_;
  pending_.clear();
  if (!dataLoaded_) return;  // nothing shown yet: read fresh on first need
  std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
  auto cells = std::move(visibleCells_);
  visibleCells_.clear();
  for (auto& [indexPath, cell] : cells) {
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
  // Headers and footers are asked again.
  auto cellsKept = std::move(kept);
  // Only headers and footers are left for this to recycle, as the kept cells are held in a local
  // map and stay in the view tree.
  recycleAll();
  selected_ = std::move(selected);
  loadData();
  for (auto& [indexPath, cell] : cellsKept) {
    // The data source may report fewer rows than the updates suggested, so a path past the end
    // gives up its cell and, below, its selection.
    if (validIndexPath(indexPath)) {
      visibleCells_[indexPath] = cell;
    } else {
      recycleCell(indexPath, cell);
    }
  }
  std::erase_if(selected_, [this](const IndexPath& p) { return !validIndexPath(p); });
  tile();
}

// Selection.

void TableView::setCellSelected(const IndexPath& indexPath, bool selected, bool animated) {
  if (selected) {
    selected_.insert(indexPath);
  } else {
    selected_.erase(indexPath);
  }
  auto it = visibleCells_.find(indexPath);
  if (it != visibleCells_.end() && it->second->isSelected() != selected) it->second->setSelected(selected, animated);
}

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                     TableViewScrollPosition scrollPosition) {
  ensureData();
  if (!indexPath) {
    for (const auto& selected : std::set(selected_)) setCellSelected(selected, false, animated);
    return;
  }
  if (!allowsSelection_ || !validIndexPath(*indexPath)) return;
  if (!allowsMultipleSelection_) {
    for (const auto& selected : std::set(selected_)) {
      if (selected != *indexPath) setCellSelected(selected, false, animated);
    }
  }
  setCellSelected(*indexPath, true, animated);
  if (scrollPosition != TableViewScrollPosition::none) scrollToRowAtIndexPath(*indexPath, scrollPosition, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
  setCellSelected(indexPath, false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
  return std::vector<IndexPath>(selected_.begin(), selected_.end());
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition scrollPosition,
                                       bool animated) {
  ensureData();
  // The platform raises for a row it does not have; nothing moves here.
  if (!validIndexPath(indexPath)) return;
  Rect row = rectForRowAtIndexPath(indexPath);
  EdgeInsets inset = adjustedContentInset();
  Point offset = contentOffset();
  double height = bounds().size.height;
  switch (scrollPosition) {
    case TableViewScrollPosition::none: scrollRectToVisible(row, animated); return;
    case TableViewScrollPosition::top: offset.y = row.minY() - inset.top; break;
    case TableViewScrollPosition::middle:
      // Centres the row in the space between the insets. With height 600, a top inset of 64, no
      // bottom inset and a row from 1000 to 1044, the offset is 1022 - 64 - 268 = 690.
      offset.y = row.midY() - inset.top - (height - inset.top - inset.bottom) / 2;
      break;
    // Puts the row's end at the lower inset: 1044 - 600 + 34 = 478 for a bottom inset of 34.
    case TableViewScrollPosition::bottom: offset.y = row.maxY() - height + inset.bottom; break;
  }
  setContentOffset(clampedContentOffset(offset), animated);
}

void TableView::userDeselect(const IndexPath& indexPath) {
  auto d = tableDelegate();
  // The delegate may name another row or answer none, which keeps the row selected.
  std::optional<IndexPath> target = d ? d->willDeselectRowAtIndexPath(*this, indexPath) : indexPath;
  if (!target) return;
  setCellSelected(*target, false, false);
  if (d) d->didDeselectRowAtIndexPath(*this, *target);
}

// A user's selection: willSelect (which may redirect or refuse), the
// previous row deselected in single selection, then didSelect.
void TableView::userSelect(const IndexPath& indexPath) {
  ensureData();
  // Editing mode has its own switch, so allowsSelection_ does not count during it.
  if (editing_ ? !allowsSelectionDuringEditing_ : !allowsSelection_) return;
  if (!validIndexPath(indexPath)) return;
  // With multiple selection a tap on a selected row takes it out again.
  if (allowsMultipleSelection_ && selected_.count(indexPath)) {
    userDeselect(indexPath);
    return;
  }
  auto d = tableDelegate();
  std::optional<IndexPath> target = d ? d->willSelectRowAtIndexPath(*this, indexPath) : indexPath;
  // The delegate's row is checked again, as it may differ from the tapped one.
  if (!target || !validIndexPath(*target)) return;
  if (!allowsMultipleSelection_) {
    for (const auto& previous : std::set(selected_)) {
      // Tapping the row already selected skips its deselection but still sends didSelect.
      if (previous != *target) userDeselect(previous);
    }
  }
  setCellSelected(*target, true, false);
  if (d) d->didSelectRowAtIndexPath(*this, *target);
}

void TableView::unhighlight() {
  if (!highlighted_) return;
  auto it = visibleCells_.find(*highlighted_);
  if (it != visibleCells_.end()) it->second->setHighlighted(false, false);
  highlighted_.reset();
}

// Highlights the touched row until the touch is cancelled or becomes a tap. The first call clears
// a highlight left from before, so at most one row is lit.
void TableView::contentTouchBegan(Point point) {
  unhighlight();
  if (editing_ ? !allowsSelectionDuringEditing_ : !allowsSelection_) return;
  auto indexPath = indexPathForRowAtPoint(point);
  if (!indexPath) return;
  auto d = tableDelegate();
  if (d && !d->shouldHighlightRowAtIndexPath(*this, *indexPath)) return;
  auto it = visibleCells_.find(*indexPath);
  if (it == visibleCells_.end()) return;
  Point inCell = it->second->convertPointFromView(point, this);
  // A touch on the detail button belongs to the button, so the row stays unlit.
  if (it->second->hasDetailButton() && it->second->accessoryRect().containsPoint(inCell)) return;
  it->second->setHighlighted(true, false);
  highlighted_ = indexPath;
}

void TableView::contentTouchCancelled() { unhighlight(); }

void TableView::contentTapped(Point point) {
  unhighlight();
  auto indexPath = indexPathForRowAtPoint(point);
  if (!indexPath) return;
  if (auto cell = cellForRowAtIndexPath(*indexPath)) {
    Point inCell = cell->convertPointFromView(point, this);
    // The detail button reports to the delegate instead of selecting. It answers even when
    // selection is off, since that check is made in userSelect.
    if (cell->hasDetailButton() && cell->accessoryRect().containsPoint(inCell)) {
      if (auto d = tableDelegate()) d->accessoryButtonTappedForRowWithIndexPath(*this, *indexPath);
      return;
    }
  }
  userSelect(*indexPath);
}

void TableView::outlineFields(std::vector<std::string>& fields) const {
  ScrollView::outlineFields(fields);
  if (style_ == TableViewStyle::grouped) fields.push_back("grouped");
  if (editing_) fields.push_back("editing");
}

}  // namespace platform::ui
