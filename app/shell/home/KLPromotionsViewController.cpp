/*
 * Fetches promotions into a grid and routes a tap to a web page or the options screen. viewDidLoad
 * builds the collection view with this controller as its data source and delegate; the first
 * viewDidAppear then sends the request. The reply replaces contentData_ and reloads the grid,
 * whose callbacks read their counts and items from that vector.
 */
#include "shell/home/KLPromotionsViewController.h"

#include "core/KLUserStorage.h"
#include "core/Util.h"
#include "pavkit/Pavkit.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Promotion.h"
#include "pipeline/PromotionsAPI.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "shell/controls/KLContentSearchVODCollectionViewCell.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

void KLPromotionsViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLPromotionsViewController>({"KLPromotionsViewController"});
}

void KLPromotionsViewController::viewDidLoad() {
  KLContentWidgetLayoutViewController::viewDidLoad();
  setScreenName("Promotions");
  // Arms the single fetch that viewDidAppear makes and then disarms.
  onInit_ = true;
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::vertical);
  // Both spacings must stay zero: sizeForItemAtIndexPath hands out exact thirds or halves of the
  // width, so a gap between items would push the last cell of a row onto the next line.
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  layout->setSectionInset({20, 0, 10, 0});
  auto root = view();
  collectionView_ = std::make_shared<ui::CollectionView>(root->bounds(), layout);
  collectionView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  auto self = std::static_pointer_cast<KLPromotionsViewController>(shared_from_this());
  // The controller owns the collection view, so the references back to it are weak to avoid a
  // cycle.
  collectionView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self));
  collectionView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self));
  collectionView_->setPagingEnabled(false);
  collectionView_->setBackgroundColor(ui::Color::clearColor());
  collectionView_->setShowsVerticalScrollIndicator(true);
  collectionView_->setShowsHorizontalScrollIndicator(false);
  collectionView_->setBounces(true);
  collectionView_->setAlwaysBounceVertical(true);
  collectionView_->registerClassForCellWithReuseIdentifier<KLContentSearchVODCollectionViewCell>(
      KLContentSearchVODCollectionViewCell::kReuseIdentifier);
  collectionView_->setAccessibilityIdentifier("promotions collection view");
  // sizeForItemAtIndexPath subtracts these side insets, so two columns still fit when they are
  // set.
  if (Util::isPhoneX()) collectionView_->setContentInset({0, 20, 0, 20});
  root->addSubview(collectionView_);
}

void KLPromotionsViewController::viewDidAppear(bool animated) {
  KLContentWidgetLayoutViewController::viewDidAppear(animated);
  if (!onInit_) return;
  // Cleared before the request goes out, so a reappearance while the reply is pending does not
  // send a second one.
  onInit_ = false;
  std::weak_ptr<KLPromotionsViewController> weak =
      std::static_pointer_cast<KLPromotionsViewController>(shared_from_this());
  KolvaneSdk::sharedInstance().promotionsAPI()->all(
      [weak](std::optional<PromotionsAPI::Promotions> promotions, platform::ErrorPtr error) {
        // The reply can arrive after the screen is gone; it is then dropped.
        auto self = weak.lock();
        if (!self) return;
        if (error) {
          platform::base::SystemLog::write(
              platform::base::format("Failed to fetch promotions. Error: %@", error->localizedDescription()));
          self->handleError(error);
          return;
        }
        // A reply with neither an error nor a list counts as an empty list. On an error the
        // earlier return leaves the old contents in place.
        self->contentData_ = promotions.value_or(Promotions{});
        self->collectionView_->reloadData();
      });
}

bool KLPromotionsViewController::separatorForRow(long row) {
  if (!Pavkit::isPad()) return false;
  // Left to right, rows 0 and 1 get a separator and row 2 does not, as (2 + 1) % 3 is 0. Right to
  // left, row 0 is the one without, and rows 1 and 2 have it.
  if (Pavkit::isRTL()) return row % 3 != 0;
  return (row + 1) % 3 != 0;
}

long KLPromotionsViewController::numberOfItemsInSection(ui::CollectionView&, long) {
  return static_cast<long>(contentData_.size());
}

std::shared_ptr<ui::CollectionViewCell> KLPromotionsViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLContentSearchVODCollectionViewCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(KLContentSearchVODCollectionViewCell::kReuseIdentifier,
                                                            indexPath));
  const long row = indexPath.item();
  std::shared_ptr<Promotion> promotion;
  // A row outside the data leaves the promotion null, and the cell is still given that null, so a
  // reused cell is not skipped.
  if (row >= 0 && static_cast<std::size_t>(row) < contentData_.size()) promotion = contentData_[static_cast<std::size_t>(row)];
  if (cell) cell->setPromotion(promotion, separatorForRow(row));
  return cell;
}

std::optional<ui::Size> KLPromotionsViewController::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                           ui::CollectionViewLayout&,
                                                                           const ui::IndexPath&) {
  const double width = collectionView.bounds().size.width;
  // A 900-point tablet width gives cells of 300 by 236 (300 * 0.62 + 50). On a phone 400 points
  // wide with no insets they are 200 by 164. Side insets narrow the phone cell but leave its
  // height alone, since that is worked out from the full width.
  if (Pavkit::isPad()) return ui::Size{width / 3, width / 3 * 0.62 + 50};
  const ui::EdgeInsets insets = collectionView.contentInset();
  return ui::Size{(width - insets.left - insets.right) / 2, width / 2 * 0.62 + 40};
}

void KLPromotionsViewController::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
  const long row = indexPath.item();
  if (row < 0 || static_cast<std::size_t>(row) >= contentData_.size()) return;
  showOptionsForPromotion(contentData_[static_cast<std::size_t>(row)]);
}

void KLPromotionsViewController::showOptionsForPromotion(const std::shared_ptr<Promotion>& promotion) {
  if (!promotion) return;
  // An empty web page string counts as no web page, so the promotion falls through to the options
  // screen.
  if (promotion->webPage && !promotion->webPage->empty()) {
    showOptionsWebViewForContentUrl(*promotion->webPage, 6);
    return;
  }
  // Stored before the options screen opens, because that screen shows the promotion as its one
  // item.
  KLUserStorage::cacheCurrentCategoryItems(platform::base::Array{platform::base::Any::object(promotion)});
  showOptionsViewForContentId(platform::base::Any(promotion->id), platform::base::Any(), 5, nullptr);
}

}  // namespace lumidor
