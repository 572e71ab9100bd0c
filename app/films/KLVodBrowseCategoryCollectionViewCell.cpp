/*
 * Draws one page of the film catalogue: a vertical grid of one category's films, with a centred
 * text and a Retry button for when it holds none. setContentItems hands it the films, the grid
 * then pulls its cells from contentItems_, and taps go back through the weak delegate_. When a
 * scroll comes to rest at the end, loadMoreIfAtEnd asks the enclosing screen for more and
 * appendItems adds the answer. setContentItems clears any failure, so a failure has to be set
 * after it.
 */
#include "films/KLVodBrowseCategoryCollectionViewCell.h"

#include <algorithm>
#include <cmath>

#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/records/KLStoreCategory.h"
#include "films/KLVODBrowseViewController.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "shell/KLShellText.h"
#include "shell/controls/KLLoadFailureView.h"
#include "model/KLProductProtocol.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

KLVodBrowseCategoryCollectionViewCell::KLVodBrowseCategoryCollectionViewCell(ui::Rect frame) : CollectionViewCell(frame) {
  build();
}

std::shared_ptr<KLVodBrowseCategoryCollectionViewCell> KLVodBrowseCategoryCollectionViewCell::make(ui::Rect frame) {
  return std::make_shared<KLVodBrowseCategoryCollectionViewCell>(frame);
}

// Runs from the constructor, where shared_from_this() cannot be used yet, so the grid is left
// without a data source or delegate here.
void KLVodBrowseCategoryCollectionViewCell::build() {
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::vertical);
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  layout->setSectionInset(Util::isPhoneX() ? ui::EdgeInsets{20, 20, 20, 20} : ui::EdgeInsets{20, 0, 20, 0});
  collectionView_ = std::make_shared<ui::CollectionView>(contentView()->bounds(), layout);
  collectionView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  collectionView_->setBackgroundColor(ui::Color::clearColor());
  collectionView_->setIndicatorStyle(ui::ScrollViewIndicatorStyle::white);
  collectionView_->setAlwaysBounceVertical(true);
  if (Util::isPhoneX()) collectionView_->setContentInset({0, 32, 0, 32});
  collectionView_->registerClassForCellWithReuseIdentifier<KLVodBrowseVODItemCollectionViewCell>(
      KLVodBrowseVODItemCollectionViewCell::kReuseIdentifier);
  collectionView_->setAccessibilityIdentifier("film grid");
  contentView()->addSubview(collectionView_);

  auto& theme = KLThemeManager::sharedInstance();
  const ui::Rect grid = collectionView_->frame();
  // Content coordinates start inside the left inset, so the inset is taken off to centre the text
  // in the frame: 1000 points wide with no inset gives x = 500 - 150 = 350.
  noDataLabel_ = std::make_shared<ui::Label>(ui::Rect{grid.size.width / 2 - 150 - collectionView_->contentInset().left,
                                                      grid.size.height / 2 - 25, 300, 50});
  noDataLabel_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                                    ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin);
  noDataLabel_->setFont(theme.fontWithFontSize(2, 0));
  noDataLabel_->setTextColor(theme.colorText());
  noDataLabel_->setTextAlignment(ui::TextAlignment::center);
  noDataLabel_->setText(shellText("RAZIV_NO_CONTENT"));
  noDataLabel_->setHidden(true);
  // The text and the button are subviews of the grid and move with its content, which is why
  // layoutSubviews adds the content offset.
  collectionView_->addSubview(noDataLabel_);
  retryButton_ = KLLoadFailureView::makeRetryButton();
  retryButton_->setHidden(true);
  retryButton_->addTarget(
      this,
      [this](ui::Control&, const ui::Event*) {
        // The delegate is looked up at each tap; once it is gone, the tap does nothing.
        if (auto delegate = delegate_.lock()) delegate->retryLoading();
      },
      ui::ControlEventTouchUpInside);
  collectionView_->addSubview(retryButton_);
  // Mirrors the grid for right-to-left languages, so that the first column stands at the right.
  if (Pavkit::isRTL()) collectionView_->setTransform(ui::AffineTransform::makeScale(-1, 1));
}

void KLVodBrowseCategoryCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  // Centred in what the grid shows.
  const ui::Size size = collectionView_->bounds().size;
  const ui::Point offset = collectionView_->contentOffset();
  noDataLabel_->setFrame({offset.x + size.width / 2 - 150 - collectionView_->contentInset().left,
                          offset.y + size.height / 2 - 25, 300, 50});
  // A failure's text may take two lines; Retry stands under it.
  const ui::Rect text = noDataLabel_->frame();
  // Widened by 50 on both sides, the text keeps its centre. In a 1000 by 800 grid at offset 0
  // without insets it goes from (350, 375) to (300, 350), ends at y = 425, and Retry lands at
  // (420, 435).
  if (loadFailure_) noDataLabel_->setFrame({text.origin.x - 50, text.origin.y - 25, 400, 75});
  retryButton_->setFrame({text.midX() - 80, noDataLabel_->frame().maxY() + 10, 160, 40});
}

