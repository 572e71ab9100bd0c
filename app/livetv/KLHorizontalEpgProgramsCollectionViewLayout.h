#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/CollectionViewLayout.h"

namespace lumidor {

// What the grid's layout asks its collection view's data source: each
// cell's width and x origin, in points.
class KLHorizontalEpgProgramsCollectionViewLayoutDataSource {
 public:
  virtual ~KLHorizontalEpgProgramsCollectionViewLayoutDataSource() = default;
  virtual long widthForCellAtIndexPath(const platform::ui::IndexPath& indexPath) = 0;
  virtual long positionForCellAtIndexPath(const platform::ui::IndexPath& indexPath) = 0;
};

// The programme grid's layout: one row per section, row height 100 on a
// tablet and 50 on a phone, each cell at the width and origin the data
// source gives. Frames are made once per prepareLayout; a rectangle query
// looks only at the rows it crosses.
class KLHorizontalEpgProgramsCollectionViewLayout : public platform::ui::CollectionViewLayout {
 public:
  static constexpr const char* kCellKind = "KLHorizontalEpgProgramsCollectionViewCell";

  void prepareLayout() override;
  platform::ui::Size collectionViewContentSize() override;
  std::vector<AttributesPtr> layoutAttributesForElementsInRect(platform::ui::Rect rect) override;
  AttributesPtr layoutAttributesForItemAtIndexPath(const platform::ui::IndexPath& indexPath) override;

  // The x at which each section's next cell would start.
  const std::map<long, double>& sectionCellOffset() const { return sectionCellOffset_; }

 private:
  platform::ui::Rect frameForItemAtIndexPath(const platform::ui::IndexPath& indexPath);

  std::map<platform::ui::IndexPath, AttributesPtr> layoutInfo_;
  std::vector<AttributesPtr> ordered_;
  // Where each row's cells begin in ordered_, and where the last one's end.
  std::vector<std::size_t> rowStarts_;
  double rowHeight_ = 0;
  std::map<long, double> sectionCellOffset_;
  long sections_ = 0;
};

}  // namespace lumidor
