#pragma once
#include <vector>

#include "platform/ui/CollectionViewLayout.h"

namespace platform::ui {

class CollectionViewDelegateFlowLayout;

enum class CollectionViewScrollDirection : long { vertical = 0, horizontal = 1 };

// The platform's flow layout: items fill lines across the scrolling
// direction (rows when scrolling vertically, columns when horizontally),
// a line breaking when the next item would not fit between the section's
// insets. Items of a line are centred on the line's cross axis.
//
// Spreading: a full line (one that is not the last of its section and
// holds more than one item) spreads its remaining room evenly between its
// items, so its first and last items touch the insets; the last line of a
// section and a line of one item keep the minimum spacing from the leading
// inset. Headers and footers span the whole width (or height) across,
// before and after the section's insets. The delegate (a
// CollectionViewDelegateFlowLayout) may answer per item and per section.
// estimatedItemSize is recorded only: items take itemSize or the delegate's.
class CollectionViewFlowLayout : public CollectionViewLayout {
 public:
  CollectionViewFlowLayout();
  ~CollectionViewFlowLayout() override;

  CollectionViewScrollDirection scrollDirection() const { return scrollDirection_; }
  void setScrollDirection(CollectionViewScrollDirection direction);
  Size itemSize() const { return itemSize_; }
  void setItemSize(Size size);
  Size estimatedItemSize() const { return estimatedItemSize_; }
  void setEstimatedItemSize(Size size) { estimatedItemSize_ = size; }
  double minimumLineSpacing() const { return minimumLineSpacing_; }
  void setMinimumLineSpacing(double spacing);
  double minimumInteritemSpacing() const { return minimumInteritemSpacing_; }
  void setMinimumInteritemSpacing(double spacing);
  EdgeInsets sectionInset() const { return sectionInset_; }
  void setSectionInset(EdgeInsets inset);
  Size headerReferenceSize() const { return headerReferenceSize_; }
  void setHeaderReferenceSize(Size size);
  Size footerReferenceSize() const { return footerReferenceSize_; }
  void setFooterReferenceSize(Size size);

  void prepareLayout() override;
  Size collectionViewContentSize() override { return contentSize_; }
  std::vector<AttributesPtr> layoutAttributesForElementsInRect(Rect rect) override;
  AttributesPtr layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) override;
  AttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                           const IndexPath& indexPath) override;
  // When the size changes (lines depend on it), not when the offset does.
  bool shouldInvalidateLayoutForBoundsChange(Rect newBounds) override;

 private:
  struct Section {
    AttributesPtr header;
    AttributesPtr footer;
    std::vector<AttributesPtr> items;
  };
  std::shared_ptr<CollectionViewDelegateFlowLayout> flowDelegate() const;
  void changed();

  CollectionViewScrollDirection scrollDirection_ = CollectionViewScrollDirection::vertical;
  Size itemSize_{50, 50};
  Size estimatedItemSize_;
  double minimumLineSpacing_ = 10;
  double minimumInteritemSpacing_ = 10;
  EdgeInsets sectionInset_;
  Size headerReferenceSize_;
  Size footerReferenceSize_;

  std::vector<Section> sections_;
  Size contentSize_;
  Size preparedForSize_;
};

}  // namespace platform::ui
