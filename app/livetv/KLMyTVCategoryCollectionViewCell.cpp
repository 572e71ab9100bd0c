/*
 * Shows one page of items as a vertical grid nested inside a cell, with the cell acting as the
 * grid's data source and delegate. Content comes in directly through setProgramsData, or through
 * setChannelCategoryData, which fetches channels on a background queue and then hands them to
 * setProgramsData on the main one. Because the cell is reused, a counter raised by both entry
 * points decides whether a finished fetch still belongs to the page shown. The owner's reload flag
 * decides whether new data redraws the grid at once or waits for a call to reloadData.
 */
#include "livetv/KLMyTVCategoryCollectionViewCell.h"

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLLogger.h"
#include "core/Util.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "shell/controls/KLMyContentRecordingCollectionViewCell.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using pavkit::Pavkit;

KLMyTVCategoryCollectionViewCell::KLMyTVCategoryCollectionViewCell() : KLMyTVCategoryCollectionViewCell(ui::Rect()) {}

KLMyTVCategoryCollectionViewCell::KLMyTVCategoryCollectionViewCell(ui::Rect frame) : CollectionViewCell(frame) {
  setup();
}

std::weak_ptr<KLMyTVCategoryCollectionViewCell> KLMyTVCategoryCollectionViewCell::weakSelf() {
  return std::static_pointer_cast<KLMyTVCategoryCollectionViewCell>(shared_from_this());
}

// Runs inside the constructor, when no shared_ptr owns the cell yet and shared_from_this cannot be
// used. Hooking the grid up to the cell is therefore left to layoutSubviews and setProgramsData,
// whichever comes first.
void KLMyTVCategoryCollectionViewCell::setup() {
  setAccessibilityLabel("my tv category collection item");
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::vertical);
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  layout->setSectionInset({20, 0, 20, 0});
  collectionView_ = std::make_shared<ui::CollectionView>(ui::Rect{0, 0, frame().size.width, frame().size.height}, layout);
  collectionView_->registerClassForCellWithReuseIdentifier<KLMyContentRecordingCollectionViewCell>(
      KLMyContentRecordingCollectionViewCell::kReuseIdentifier);
  collectionView_->setBackgroundColor(ui::Color::clearColor());
  collectionView_->setIndicatorStyle(ui::ScrollViewIndicatorStyle::white);
  collectionView_->setBounces(true);
  collectionView_->setAlwaysBounceVertical(true);
  if (Util::isPhoneX()) {
    // Keeps the items 32 points off both sides. Automatic adjustment is turned off so that the
    // inset stays exactly this, since sizeForItemAtIndexPath subtracts it from the width.
    collectionView_->setContentInset({0, 32, 0, 32});
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::never);
  }
  // The pager is mirrored so that later pages lie to the left; the grid
  // mirrors back so its items read normally.
  if (Pavkit::isRTL()) collectionView_->setTransform(ui::AffineTransform::makeScale(-1, 1));
  contentView()->addSubview(collectionView_);
}

void KLMyTVCategoryCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  const ui::Size size = bounds().size;
  collectionView_->setFrame({0, 0, size.width, size.height});
  // The grid answers its items to this cell; set once the cell is owned.
  if (!collectionView_->dataSource()) {
    auto self = std::static_pointer_cast<KLMyTVCategoryCollectionViewCell>(shared_from_this());
    collectionView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self));
    collectionView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self));
  }
}

// Replaces the items; a null channelsData keeps the dictionary already held, which is how
// setChannelCategoryData calls it after storing its own.
void KLMyTVCategoryCollectionViewCell::setProgramsData(const Items& items, const ChannelsDict* channelsData) {
  ++fetch_;  // what a category fetch still brings is no longer wanted
  collectionData_ = items;
  if (channelsData) channelsDict_ = *channelsData;
  // Data can arrive before the first layout, so the grid is hooked up here too; without a data
  // source a reload would find no items.
  if (!collectionView_->dataSource()) {
    auto self = std::static_pointer_cast<KLMyTVCategoryCollectionViewCell>(shared_from_this());
    collectionView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self));
    collectionView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self));
  }
  // A reused cell may have been scrolled down, so the new page starts at the top. The x allows for
  // the inset: 32 on the left gives an offset of -32.
  collectionView_->setContentOffset({-collectionView_->contentInset().left, 0}, false);
  // A page prepared before it is the current one does not redraw here; KLMyTVViewController calls
  // reloadData on it when it becomes current.
  if (shouldReload_) reloadData();
  collectionView_->setAccessibilityIdentifier("content collection view");
}

