/*
 * Extends the collection view delegate with optional measurements for a flow layout: item sizes,
 * section insets, spacings, and header and footer sizes. Each default answers nullopt, so a
 * delegate can override one measurement and leave the rest to the layout. CollectionViewController
 * inherits these defaults and passes itself as the delegate, so its subclasses can override them
 * directly.
 */
#pragma once
#include <optional>

#include "platform/ui/CollectionViewDelegate.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class CollectionViewLayout;

// The questions a flow layout asks the collection view's delegate, per item
// or section; nullopt leaves the layout's own value.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
 public:
  // The layout arrives as the base type, so an override that needs members of a concrete layout
  // must cast it.
  virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView& collectionView, CollectionViewLayout& layout,
                                                     const IndexPath& indexPath) {
    return std::nullopt;
  }
  virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView& collectionView,
                                                           CollectionViewLayout& layout, long section) {
    return std::nullopt;
  }
  // Zero is an answer, not a missing one: returning 0.0 gives an optional that holds a value,
  // unlike nullopt.
  virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView& collectionView,
                                                                    CollectionViewLayout& layout, long section) {
    return std::nullopt;
  }
  virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView& collectionView,
                                                                         CollectionViewLayout& layout, long section) {
    return std::nullopt;
  }
  virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView& collectionView,
                                                              CollectionViewLayout& layout, long section) {
    return std::nullopt;
  }
  virtual std::optional<Size> referenceSizeForFooterInSection(CollectionView& collectionView,
                                                              CollectionViewLayout& layout, long section) {
    return std::nullopt;
  }
};

}  // namespace platform::ui
