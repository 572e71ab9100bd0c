/*
 * Shows one My Content page as a grid of cells. A page handed to setData is split into a layout
 * type and an item array, and the collection view callbacks read those two fields for the count,
 * the cells, the sizes and the taps. Both fields are replaced before the reload, so cells are
 * built from a matching pair. Taps and drags leave as events through KLEventManager, which
 * KLMyContentViewController listens for, so this class holds no link to the screen.
 */
#include "films/KLMyContentRecordingCollectionViewController.h"

#include "core/KLEventManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "films/KLVodBrowseVODItemCollectionViewCell.h"
#include "middleware/records/KLBookmark.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLUserReminder.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Format.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "shell/controls/KLContentSearchVODCollectionViewCell.h"
#include "shell/controls/KLMyContentRecordingCollectionViewCell.h"
#include "shell/KLShellText.h"
#include "model/KLProductProtocol.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;
using platform::base::Any;
using platform::base::Array;
using platform::base::Dictionary;

namespace {

// Identifier of the fallback cell, which cellForItemAtIndexPath uses when neither the item nor the
// layout type leads to a cell.
constexpr const char* kPlainCell = "KLMyContentPlainCell";

// Both spacings are zero because sizeForItemAtIndexPath divides the full width by three or two. A
// gap between items would make a row too wide, and its last cell would wrap to the next one.
std::shared_ptr<ui::CollectionViewFlowLayout> listLayout() {
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::vertical);
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  layout->setSectionInset({20, 0, 10, 0});
  return layout;
}

}  // namespace

KLMyContentRecordingCollectionViewController::KLMyContentRecordingCollectionViewController()
    : CollectionViewController(listLayout()) {}

void KLMyContentRecordingCollectionViewController::viewDidLoad() {
  CollectionViewController::viewDidLoad();
  auto list = collectionView();
  list->setBackgroundColor(ui::Color::clearColor());
  list->setIndicatorStyle(ui::ScrollViewIndicatorStyle::white);
  list->setShowsVerticalScrollIndicator(true);
  list->setShowsHorizontalScrollIndicator(false);
  list->setBounces(true);
  list->setAlwaysBounceVertical(true);
  list->setAlwaysBounceHorizontal(false);
  list->registerNibForCellWithReuseIdentifier([] { return std::make_shared<KLMyContentRecordingCollectionViewCell>(); },
                                              KLMyContentRecordingCollectionViewCell::kReuseIdentifier);
  list->registerClassForCellWithReuseIdentifier<KLVodBrowseVODItemCollectionViewCell>(
      KLVodBrowseVODItemCollectionViewCell::kReuseIdentifier);
  list->registerNibForCellWithReuseIdentifier([] { return std::make_shared<KLContentSearchVODCollectionViewCell>(); },
                                              KLContentSearchVODCollectionViewCell::kReuseIdentifier);
  list->registerClassForCellWithReuseIdentifier<ui::CollectionViewCell>(kPlainCell);
  // The side insets are taken into account elsewhere: phone cell widths subtract both of them, and
  // the empty-page label subtracts the left one.
  if (Util::isPhoneX()) list->setContentInset({0, 32, 0, 32});
}

void KLMyContentRecordingCollectionViewController::viewDidLayoutSubviews() {
  CollectionViewController::viewDidLayoutSubviews();
  // Tests the field and not noDataLabel(), which would create the label during a layout pass.
  if (!noDataLabel_) return;
  auto list = collectionView();
  const ui::Size size = list->bounds().size;
  // The label is a subview of the scrolling list, so its x counts from the content's origin, which
  // the left inset pushes inwards. With a width of 812 and an inset of 32, x is 406 - 150 - 32 =
  // 224, which shows at 256 and centres the 300 points.
  noDataLabel_->setFrame({size.width / 2 - 150 - list->contentInset().left, size.height / 2 - 25, 300, 50});
}

