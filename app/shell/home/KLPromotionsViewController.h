#pragma once
#include <memory>
#include <vector>

#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "shell/home/KLContentWidgetLayoutViewController.h"

namespace platform::ui {
class CollectionView;
}

namespace lumidor {

class Promotion;

// The promotions main screen: the operator's promotions in a grid of poster
// cells, three columns on a tablet and two on a phone, fetched on the
// screen's first appearance. A tap opens the promotion's web page, or the
// options screen with the promotion as its only item.
class KLPromotionsViewController : public KLContentWidgetLayoutViewController,
                                   public platform::ui::CollectionViewDataSource,
                                   public platform::ui::CollectionViewDelegateFlowLayout {
 public:
  using Promotions = std::vector<std::shared_ptr<Promotion>>;

  KLPromotionsViewController() = default;
  static void registerScreen();

  const std::shared_ptr<platform::ui::CollectionView>& promotionsCollectionView() const { return collectionView_; }
  const Promotions& contentData() const { return contentData_; }
  bool onInit() const { return onInit_; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  void showOptionsForPromotion(const std::shared_ptr<Promotion>& promotion);
  // The separator of a row's cell: on a tablet none at the end of a row of
  // three (its start in right-to-left); on a phone none.
  static bool separatorForRow(long row);

  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  void didSelectItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                const platform::ui::IndexPath& indexPath) override;

 private:
  std::shared_ptr<platform::ui::CollectionView> collectionView_;
  Promotions contentData_;
  bool onInit_ = true;
};

}  // namespace lumidor
