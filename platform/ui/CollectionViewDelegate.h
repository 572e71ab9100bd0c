/*
 * Defines the calls through which a collection view asks permission for touches and selection and
 * reports views coming and going. Every method has a default body, so a delegate overrides just
 * the ones it needs. The questions default to true and the notifications do nothing.
 */
#pragma once
#include <memory>
#include <string>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollViewDelegate.h"

namespace platform::ui {

class CollectionView;
class CollectionViewCell;
class CollectionReusableView;

// What a collection view tells and asks its delegate, besides the scroll calls.
class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool shouldHighlightItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {
    return true;
  }
  virtual bool shouldSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {
    return true;
  }
  virtual void didSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {}
  virtual bool shouldDeselectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {
    return true;
  }
  // The collection view's contract is that deselecting by code makes no delegate calls, so state
  // kept here does not follow the clearing done in CollectionViewController::viewWillAppear.
  virtual void didDeselectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {}

  virtual void willDisplayCell(CollectionView& collectionView, const std::shared_ptr<CollectionViewCell>& cell,
                               const IndexPath& indexPath) {}
  // Cells are reused by identifier, so a pointer kept after this call may later show a different
  // item.
  virtual void didEndDisplayingCell(CollectionView& collectionView, const std::shared_ptr<CollectionViewCell>& cell,
                                    const IndexPath& indexPath) {}
  // The kind comes with the index path because the collection view keys supplementary views by
  // both; two kinds can share one path.
  virtual void willDisplaySupplementaryView(CollectionView& collectionView,
                                            const std::shared_ptr<CollectionReusableView>& view,
                                            const std::string& kind, const IndexPath& indexPath) {}
  virtual void didEndDisplayingSupplementaryView(CollectionView& collectionView,
                                                 const std::shared_ptr<CollectionReusableView>& view,
                                                 const std::string& kind, const IndexPath& indexPath) {}
};

}  // namespace platform::ui