// A failure is kept only while the page holds no films; over held films it is dropped and Retry
// stays hidden. Passing nullopt clears it and brings back the loading or no-content text. The
// label's own visibility is not touched here: setContentItems and appendItems decide it.
void KLVodBrowseCategoryCollectionViewCell::setLoadFailure(const std::optional<std::string>& text) {
  loadFailure_ = contentItems_.empty() ? text : std::nullopt;
  noDataLabel_->setNumberOfLines(loadFailure_ ? 2 : 1);
  noDataLabel_->setText(loadFailure_ ? *loadFailure_ : shellText(loading_ ? "RAZIV_LOADING" : "RAZIV_NO_CONTENT"));
  retryButton_->setHidden(!loadFailure_);
  setNeedsLayout();
}

void KLVodBrowseCategoryCollectionViewCell::setLoading(bool loading) {
  loading_ = loading;
  // A failure's text stays in place, but the flag is still stored, and setLoadFailure reads it
  // when the failure is cleared.
  if (!loadFailure_) noDataLabel_->setText(shellText(loading_ ? "RAZIV_LOADING" : "RAZIV_NO_CONTENT"));
}

void KLVodBrowseCategoryCollectionViewCell::setContentItems(const Products& items,
                                                            const std::shared_ptr<KLStoreCategory>& category) {
  // The grid answers through this page, which exists as a shared object only now.
  auto self = std::static_pointer_cast<KLVodBrowseCategoryCollectionViewCell>(shared_from_this());
  // Done on the first call only. The references are weak because the page owns the grid, and a
  // strong one back would keep both alive for good.
  if (!collectionView_->dataSource()) {
    collectionView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self));
    collectionView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self));
  }
  if (Util::isPhoneX()) {
    collectionView_->setContentInset({0, 32, 0, 32});
  } else {
    collectionView_->setContentOffset({0, 0}, false);
  }
  // The films must be stored before setLoadFailure, which tests whether they are empty, and before
  // reloadData, which makes the grid count and read them again.
  contentItems_ = items;
  currentCategory_ = category;
  noDataLabel_->setHidden(!contentItems_.empty());
  setLoadFailure(std::nullopt);
  collectionView_->reloadData();
}

// Clears the highlight colour of the cells on screen only; the grid's own record of what is
// selected is left alone.
void KLVodBrowseCategoryCollectionViewCell::resetSelection() {
  for (const auto& cell : collectionView_->visibleCells()) cell->setBackgroundColor(ui::Color::clearColor());
}

// The index counts the grid's subviews, among them the text and the Retry button, so it is not a
// film's row. Out of range gives null.
std::shared_ptr<ui::View> KLVodBrowseCategoryCollectionViewCell::getViewForIndex(long index) {
  const auto& views = collectionView_->subviews();
  if (index < 0 || static_cast<std::size_t>(index) >= views.size()) return nullptr;
  return views[static_cast<std::size_t>(index)];
}

// Climbs the view tree to the first collection view whose data source is the catalogue screen.
// Null while the page is not inside one, and loadMoreIfAtEnd then gives up before marking a
// request as running.
std::shared_ptr<KLVODBrowseViewController> KLVodBrowseCategoryCollectionViewCell::parentCollectionViewController() const {
  for (auto view = superview(); view; view = view->superview()) {
    auto* collection = dynamic_cast<ui::CollectionView*>(view.get());
    if (!collection) continue;
    if (auto screen = std::dynamic_pointer_cast<KLVODBrowseViewController>(collection->dataSource())) return screen;
  }
  return nullptr;
}

bool KLVodBrowseCategoryCollectionViewCell::separatorForRow(long row) {
  // The last of five columns gets no separator: row 3 gives 4 % 5 = 4 and has one, row 4 gives 5 %
  // 5 = 0 and has none.
  return Pavkit::isPad() && (row + 1) % 5 != 0;
}

long KLVodBrowseCategoryCollectionViewCell::numberOfItemsInSection(ui::CollectionView&, long) {
  return static_cast<long>(contentItems_.size());
}

std::shared_ptr<ui::CollectionViewCell> KLVodBrowseCategoryCollectionViewCell::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLVodBrowseVODItemCollectionViewCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(KLVodBrowseVODItemCollectionViewCell::kReuseIdentifier,
                                                            indexPath));
  if (!cell) return nullptr;
  const long row = indexPath.item();
  cell->setDelegate(std::static_pointer_cast<KLVodBrowseCategoryCollectionViewCell>(shared_from_this()));
  cell->contentView()->setAccessibilityLabel(platform::base::format("VOD Cell %ld", row));
  // A row past the films still returns a cell, only without a product set on it.
  if (row < 0 || static_cast<std::size_t>(row) >= contentItems_.size()) {
    KLLog(3, "VOD data at index %li is missing!", row);
    return cell;
  }
  cell->setProduct(contentItems_[static_cast<std::size_t>(row)], nullptr, separatorForRow(row));
  return cell;
}