void KLMyTVCategoryCollectionViewCell::reloadData() {
  auto weak = weakSelf();
  dispatch::after(0.1, dispatch::main(), [weak] {
    if (auto self = weak.lock()) self->collectionView_->reloadData();
  });
}

// Takes the channel dictionary at once, while the old items stay until the fetch answers. A null
// category is looked up with an empty id.
void KLMyTVCategoryCollectionViewCell::setChannelCategoryData(const std::shared_ptr<KLUserChannelCategory>& category,
                                                              const ChannelsDict& channelsData) {
  channelsDict_ = channelsData;
  const platform::base::Any categoryId = category ? category->id() : platform::base::Any();
  // Each request takes its own number. If this one gets 5 and the cell is then given another page,
  // the counter moves to 6 and the answer carrying 5 is dropped.
  const std::uint64_t fetch = ++fetch_;
  auto weak = weakSelf();
  dispatch::global()->async([weak, categoryId, fetch] {
    // A failed fetch counts as an empty list, so the page is emptied rather than left with the
    // previous category's items.
    auto channels = KLChannelManager::getChannelsForCategoryForMobileInHlsWithError(categoryId, nullptr)
                        .value_or(KLChannelManager::ChannelList{});
    dispatch::main()->async([weak, channels = std::move(channels), fetch] {
      // Compared on the main queue, where the counter is also changed, so it needs no lock.
      auto self = weak.lock();
      // A reused cell shows another page by now.
      if (!self || self->fetch_ != fetch) return;
      Items items;
      items.reserve(channels.size());
      for (const auto& channel : channels) items.push_back({nullptr, channel});
      // This raises the counter again, which is harmless: the answer has passed its check by now.
      self->setProgramsData(items, nullptr);
    });
  });
}

// Left to right, items 2, 5 and 8 get no separator; right to left it is items 0, 3 and 6.
bool KLMyTVCategoryCollectionViewCell::separatorForRow(long row) {
  if (!Pavkit::isPad()) return false;
  if (Pavkit::isRTL()) return row % 3 != 0;
  return (row + 1) % 3 != 0;
}

long KLMyTVCategoryCollectionViewCell::numberOfItemsInSection(ui::CollectionView&, long) {
  return static_cast<long>(collectionData_.size());
}

std::shared_ptr<ui::CollectionViewCell> KLMyTVCategoryCollectionViewCell::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLMyContentRecordingCollectionViewCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(KLMyContentRecordingCollectionViewCell::kReuseIdentifier,
                                                            indexPath));
  const long row = indexPath.item();
  // The grid can ask for an index from before the items were replaced; such a cell is returned
  // without content instead of reading past the end.
  if (row < 0 || row >= static_cast<long>(collectionData_.size())) {
    KLLog(3, "MyTV data at index %li is missing!", row);
    return cell;
  }
  if (!cell) return cell;
  const KLMyTVItem& item = collectionData_[static_cast<std::size_t>(row)];
  const bool separator = separatorForRow(row);
  if (item.program) {
    std::shared_ptr<KLUserChannel> channel;
    // The dictionary is keyed by the channel's integer id. A programme whose channel is not in it
    // is still shown, with a null channel.
    if (auto found = channelsDict_.find(item.program->channelId().intValue()); found != channelsDict_.end()) {
      channel = found->second;
    }
    cell->setProgram(item.program, channel, separator);
  } else if (item.channel) {
    cell->setChannel(item.channel, separator);
  } else {
    cell->setProgram(nullptr, nullptr, separator);
  }
  return cell;
}

// Tablet: a third of the width, so 1024 gives about 341 by 262. Phone: half the width left between
// the insets, while the height is worked out from the full width; 812 with 32 on both sides gives
// 374 by about 292.
std::optional<ui::Size> KLMyTVCategoryCollectionViewCell::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                 ui::CollectionViewLayout&,
                                                                                 const ui::IndexPath&) {
  const double width = collectionView.bounds().size.width;
  const double factor = static_cast<double>(0.62f);
  if (Pavkit::isPad()) return ui::Size{width / 3, width / 3 * factor + 50};
  const ui::EdgeInsets insets = collectionView.contentInset();
  return ui::Size{(width - insets.left - insets.right) / 2, width / 2 * factor + 40};
}

void KLMyTVCategoryCollectionViewCell::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
  const long row = indexPath.item();
  if (row < 0 || row >= static_cast<long>(collectionData_.size())) {
    KLLog(3, "MyTV data at index %li is missing!", row);
    return;
  }
  // The item is passed on whole; the delegate decides what a programme or a channel leads to.
  if (auto delegate = this->delegate()) delegate->didSelectCollectionViewCellWithData(collectionData_[static_cast<std::size_t>(row)]);
}

}  // namespace lumidor
