#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/CollectionViewLayout.h"

namespace lumidor {

// What the columns' layout asks its collection view's data source: the
// height of each cell (a big cell is three rows).
class KLVerticalEpgProgramsCollectionViewLayoutDataSource {
 public:
  virtual ~KLVerticalEpgProgramsCollectionViewLayoutDataSource() = default;
  virtual long heightForCellAtIndexPath(const platform::ui::IndexPath& indexPath) = 0;
};

// The vertical guide's programme columns: three columns of a third of the
// width each, cells stacked by their heights, and the next-day footer
// under the longest column.
class KLVerticalEpgProgramsCollectionViewLayout : public platform::ui::CollectionViewLayout {
 public:
  static constexpr const char* kCellIdentifier = "KLVerticalEpgProgramsCollectionViewCell";
  static constexpr const char* kFooterIdentifier = "KLVerticalEpgProgramsCollectionViewSectionFooter";
  static constexpr long kFooterItem = 666;

  static long rowHeight(bool tablet) { return tablet ? 70 : 50; }
  static long bigCellHeight(bool tablet) { return tablet ? 210 : 150; }
  static long footerHeight(bool tablet) { return tablet ? 70 : 40; }

  void prepareLayout() override;
  platform::ui::Size collectionViewContentSize() override;
  std::vector<AttributesPtr> layoutAttributesForElementsInRect(platform::ui::Rect rect) override;
  AttributesPtr layoutAttributesForItemAtIndexPath(const platform::ui::IndexPath& indexPath) override;
  AttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                           const platform::ui::IndexPath& indexPath) override;
  bool shouldInvalidateLayoutForBoundsChange(platform::ui::Rect newBounds) override;

 private:
  double longestColumn() const;

  std::map<platform::ui::IndexPath, AttributesPtr> cells_;
  std::vector<AttributesPtr> ordered_;
  AttributesPtr footer_;
  std::map<long, double> sectionCellOffset_;
  double width_ = 0;
};

}  // namespace lumidor