std::optional<ui::Size> KLVodBrowseCategoryCollectionViewCell::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                    ui::CollectionViewLayout&,
                                                                                    const ui::IndexPath&) {
  const ui::EdgeInsets inset = collectionView.contentInset();
  // A fifth of the width left by the content insets: 1000 points without insets make cells of 200
  // by 278.
  const double width = (collectionView.bounds().size.width - inset.left - inset.right) / 5;
  return ui::Size{width, width * static_cast<double>(1.39f)};
}

void KLVodBrowseCategoryCollectionViewCell::didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                                                     const ui::IndexPath& indexPath) {
  const long row = indexPath.item();
  if (row < 0 || static_cast<std::size_t>(row) >= contentItems_.size()) {
    KLLog(3, "VOD data at index %li is missing!", row);
    return;
  }
  // Null when the cell is not on screen; the choice is still reported below.
  if (auto cell = collectionView.cellForItemAtIndexPath(indexPath)) {
    cell->setBackgroundColor(KLThemeManager::sharedInstance().colorSelected());
  }
  if (auto delegate = delegate_.lock()) delegate->didSelectProduct(contentItems_[static_cast<std::size_t>(row)]);
}

void KLVodBrowseCategoryCollectionViewCell::didDeselectItemAtIndexPath(ui::CollectionView& collectionView,
                                                                       const ui::IndexPath& indexPath) {
  if (auto cell = collectionView.cellForItemAtIndexPath(indexPath)) cell->setBackgroundColor(ui::Color::clearColor());
}

void KLVodBrowseCategoryCollectionViewCell::scrollViewWillBeginDragging(ui::ScrollView&) {
  KLEventManager::postEvent(KLEventVodViewDidBeginScrolling);
}

void KLVodBrowseCategoryCollectionViewCell::scrollViewDidEndDecelerating(ui::ScrollView&) { loadMoreIfAtEnd(); }

// A drag that stops dead never decelerates, so the end is checked here; otherwise
// scrollViewDidEndDecelerating does it.
void KLVodBrowseCategoryCollectionViewCell::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
  if (!willDecelerate) loadMoreIfAtEnd();
}

void KLVodBrowseCategoryCollectionViewCell::loadMoreIfAtEnd() {
  // Within a point of the end: sizes in points are fractional, so whole
  // points on one side only would never reach it.
  const double end = collectionView_->contentOffset().y + collectionView_->bounds().size.height;
  // With offset 1200 and height 800 the end is 2000: content 2000.4 high loads more, 2100 does
  // not. Content shorter than the grid also counts as being at its end.
  if (end < collectionView_->contentSize().height - 1 || loadingMore_) return;
  platform::base::SystemLog::write("Load more data ...");
  auto screen = parentCollectionViewController();
  if (!screen) return;
  // One request at a time: a second fling to the end while the page is on
  // its way must not ask for the same page again.
  loadingMore_ = true;
  // Held weakly, so a pending request does not keep a discarded page alive.
  std::weak_ptr<KLVodBrowseCategoryCollectionViewCell> weak =
      std::static_pointer_cast<KLVodBrowseCategoryCollectionViewCell>(shared_from_this());
  auto category = currentCategory_;
  screen->nextPageDataFor(category, [weak, category](const Products& products) {
    auto self = weak.lock();
    if (!self) return;
    // Cleared before the category check; otherwise a late answer for the old category would block
    // loading for the new one.
    self->loadingMore_ = false;
    // A page answered for a category this page no longer shows is not its.
    if (self->currentCategory_ != category) return;
    self->appendItems(products);
  });
}

void KLVodBrowseCategoryCollectionViewCell::appendItems(const Products& products) {
  if (products.empty()) return;
  std::vector<ui::IndexPath> paths;
  // Paths are numbered from the old count, so they are built before the insert: 20 films held and
  // 20 new give items 20 to 39.
  for (std::size_t i = 0; i < products.size(); ++i) {
    paths.push_back(ui::IndexPath::indexPathForItem(static_cast<long>(contentItems_.size() + i), 0));
  }
  contentItems_.insert(contentItems_.end(), products.begin(), products.end());
  noDataLabel_->setHidden(true);
  setLoadFailure(std::nullopt);
  // contentItems_ has to hold the new films by now, since the grid takes its count and cells from
  // it.
  collectionView_->insertItemsAtIndexPaths(paths);
  auto visible = collectionView_->indexPathsForVisibleItems();
  if (visible.empty()) return;
  // The visible paths are sorted because their order is not relied on; the last one is then
  // scrolled to the top, bringing the new films into view.
  std::sort(visible.begin(), visible.end(), [](const auto& a, const auto& b) { return a.item() < b.item(); });
  collectionView_->scrollToItemAtIndexPath(visible.back(), ui::CollectionViewScrollPositionTop, true);
}

// Long presses pass through the page unchanged to its own delegate, and are dropped once that is
// gone.
void KLVodBrowseCategoryCollectionViewCell::didLongPressProduct(const std::shared_ptr<KLProductProtocol>& product) {
  if (auto delegate = delegate_.lock()) delegate->didLongPressProduct(product);
}

void KLVodBrowseCategoryCollectionViewCell::didLongPressContent(const platform::base::Any& content) {
  if (auto delegate = delegate_.lock()) delegate->didLongPressContent(content);
}

}  // namespace lumidor
