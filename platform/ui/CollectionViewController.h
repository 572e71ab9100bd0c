#pragma once
#include <memory>

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class CollectionViewLayout;

// A controller whose view is a collection view with the given layout, and
// itself as its data source and delegate (the app's subclasses answer the
// items). The data is read the first time the view is about to appear;
// selected items are cleared each time unless clearsSelectionOnViewWillAppear
// is off. Main thread only.
class CollectionViewController : public ViewController,
                                 public CollectionViewDataSource,
                                 public CollectionViewDelegateFlowLayout {
 public:
  // initWithCollectionViewLayout.
  explicit CollectionViewController(std::shared_ptr<CollectionViewLayout> layout);

  std::shared_ptr<CollectionView> collectionView();
  const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
  bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
  void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelection_ = clears; }

  // No items unless a subclass answers.
  long numberOfItemsInSection(CollectionView& collectionView, long section) override { return 0; }
  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& collectionView,
                                                             const IndexPath& indexPath) override {
    return nullptr;
  }

  void loadView() override;
  void viewWillAppear(bool animated) override;

 private:
  std::shared_ptr<CollectionViewLayout> layout_;
  bool clearsSelection_ = true;
  bool loadedData_ = false;
};

}  // namespace platform::ui
