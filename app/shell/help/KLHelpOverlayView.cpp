/*
 * Lays one page of help per tip over a screen and steps through the pages until it takes itself
 * away. The tips, sorted once, feed the collection view through the data source methods, and
 * paging asks the collection view which page is on show instead of keeping a counter. Running past
 * the last tip and pressing the close button both end in close, which records the help as shown. A
 * change of size moves the tips' centres and rebuilds the pages around the one on show.
 */
#include "shell/help/KLHelpOverlayView.h"

#include <algorithm>
#include <cmath>

#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextMetrics.h"
#include "shell/help/KLHelpDataObject.h"
#include "shell/help/KLHelpItemCollectionViewCell.h"
#include "shell/help/KLHelpOverlayViewDelegate.h"
#include "shell/help/KLHelpSettings.h"

namespace lumidor {

namespace ui = platform::ui;

// Building is kept out of the constructor because build calls shared_from_this, which works only
// once a shared_ptr owns the overlay. An overlay constructed directly has no pager, no gestures
// and no button.
std::shared_ptr<KLHelpOverlayView> KLHelpOverlayView::make(ui::Rect frame, Tips data, std::uint64_t forScreen) {
  auto overlay = std::make_shared<KLHelpOverlayView>(frame);
  overlay->build(std::move(data), forScreen);
  return overlay;
}

KLHelpOverlayView::KLHelpOverlayView(ui::Rect frame) : View(frame) {}

KLHelpOverlayView::~KLHelpOverlayView() = default;

void KLHelpOverlayView::build(Tips data, std::uint64_t forScreen) {
  setBackgroundColor(ui::Color::colorWithWhite(0, 0.6));
  setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  // Recorded here so that a first layout pass at this same size does not take itself for a resize
  // and move the tips.
  laidOutSize_ = bounds().size;
  helpForScreen_ = forScreen;
  // Null tips go before the sort, whose comparison dereferences both sides.
  data.erase(std::remove(data.begin(), data.end(), nullptr), data.end());
  // Tips with equal indexes keep the order they came in. Indexes may have gaps: tips 0, 2 and 5
  // become pages 0, 1 and 2, and it is the page number that the delegate hears.
  std::stable_sort(data.begin(), data.end(), [](const auto& a, const auto& b) { return a->index < b->index; });
  itemsDataArray_ = std::move(data);
  // The pager is added before the button, so the button lies in front of it.
  buildCollectionView();
  buildGestures();
  buildCloseButton();
}

// With no spacing, section inset or content inset, page n starts at exactly n page widths.
// layoutSubviews counts on this when it turns an offset into a page and back.
void KLHelpOverlayView::buildCollectionView() {
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::horizontal);
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  layout->setSectionInset({});
  collectionView_ = std::make_shared<ui::CollectionView>(bounds(), layout);
  collectionView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  collectionView_->registerClassForCellWithReuseIdentifier<KLHelpItemCollectionViewCell>(kCellIdentifier);
  collectionView_->setBackgroundColor(ui::Color::clearColor());
  collectionView_->setContentInset({});
  collectionView_->setPagingEnabled(true);
  collectionView_->setBounces(false);
  collectionView_->setAccessibilityLabel("help collection view");
  // The overlay's own gestures move the pager.
  collectionView_->setUserInteractionEnabled(false);
  // The overlay owns the collection view, so it hands itself over weakly; a strong reference back
  // would keep both alive for good.
  auto self = std::static_pointer_cast<KLHelpOverlayView>(shared_from_this());
  collectionView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self));
  collectionView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self));
  addSubview(collectionView_);
}

void KLHelpOverlayView::buildGestures() {
  // The actions run on the recognisers' state changes; only a recognised
  // gesture pages. They hold the overlay weakly: it owns the recognisers.
  std::weak_ptr<KLHelpOverlayView> weak = std::static_pointer_cast<KLHelpOverlayView>(shared_from_this());
  // Wraps a member function as a recogniser action. The locked pointer lasts for the whole call,
  // so a handler that closes the overlay still runs on a live object.
  auto when = [weak](void (KLHelpOverlayView::*handler)()) {
    return [weak, handler](ui::GestureRecognizer& recognizer) {
      if (recognizer.state() != ui::GestureRecognizerState::ended) return;
      if (auto overlay = weak.lock()) (overlay.get()->*handler)();
    };
  };
  addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(this, when(&KLHelpOverlayView::tapGestureMethod)));
  setUserInteractionEnabled(true);
  auto right = std::make_shared<ui::SwipeGestureRecognizer>(this, when(&KLHelpOverlayView::swipeRightHandler));
  right->setDirection(ui::SwipeGestureRecognizerDirectionRight);
  addGestureRecognizer(right);
  auto left = std::make_shared<ui::SwipeGestureRecognizer>(this, when(&KLHelpOverlayView::swipeLeftHandler));
  left->setDirection(ui::SwipeGestureRecognizerDirectionLeft);
  addGestureRecognizer(left);
}