const std::shared_ptr<ui::Label>& KLMyContentRecordingCollectionViewController::noDataLabel() {
  if (!noDataLabel_) {
    auto list = collectionView();
    const ui::Size size = list->bounds().size;
    noDataLabel_ = std::make_shared<ui::Label>(
        ui::Rect{size.width / 2 - 150 - list->contentInset().left, size.height / 2 - 25, 300, 50});
    noDataLabel_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                                      ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin);
    auto& theme = KLThemeManager::sharedInstance();
    noDataLabel_->setFont(theme.fontWithFontSize(2, 0));
    noDataLabel_->setTextColor(theme.colorText());
    noDataLabel_->setTextAlignment(ui::TextAlignment::center);
    noDataLabel_->setText(shellText("RAZIV_NO_CONTENT"));
    list->addSubview(noDataLabel_);
  }
  return noDataLabel_;
}

// Takes a page of exactly three entries whose "data" is an array. Anything else, including no
// page, resets the layout type to 0 and empties the items, so the no-content label shows and
// nothing stays from the page before.
void KLMyContentRecordingCollectionViewController::setData(const std::optional<Dictionary>& data) {
  const Any* type = data ? data->find("type") : nullptr;
  const Any* list = data ? data->find("data") : nullptr;
  if (data && data->size() == 3 && type && list && list->getArray()) {
    contentLayoutType_ = static_cast<std::uint64_t>(type->intValue());
    items_ = *list->getArray();
  } else {
    contentLayoutType_ = 0;
    items_.clear();
  }
  // The accessor makes the label on the first call, so it exists from the first page on, hidden or
  // not.
  noDataLabel()->setHidden(!items_.empty());
  collectionView()->reloadData();
}

// The cell that ends a row gets no separator, nor does a lone item. Left to right the test is on
// index + 1: on a tablet index 2 gives 3 % 3 = 0, so false. Right to left it is on the index
// itself, so indexes 0 and 3 go without.
bool KLMyContentRecordingCollectionViewController::recordingSeparator(long index, std::size_t count, bool tablet,
                                                                      bool rightToLeft) {
  if (count == 1) return false;
  const long r = rightToLeft ? index : index + 1;
  return tablet ? r % 3 != 0 : r % 2 != 0;
}

bool KLMyContentRecordingCollectionViewController::filmSeparator(long index, std::size_t count, bool tablet) {
  if (count == 1) return false;
  const long r = index + 1;
  return tablet ? r % 5 != 0 : r % 3 != 0;
}

long KLMyContentRecordingCollectionViewController::numberOfItemsInSection(ui::CollectionView&, long) {
  return static_cast<long>(items_.size());
}

std::shared_ptr<ui::CollectionViewCell> KLMyContentRecordingCollectionViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  const long row = indexPath.item();
  // A row outside the items gives an empty value instead of an out-of-range read; the layout type
  // then decides the cell.
  const Any item =
      row >= 0 && static_cast<std::size_t>(row) < items_.size() ? items_[static_cast<std::size_t>(row)] : Any();
  const bool tablet = Pavkit::isPad();
  const bool recordingRule = recordingSeparator(row, items_.size(), tablet, Pavkit::isRTL());
  const bool filmRule = filmSeparator(row, items_.size(), tablet);
  std::shared_ptr<ui::CollectionViewCell> cell;
  // The cast gives null if the dequeued cell has another class. The cell then stays unset and the
  // plain one below takes its place.
  auto landscape = [&] {
    return std::dynamic_pointer_cast<KLMyContentRecordingCollectionViewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(KLMyContentRecordingCollectionViewCell::kReuseIdentifier,
                                                              indexPath));
  };
  auto poster = [&](const std::shared_ptr<KLProductProtocol>& product) {
    auto c = std::dynamic_pointer_cast<KLVodBrowseVODItemCollectionViewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(KLVodBrowseVODItemCollectionViewCell::kReuseIdentifier,
                                                              indexPath));
    if (c) c->setProduct(product, nullptr, filmRule);
    return c;
  };
  // The item's own class is tested before the layout type, so a product gets a poster on whichever
  // page it appears, bookmarks included.
  if (auto product = item.getObject<KLProductProtocol>()) {
    // The older store's products fill the search-result poster; the newer
    // road's the film browse poster, which takes any product.
    if (auto older = std::dynamic_pointer_cast<KLProduct>(product)) {
      auto c = std::dynamic_pointer_cast<KLContentSearchVODCollectionViewCell>(
          collectionView.dequeueReusableCellWithReuseIdentifier(KLContentSearchVODCollectionViewCell::kReuseIdentifier,
                                                                indexPath));
      if (c) c->setProduct(older, filmRule);
      cell = c;
    } else {
      cell = poster(product);
    }
  } else if (contentLayoutType_ == 1) {
    auto c = landscape();
    if (c) c->setRecording(item.getObject<KLRecording>(), recordingRule);
    cell = c;
  } else if (contentLayoutType_ == 3) {
    auto c = landscape();
    if (c) c->setReminder(item.getObject<KLUserReminder>(), recordingRule);
    cell = c;
  } else if (contentLayoutType_ == 4) {
    auto c = landscape();
    if (c) c->setBookmark(item.getObject<KLBookmark>(), recordingRule);
    cell = c;
  } else if (contentLayoutType_ == 2) {
    // An item on a film page that is no product still gets a poster cell, with a null product.
    cell = poster(nullptr);
  }
  if (!cell) cell = collectionView.dequeueReusableCellWithReuseIdentifier(kPlainCell, indexPath);
  if (cell)
    cell->contentView()->setAccessibilityLabel(
        platform::base::format("my content category collection item cell %ld", row));
  return cell;
}

