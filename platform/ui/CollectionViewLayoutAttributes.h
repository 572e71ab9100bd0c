#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"

namespace platform::ui {

enum class CollectionElementCategory : long { cell = 0, supplementaryView = 1, decorationView = 2 };

// The kinds of the flow layout's section headers and footers, by the
// platform's names (layouts and data sources compare these strings).
inline constexpr const char* CollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
inline constexpr const char* CollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

// Where and how a layout places one element of a collection view. The
// frame is the centre and size (the transform applies about the centre).
class CollectionViewLayoutAttributes {
 public:
  static std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForCellWithIndexPath(
      const IndexPath& indexPath);
  static std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
      const std::string& kind, const IndexPath& indexPath);

  CollectionViewLayoutAttributes() = default;
  virtual ~CollectionViewLayoutAttributes() = default;
  // A copy of the same class (layouts hand out copies of what they keep).
  virtual std::shared_ptr<CollectionViewLayoutAttributes> copy() const;

  Rect frame() const;
  void setFrame(Rect frame);
  Point center() const { return center_; }
  void setCenter(Point center) { center_ = center; }
  Size size() const { return size_; }
  void setSize(Size size) { size_ = size; }
  const IndexPath& indexPath() const { return indexPath_; }
  void setIndexPath(const IndexPath& indexPath) { indexPath_ = indexPath; }
  CollectionElementCategory representedElementCategory() const { return category_; }
  // The kind of a supplementary or decoration view; nullopt for a cell.
  const std::optional<std::string>& representedElementKind() const { return kind_; }
  long zIndex() const { return zIndex_; }
  void setZIndex(long z) { zIndex_ = z; }
  double alpha() const { return alpha_; }
  void setAlpha(double alpha) { alpha_ = alpha; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  const AffineTransform& transform() const { return transform_; }
  void setTransform(const AffineTransform& transform) { transform_ = transform; }

 private:
  Point center_;
  Size size_;
  IndexPath indexPath_;
  CollectionElementCategory category_ = CollectionElementCategory::cell;
  std::optional<std::string> kind_;
  long zIndex_ = 0;
  double alpha_ = 1;
  bool hidden_ = false;
  AffineTransform transform_;
};
using CollectionViewLayoutAttributesPtr = std::shared_ptr<CollectionViewLayoutAttributes>;

}  // namespace platform::ui
