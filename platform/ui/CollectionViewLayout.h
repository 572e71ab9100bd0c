#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"

namespace platform::ui {

class CollectionView;
class CollectionViewLayoutAttributes;

// What places a collection view's cells and supplementary views. The
// collection view calls prepareLayout before it asks anything after an
// invalidation, then the content size and the attributes of the elements
// in its visible rectangle. Subclass and override; the base places nothing.
class CollectionViewLayout {
 public:
  using AttributesPtr = std::shared_ptr<CollectionViewLayoutAttributes>;

  CollectionViewLayout() = default;
  virtual ~CollectionViewLayout();
  CollectionViewLayout(const CollectionViewLayout&) = delete;
  CollectionViewLayout& operator=(const CollectionViewLayout&) = delete;

  // The collection view using this layout (it clears this when it lets go).
  CollectionView* collectionView() const { return collectionView_; }

  virtual void prepareLayout() {}
  virtual Size collectionViewContentSize() { return {}; }
  virtual std::vector<AttributesPtr> layoutAttributesForElementsInRect(Rect rect) { return {}; }
  virtual AttributesPtr layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) { return nullptr; }
  virtual AttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                   const IndexPath& indexPath) {
    return nullptr;
  }
  // Asked whenever the collection view's bounds change (scrolling too).
  virtual bool shouldInvalidateLayoutForBoundsChange(Rect newBounds) { return false; }
  // The layout is prepared again before it is next asked.
  virtual void invalidateLayout();
  // Items were added at the end of a section, nothing else changed: a
  // layout that can place only them does so and answers true; false (the
  // default) has it prepared again.
  virtual bool layoutAppendedItems(long section, long firstItem) { return false; }

 private:
  friend class CollectionView;
  CollectionView* collectionView_ = nullptr;
};
using CollectionViewLayoutPtr = std::shared_ptr<CollectionViewLayout>;

}  // namespace platform::ui
