/*
 * Creates and copies the records that describe placed elements. The two factories differ in that a
 * cell keeps the default category and no kind, while a supplementary view gets both set.
 */
#include "platform/ui/CollectionViewLayoutAttributes.h"

namespace platform::ui {

std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(
    const IndexPath& indexPath) {
  auto attributes = std::make_shared<CollectionViewLayoutAttributes>();
  attributes->indexPath_ = indexPath;
  return attributes;
}

std::shared_ptr<CollectionViewLayoutAttributes>
CollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                          const IndexPath& indexPath) {
  auto attributes = std::make_shared<CollectionViewLayoutAttributes>();
  attributes->indexPath_ = indexPath;
  attributes->category_ = CollectionElementCategory::supplementaryView;
  attributes->kind_ = kind;
  return attributes;
}

// Copies the base class only, so a subclass with fields of its own must override this to keep
// them.
std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewLayoutAttributes::copy() const {
  return std::make_shared<CollectionViewLayoutAttributes>(*this);
}

// Derived, not stored: centre (60, 45) with size 100 by 50 gives the origin (10, 20). The
// transform is not applied.
Rect CollectionViewLayoutAttributes::frame() const {
  return Rect(center_.x - size_.width / 2, center_.y - size_.height / 2, size_.width, size_.height);
}

void CollectionViewLayoutAttributes::setFrame(Rect frame) {
  center_ = frame.mid();
  size_ = {frame.width(), frame.height()};
}

}  // namespace platform::ui