// Layout types outside 1 to 4 get an empty size. A tablet cell is a third of the width, a phone
// cell half of what the insets leave: 812 with two insets of 32 gives (812 - 64) / 2 = 374. The
// height comes from the width before insets: a 375 point phone gives 187.5 * 0.62 + 40 = 156.25.
std::optional<ui::Size> KLMyContentRecordingCollectionViewController::sizeForItemAtIndexPath(
    ui::CollectionView& collectionView, ui::CollectionViewLayout&, const ui::IndexPath&) {
  if (contentLayoutType_ < 1 || contentLayoutType_ > 4) return ui::Size{0, 0};
  const double width = collectionView.bounds().size.width;
  if (Pavkit::isPad()) return ui::Size{width / 3, width / 3 * 0.62 + 50};
  const ui::EdgeInsets insets = collectionView.contentInset();
  return ui::Size{(width - insets.left - insets.right) / 2, width / 2 * 0.62 + 40};
}

// The payload's key depends on the layout type, and KLMyContentViewController::didPressCell
// branches on it. For types 1 and 3 an item of another class posts nothing, while types 2 and 4
// send the item whatever its class.
void KLMyContentRecordingCollectionViewController::didSelectItemAtIndexPath(ui::CollectionView&,
                                                                            const ui::IndexPath& indexPath) {
  const long row = indexPath.item();
  if (row < 0 || static_cast<std::size_t>(row) >= items_.size()) return;
  const Any& item = items_[static_cast<std::size_t>(row)];
  switch (contentLayoutType_) {
    case 1:
      if (auto recording = item.getObject<KLRecording>()) {
        // A recording without an id is still posted, with an empty string as its id.
        KLEventManager::postEvent(KLEventMyContentCellViewSelected,
                                  Dictionary{{"recordingId", Any(recording->id().value_or(""))}});
      }
      break;
    case 3:
      if (auto reminder = item.getObject<KLUserReminder>()) {
        KLEventManager::postEvent(KLEventMyContentCellViewSelected, Dictionary{{"reminderId", reminder->programId()}});
      }
      break;
    case 2:
    case 4:
      // The item itself is the event's object.
      KLEventManager::postEvent(KLEventMyContentCellViewSelected, Dictionary{{"eventData", item}});
      break;
    default:
      break;
  }
}

// KLMyContentViewController answers this event by closing its drop-down, so the list does not
// scroll beneath an open menu.
void KLMyContentRecordingCollectionViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
  KLEventManager::postEvent(KLEventMyContentViewDidBeginScrolling);
}

}  // namespace lumidor
