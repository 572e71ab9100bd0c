/*
 * Creates a collection view wired to the controller, then loads its data and clears its selection
 * as it appears.
 */
#include "platform/ui/CollectionViewController.h"

#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Screen.h"

namespace platform::ui {

CollectionViewController::CollectionViewController(std::shared_ptr<CollectionViewLayout> layout)
    : layout_(std::move(layout)) {}

void CollectionViewController::loadView() {
  auto view = std::make_shared<CollectionView>(Screen::mainScreen().bounds(), layout_);
  // Needs a shared_ptr to own the controller already, so this cannot run in the constructor. The
  // view receives only weak pointers, which avoids an ownership cycle.
  auto self = std::static_pointer_cast<CollectionViewController>(shared_from_this());
  view->setDataSource(std::weak_ptr<CollectionViewDataSource>(self));
  view->setDelegate(std::weak_ptr<ScrollViewDelegate>(std::static_pointer_cast<CollectionViewDelegateFlowLayout>(self)));
  setView(view);
}

std::shared_ptr<CollectionView> CollectionViewController::collectionView() {
  return std::dynamic_pointer_cast<CollectionView>(view());
}

void CollectionViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  auto view = std::dynamic_pointer_cast<CollectionView>(viewIfLoaded());
  if (!view) return;
  if (!loadedData_) {
    // Never reset, so later appearances skip the reload.
    loadedData_ = true;
    view->reloadData();
  }
  if (clearsSelection_) {
    // The selected paths come back as a separate vector, so deselecting does not disturb this
    // loop.
    for (auto& indexPath : view->indexPathsForSelectedItems()) view->deselectItemAtIndexPath(indexPath, animated);
  }
}

}  // namespace platform::ui
