#pragma once
#include <memory>
#include <string>

#include "platform/ui/IndexPath.h"

namespace platform::ui {

class CollectionView;
class CollectionViewCell;
class CollectionReusableView;

// What a collection view asks of its data. Items and cells are required.
class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;

  virtual long numberOfSectionsInCollectionView(CollectionView& collectionView) { return 1; }
  virtual long numberOfItemsInSection(CollectionView& collectionView, long section) = 0;
  // A nullptr answer shows an empty cell (the platform would raise).
  virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& collectionView,
                                                                     const IndexPath& indexPath) = 0;
  // For the supplementary views the layout places; nullptr shows none.
  virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElementOfKind(CollectionView& collectionView,
                                                                                    const std::string& kind,
                                                                                    const IndexPath& indexPath) {
    return nullptr;
  }
};

}  // namespace platform::ui
