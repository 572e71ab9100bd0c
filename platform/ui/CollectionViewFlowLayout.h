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
  // Lines before the section's last one stay; that line and the new items
  // are laid out again and what follows the section moves along.
  bool layoutAppendedItems(long section, long firstItem) override;

 private:
  // A line of items: [first, last), where it starts along the scrolling
  // direction and its length there.
  struct Line {
    std::size_t first = 0, last = 0;
    double main = 0, length = 0;
  };
  // What a section was laid out with, so items added at its end continue it.
  struct Metrics {
    EdgeInsets inset;
    double lineSpacing = 0, interSpacing = 0;
    Size headerSize, footerSize;
    bool operator==(const Metrics&) const = default;
  };
  struct Section {
    AttributesPtr header;
    AttributesPtr footer;
    std::vector<AttributesPtr> items;
    std::vector<Line> lines;
    Metrics metrics;
    double itemsStart = 0;  // where its first line starts
    double end = 0;         // after its footer
  };
  std::shared_ptr<CollectionViewDelegateFlowLayout> flowDelegate() const;
  void changed();
  Metrics metricsOf(long section);
  double crossTotal() const;
  // Places the section's items from `firstItem` (a line's first) in lines
  // from `main`; answers where the last line ends.
  double layoutLines(Section& section, long s, std::size_t firstItem, double main);
  // The footer after the items ending at `main`; answers the section's end.
  double finishSection(Section& section, long s, double main);
  void flipItems(const Section& section, std::size_t firstItem) const;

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
  EdgeInsets preparedForInset_;
  bool preparedRightToLeft_ = false;
};

}  // namespace platform::ui
