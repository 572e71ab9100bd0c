/*
 * Passes a layout's invalidation on to the collection view using it; without one, nothing happens.
 */
#include "platform/ui/CollectionViewLayout.h"

#include "platform/ui/CollectionView.h"

namespace platform::ui {

CollectionViewLayout::~CollectionViewLayout() = default;

void CollectionViewLayout::invalidateLayout() {
  if (collectionView_) collectionView_->layoutDidInvalidate();
}

}  // namespace platform::ui
