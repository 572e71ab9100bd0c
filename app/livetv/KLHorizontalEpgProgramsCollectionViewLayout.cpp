/*
 * Gives each section a row of fixed height and each item an x and width taken from the data
 * source. prepareLayout computes all frames once and files them by index path and by row; the two
 * attribute lookups only read what it left, so they answer for its latest run. While frames are
 * made, sectionCellOffset_ gathers each row's right end, from which the content width is taken.
 */
#include "livetv/KLHorizontalEpgProgramsCollectionViewLayout.h"

#include <algorithm>
#include <cmath>

#include "livetv/KLEpgGridGeometry.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewLayoutAttributes.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

void KLHorizontalEpgProgramsCollectionViewLayout::prepareLayout() {
  layoutInfo_.clear();
  ordered_.clear();
  rowStarts_.clear();
  sectionCellOffset_.clear();
  rowHeight_ = static_cast<double>(KLEpgGridGeometry::rowHeight(Pavkit::isPad()));
  auto* collectionView = this->collectionView();
  if (!collectionView) return;
  sections_ = collectionView->numberOfSections();
  const bool rtl = Pavkit::isRTL();
  for (long section = 0; section < sections_; ++section) {
    // Index in ordered_ where the row begins. Rows of 3, 1 and 2 items give 0, 3, 4 and, with the
    // closing entry after the loop, 6, so row r always ends where entry r + 1 begins.
    rowStarts_.push_back(ordered_.size());
    sectionCellOffset_[section] = 0;
    const long items = collectionView->numberOfItemsInSection(section);
    for (long i = 0; i < items; ++i) {
      // Right to left, later programmes lie further left, so walking backwards keeps ordered_
      // running from left to right.
      const long item = rtl ? items - 1 - i : i;
      const auto indexPath = ui::IndexPath::indexPathForItem(item, section);
      auto attributes = ui::CollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(indexPath);
      attributes->setFrame(frameForItemAtIndexPath(indexPath));
      layoutInfo_[indexPath] = attributes;
      ordered_.push_back(attributes);
    }
  }
  rowStarts_.push_back(ordered_.size());
}

ui::Rect KLHorizontalEpgProgramsCollectionViewLayout::frameForItemAtIndexPath(const ui::IndexPath& indexPath) {
  const long section = indexPath.section();
  double width = 200;
  // Without a data source of the right kind, cells are 200 wide and follow one another: 0, 200,
  // 400.
  double x = sectionCellOffset_[section];
  auto source = collectionView() ? std::dynamic_pointer_cast<KLHorizontalEpgProgramsCollectionViewLayoutDataSource>(
                                       collectionView()->dataSource())
                                 : nullptr;
  if (source) {
    width = static_cast<double>(source->widthForCellAtIndexPath(indexPath));
    // Every cell's origin comes from its programme's start, the first
    // one's 0 included.
    x = static_cast<double>(source->positionForCellAtIndexPath(indexPath));
  }
  sectionCellOffset_[section] = std::max(sectionCellOffset_[section], x + width);
  const double h = static_cast<double>(KLEpgGridGeometry::rowHeight(Pavkit::isPad()));
  return {x, static_cast<double>(section) * h, width, h};
}

// An empty row's cell spans the whole range, so such rows count towards the width too.
ui::Size KLHorizontalEpgProgramsCollectionViewLayout::collectionViewContentSize() {
  double width = 0;
  for (const auto& [section, offset] : sectionCellOffset_) width = std::max(width, offset);
  const double h = static_cast<double>(KLEpgGridGeometry::rowHeight(Pavkit::isPad()));
  return {width, h * static_cast<double>(sections_)};
}

std::vector<ui::CollectionViewLayout::AttributesPtr>
KLHorizontalEpgProgramsCollectionViewLayout::layoutAttributesForElementsInRect(ui::Rect rect) {
  std::vector<AttributesPtr> found;
  // Fewer than two entries means there are no rows: with zero sections only the closing entry
  // exists.
  if (rowStarts_.size() < 2 || rowHeight_ <= 0 || rect.isEmpty()) return found;
  // Row r lies from r × height to the next: a thousand channels' day is
  // tens of thousands of cells, and a frame asks for a screenful of rows.
  const long rows = static_cast<long>(rowStarts_.size()) - 1;
  // One row is added on each side and the intersection test drops what is not needed. With rows 60
  // high, a rect from 130 to 250 looks at rows 1 to 5. A rect above the grid is clamped to row 0;
  // for one far below, first becomes the row count and the loop does not run.
  const long first = std::clamp(static_cast<long>(std::floor(rect.minY() / rowHeight_)) - 1, 0L, rows);
  const long last = std::clamp(static_cast<long>(std::floor(rect.maxY() / rowHeight_)) + 1, 0L, rows - 1);
  for (long row = first; row <= last && row < rows; ++row) {
    for (std::size_t i = rowStarts_[static_cast<std::size_t>(row)]; i < rowStarts_[static_cast<std::size_t>(row) + 1]; ++i)
      if (ordered_[i]->frame().intersects(rect)) found.push_back(ordered_[i]);
  }
  return found;
}

ui::CollectionViewLayout::AttributesPtr KLHorizontalEpgProgramsCollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const ui::IndexPath& indexPath) {
  auto it = layoutInfo_.find(indexPath);
  return it == layoutInfo_.end() ? nullptr : it->second;
}

}  // namespace lumidor