void KLHelpOverlayView::buildCloseButton() {
  const bool rtl = pavkit::Pavkit::isRTL();
  const double width = bounds().size.width;
  // The button sits 10 points from the top corner, on the left for right-to-left languages and on
  // the right otherwise: in a width of 1000 it spans 770 to 990.
  auto button = std::make_shared<ui::Button>(ui::ButtonType::custom,
                                             rtl ? ui::Rect(10, 10, 220, 40) : ui::Rect(width - 230, 10, 220, 40));
  button->setBackgroundColor(ui::Color::blackColor());
  button->layer()->setBorderColor(ui::Color::colorWithWhite(1, 0.5));
  button->layer()->setBorderWidth(2);
  button->layer()->setCornerRadius(5);
  auto image = ui::imageNamed("closePopupIconWhite");
  button->setImage(image, ui::ControlStateNormal);
  auto font = KLThemeManager::sharedInstance().fontWithFontSize(1, 1);
  button->titleLabel()->setFont(font);
  auto title = KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_CLOSE_ALL_TOOLTIPLS", std::nullopt);
  button->setTitle(title, ui::ControlStateNormal);
  button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  std::weak_ptr<KLHelpOverlayView> weak = std::static_pointer_cast<KLHelpOverlayView>(shared_from_this());
  button->addTarget(
      this,
      [weak](ui::Control&, const ui::Event*) {
        if (auto overlay = weak.lock()) overlay->closeAllButtonTouchUp();
      },
      ui::ControlEventTouchUpInside);
  if (rtl) {
    button->setTitleEdgeInsets({0, 10, 0, 0});
  } else {
    // The image goes to the right of the title.
    const double imageWidth = image ? image->size().width : 0;
    // A missing image or font counts as zero width, so the insets below stay defined.
    const double titleWidth = font ? ui::TextMetrics::sizeWithFont(title, *font).width : 0;
    // With an image 20 wide and a title 100 wide, the title's insets are -20 and 20, moving it
    // left, and the image's are 110 and -100, moving it past the title. The extra 10 opens a gap
    // between them.
    button->setTitleEdgeInsets({0, -imageWidth, 0, imageWidth});
    button->setImageEdgeInsets({0, titleWidth + 10, 0, -titleWidth});
  }
  // The flexible margin is the one on the far side from the button's corner, so its distance to
  // the near edge survives a resize.
  button->setAutoresizingMask(rtl ? ui::AutoresizingFlexibleRightMargin : ui::AutoresizingFlexibleLeftMargin);
  closeAllButton_ = button;
  addSubview(button);
}

namespace {

// Where a spot of the old size lies in the new one: a spot by the far edge
// (its last third) keeps its distance to that edge, as the views pinned
// there do. Across, one in the middle keeps its share of the width (rows
// spread or centre); down, the screens lay out from the top, so it stays.
double movedWithSize(double at, double from, double to, bool across) {
  // Going from 900 to 1200 across, 700 lies in the last third and becomes 1000, 450 is scaled to
  // 600, and 200 stays. Down, 450 would stay too. The far-edge test comes first, so it holds for
  // both axes.
  if (from <= 0) return at;
  if (at >= from * 2 / 3) return at + (to - from);
  if (!across || at <= from / 3) return at;
  return at * to / from;
}

}  // namespace

