/*
 * Works out every frame in one pass and answers later queries from the stored results.
 * prepareLayout stacks each section's cells downwards in its own column, with heights asked of the
 * data source, and puts the footer below the tallest column. The content size and the lookups read
 * what that pass left, so they are valid only after it.
 */
#include "livetv/KLVerticalEpgProgramsCollectionViewLayout.h"

#include <algorithm>
#include <cmath>

#include "pavkit/Pavkit.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewLayoutAttributes.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

void KLVerticalEpgProgramsCollectionViewLayout::prepareLayout() {
  cells_.clear();
  ordered_.clear();
  sectionCellOffset_.clear();
  footer_.reset();
  auto* collectionView = this->collectionView();
  if (!collectionView) return;
  const bool tablet = Pavkit::isPad();
  width_ = collectionView->bounds().size.width;
  // The column width is cut to a whole number: a view 1000 wide gives columns of 333 and leaves 1
  // unused at the right.
  const double w = std::trunc(width_ / 3);
  // A data source without this interface gives null, and every cell then gets the ordinary row
  // height.
  auto source = std::dynamic_pointer_cast<KLVerticalEpgProgramsCollectionViewLayoutDataSource>(collectionView->dataSource());
  const long sections = collectionView->numberOfSections();
  for (long s = 0; s < sections; ++s) {
    const long items = collectionView->numberOfItemsInSection(s);
    for (long r = 0; r < items; ++r) {
      const auto indexPath = ui::IndexPath::indexPathForItem(r, s);
      const double height = static_cast<double>(source ? source->heightForCellAtIndexPath(indexPath) : rowHeight(tablet));
      // The running bottom of the column, created as 0 at its first cell. On a phone, heights 50,
      // 150 and 50 give tops of 0, 50 and 200 and leave 250 here. A section without items gets no
      // entry.
      double& y = sectionCellOffset_[s];
      auto attributes = ui::CollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(indexPath);
      attributes->setFrame({w * static_cast<double>(s), y, w, height});
      y += height;
      cells_[indexPath] = attributes;
      ordered_.push_back(attributes);
    }
  }
  // The one footer belongs to section 0 under a fixed item number, and a lookup must use that same
  // path to find it.
  footer_ = ui::CollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
      ui::CollectionElementKindSectionFooter, ui::IndexPath::indexPathForItem(kFooterItem, 0));
  footer_->setFrame({0, longestColumn(), width_, static_cast<double>(footerHeight(tablet))});
}

double KLVerticalEpgProgramsCollectionViewLayout::longestColumn() const {
  double longest = 0;
  for (const auto& [section, y] : sectionCellOffset_) longest = std::max(longest, y);
  return longest;
}

// The footer's height is included even when its button is hidden. On a phone with a longest column
// of 400, the content is 440 high.
ui::Size KLVerticalEpgProgramsCollectionViewLayout::collectionViewContentSize() {
  return {width_, longestColumn() + static_cast<double>(footerHeight(Pavkit::isPad()))};
}

std::vector<ui::CollectionViewLayout::AttributesPtr> KLVerticalEpgProgramsCollectionViewLayout::layoutAttributesForElementsInRect(
    ui::Rect rect) {
  std::vector<AttributesPtr> found;
  for (const auto& attributes : ordered_)
    if (attributes->frame().intersects(rect)) found.push_back(attributes);
  if (footer_ && footer_->frame().intersects(rect)) found.push_back(footer_);
  return found;
}

ui::CollectionViewLayout::AttributesPtr KLVerticalEpgProgramsCollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const ui::IndexPath& indexPath) {
  auto it = cells_.find(indexPath);
  return it == cells_.end() ? nullptr : it->second;
}

ui::CollectionViewLayout::AttributesPtr KLVerticalEpgProgramsCollectionViewLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string&, const ui::IndexPath& indexPath) {
  // The kind is not looked at; the index path alone decides.
  return footer_ && footer_->indexPath() == indexPath ? footer_ : nullptr;
}

// Scrolling moves the bounds without changing their width, so the frames are kept; only a new
// width changes the columns.
bool KLVerticalEpgProgramsCollectionViewLayout::shouldInvalidateLayoutForBoundsChange(ui::Rect newBounds) {
  return newBounds.size.width != width_;
}

}  // namespace lumidor