// Runs on every layout pass but does its work only when the size differs from the last one
// handled.
void KLHelpOverlayView::layoutSubviews() {
  View::layoutSubviews();
  const ui::Size size = bounds().size;
  // An overlay that had no area yet takes its first real size without moving the tips, since there
  // is no old size to measure them against.
  if (size == laidOutSize_ || laidOutSize_.width <= 0 || laidOutSize_.height <= 0) {
    laidOutSize_ = size;
    return;
  }
  // The page on show, counted in the old page width (the pager's offset still is).
  const long shown = std::lround(collectionView_->contentOffset().x / laidOutSize_.width);
  for (const auto& tip : itemsDataArray_) {
    // The centres are changed in the shared tip objects themselves, so each resize starts from the
    // result of the one before, and other holders of the tips see the moved centres.
    tip->centerPoint = {movedWithSize(tip->centerPoint.x, laidOutSize_.width, size.width, true),
                        movedWithSize(tip->centerPoint.y, laidOutSize_.height, size.height, false)};
  }
  // Updated only after the tips have moved, as the page number and the moves are both worked out
  // from the old size.
  laidOutSize_ = size;
  collectionView_->setFrame(bounds());
  collectionView_->collectionViewLayout()->invalidateLayout();
  // Reloading hands the moved centres to the cells, and laying out at once gives the content its
  // new width before the offset is set. The delegate may hear of the tip on show again through
  // this.
  collectionView_->reloadData();
  collectionView_->layoutIfNeeded();
  if (shown >= 0 && shown < static_cast<long>(itemsDataArray_.size())) {
    // Page 2 of an overlay growing from 400 to 600 wide goes from offset 800 to 1200. The range
    // check leaves the offset alone when there are no tips.
    collectionView_->setContentOffset({static_cast<double>(shown) * size.width, 0}, false);
  }
}

// ---- Pager ----

long KLHelpOverlayView::numberOfItemsInSection(ui::CollectionView&, long) {
  return static_cast<long>(itemsDataArray_.size());
}

std::shared_ptr<ui::CollectionViewCell> KLHelpOverlayView::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                 const ui::IndexPath& indexPath) {
  const long item = indexPath.item();
  // The delegate is told before the cell is fetched and filled, so whatever it changes on the
  // screen comes first. It can hear the same index more than once, as cells are asked for again
  // after paging back or a reload.
  if (auto delegate = delegate_.lock()) delegate->willShowHelpForIndex(item);
  auto cell = std::dynamic_pointer_cast<KLHelpItemCollectionViewCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath));
  if (!cell) return nullptr;
  cell->setBackgroundColor(ui::Color::clearColor());
  if (item >= 0 && item < static_cast<long>(itemsDataArray_.size())) cell->setHelpData(*itemsDataArray_[item]);
  return cell;
}

std::optional<ui::Size> KLHelpOverlayView::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                  ui::CollectionViewLayout&, const ui::IndexPath&) {
  // A cell fills the pager's whole frame, so one page holds one tip. The frame is read on each
  // request, which is why a resize has to invalidate the layout.
  return collectionView.frame().size;
}

// ---- Paging and closing ----

std::optional<long> KLHelpOverlayView::currentIndex() const {
  const ui::Rect b = bounds();
  const ui::Point middle{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
  // The conversion takes the scroll offset into account: at width 400 and offset 800, the middle
  // at 200 becomes 1000, which falls in page 2. Without tips no item lies there and the result is
  // empty.
  auto indexPath = collectionView_->indexPathForItemAtPoint(convertPointToView(middle, collectionView_.get()));
  if (!indexPath) return std::nullopt;
  return indexPath->item();
}

void KLHelpOverlayView::tapGestureMethod() { showNext(); }

void KLHelpOverlayView::swipeLeftHandler() { showNext(); }

void KLHelpOverlayView::swipeRightHandler() {
  auto current = currentIndex();
  // Going back from the first tip does nothing; only going forward can close the overlay.
  if (!current || *current <= 0) return;
  // Not animated, so the offset is already final when the next gesture asks for currentIndex.
  collectionView_->scrollToItemAtIndexPath(ui::IndexPath::indexPathForItem(*current - 1, 0),
                                           ui::CollectionViewScrollPositionRight, false);
}

void KLHelpOverlayView::closeAllButtonTouchUp() { close(); }

// With three tips, page 1 leads to page 2, and page 2 closes the overlay. It also closes when no
// page is found, so an overlay without tips goes away at the first tap.
void KLHelpOverlayView::showNext() {
  const long count = static_cast<long>(itemsDataArray_.size());
  auto current = currentIndex();
  if (!current || *current >= count - 1) {
    close();
    return;
  }
  collectionView_->scrollToItemAtIndexPath(ui::IndexPath::indexPathForItem(*current + 1, 0),
                                           ui::CollectionViewScrollPositionRight, false);
}

void KLHelpOverlayView::close() {
  // Keeps this overlay alive while it takes itself out of the tree.
  auto self = shared_from_this();
  removeFromSuperview();
  // This reads a member after the removal, which may have dropped the last outside owner, so it
  // relies on the reference held above.
  KLHelpSettings::sharedInstance().setHelpShownForScreen(helpForScreen_);
}

}  // namespace lumidor
