/*
 * Shows the levels of a channel tree in a sideways pager with two pages: the left one is for the
 * level above, the right one for the level being browsed. Two tables trade places between the
 * pages, and each keeps its own buffer wherever it lies. Taps are told to the delegate, and rows
 * come in through setData. Scrolling towards the left page asks the delegate for the level above,
 * and landing there can swap the tables. Scrolls started by code run through the same callbacks as
 * drags, so the tracking fields have to be right before such a scroll starts.
 */
#include "playback/KLPlayerChannelListView.h"

#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLThemeManager.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TableView.h"
#include "playback/KLPlayerChannelListTableViewCell.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;
using Op = KLPlayerChannelListViewDelegate::Operation;

namespace {

constexpr const char* kChannelCell = "KLPlayerChannelListTableViewCell";

// The measures of the column in points: strip is the height of the band at the bottom that the
// wave cuts into, waveLength how far the curve runs sideways, and control how far its two control
// points lie from its start, half of waveLength in both forms.
struct ChannelListSizes {
  double strip, waveLength, control, gradient, row, footer;
};
ChannelListSizes channelListSizes() {
  return Pavkit::isPad() ? ChannelListSizes{45, 60, 30, 90, 70, 15} : ChannelListSizes{25, 40, 20, 50, 40, 25.0 / 3.0};
}

// Comparing exactly is enough: a table is put on the left page by setting its x to a literal 0,
// and on the right by giving it the page width.
bool onLeftPage(const TableView& table) { return table.frame().minX() == 0; }

}  // namespace

// The channel wins if a row has both; a row with neither gives a null value.
Any KLPlayerChannelListRow::id() const {
  if (channel) return channel->id();
  if (category) return category->id();
  return Any();
}

std::shared_ptr<KLPlayerChannelListView> KLPlayerChannelListView::make(Rect frame, double andWaveOffset) {
  auto view = std::make_shared<KLPlayerChannelListView>(frame, andWaveOffset);
  // Kept out of the constructor because awake calls shared_from_this, which needs a shared_ptr
  // that already owns the view.
  view->awake();
  return view;
}

KLPlayerChannelListView::KLPlayerChannelListView(Rect frame, double andWaveOffset)
    : View(frame), waveOffset_(andWaveOffset) {
  setClipsToBounds(true);
  contentScrollView_ = std::make_shared<ScrollView>(bounds());
  tableView1_ = std::make_shared<TableView>(contentScrollView_->bounds(), TableViewStyle::plain);
  tableView2_ = std::make_shared<TableView>(contentScrollView_->bounds(), TableViewStyle::plain);
  addSubview(contentScrollView_);
  setAccessibilityLabel("channel list panel");
}

void KLPlayerChannelListView::awake() {
  auto& theme = KLThemeManager::sharedInstance();
  // Right to left the whole column is mirrored; each row's content is
  // mirrored back.
  if (Pavkit::isRTL()) setTransform(AffineTransform::makeScale(-1, 1));
  setBackgroundColor(theme.colorPlayer());
  auto self = std::static_pointer_cast<KLPlayerChannelListView>(shared_from_this());
  contentScrollView_->setBounces(false);
  contentScrollView_->setAlwaysBounceHorizontal(false);
  contentScrollView_->setAlwaysBounceVertical(false);
  contentScrollView_->setPagingEnabled(true);
  contentScrollView_->setShowsHorizontalScrollIndicator(false);
  // The cast goes by way of TableViewDelegate because the tables get this object as that delegate
  // too. Their scrolling can reach the same methods, which therefore compare the scroll view they
  // are given with the pager.
  contentScrollView_->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(std::static_pointer_cast<TableViewDelegate>(self)));
  const ChannelListSizes s = channelListSizes();
  for (const auto& table : {tableView1_, tableView2_}) {
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    table->setBackgroundColor(Color::clearColor());
    table->setSeparatorInset(EdgeInsets{0, 10, 0, 10});
    table->setSeparatorColor(theme.colorSeparator());
    table->setIndicatorStyle(ScrollViewIndicatorStyle::white);
    // Keeps the scroll indicator clear of the bottom strip that the mask cuts into.
    table->setScrollIndicatorInsets(EdgeInsets{0, 0, s.strip, 0});
    table->setTableFooterView(std::make_shared<View>(Rect(0, 0, table->bounds().width(), s.footer)));
    table->registerNibForCellReuseIdentifier([] { return KLPlayerChannelListTableViewCell::make(); }, kChannelCell);
    contentScrollView_->addSubview(table);
  }
  tableView1_->setAccessibilityLabel("channel list page 1");
  tableView2_->setAccessibilityLabel("channel list page 2");
  const double W = contentScrollView_->bounds().width();
  Rect f = tableView2_->frame();
  tableView2_->setFrame(Rect(W, f.minY(), f.width(), f.height()));
  contentScrollView_->setContentSize(Size(2 * W, contentScrollView_->bounds().height()));
  // The panel starts on the right page, which leaves the left one free for a level above.
  contentScrollView_->scrollRectToVisible(tableView2_->frame(), false);
  onFirstLoad_ = true;
  shapeViewWithMask();
}

// Cuts the column's lower edge into a wave and lays a gradient over its end. awake runs this once;
// another call would add a second gradient view and, right to left, move waveOffset_ by 8 again.
void KLPlayerChannelListView::shapeViewWithMask() {
  const double W = bounds().width();
  const double H = bounds().height();
  const ChannelListSizes s = channelListSizes();
  auto path = BezierPath::bezierPath();
  if (!Pavkit::isRTL()) {
    const double o = waveOffset_;
    path.moveToPoint(Point(0, 0));
    path.addLineToPoint(Point(W, 0));
    path.addLineToPoint(Point(W, H - s.strip));
    // On a tablet with W 315, H 700 and an offset of 200, the edge runs at y 655 from x 315 back
    // to 200, curves down to (140, 700) and goes on to the left corner. With an offset of W or
    // more there is no straight piece and the curve's start is joined directly.
    if (o < W) path.addLineToPoint(Point(o, H - s.strip));
    path.addCurveToPoint(Point(o - s.waveLength, H), Point(o - s.control, H - s.strip + 5), Point(o - s.control, H - 5));
    path.addLineToPoint(Point(0, H));
  } else {
    // The view itself is already mirrored, so the offset is measured from the far side. With W 315
    // an offset of 200 becomes 192, the curve starts at 123 in the view's coordinates, and
    // mirroring shows that at 192.
    waveOffset_ -= 8;
    const double o = waveOffset_;
    path.moveToPoint(Point(W, 0));
    path.addLineToPoint(Point(W, H - s.strip));
    if (o > 0) path.addLineToPoint(Point(W - o, H - s.strip));
    path.addCurveToPoint(Point(W - o - s.waveLength, H), Point(W - o - s.control, H - s.strip + 5),
                         Point(W - o - s.control, H - 5));
    path.addLineToPoint(Point(0, H));
    path.addLineToPoint(Point(0, 0));
  }
  path.closePath();
  auto mask = std::dynamic_pointer_cast<ShapeLayer>(layer()->mask());
  if (!mask) {
    mask = std::make_shared<ShapeLayer>();
    layer()->setMask(mask);
  }
  mask->setPath(path);

  gradientView_ = std::make_shared<View>(Rect(0, H - s.gradient, W, s.gradient));
  // The gradient lies over the last rows; without this it would take the taps meant for them.
  gradientView_->setUserInteractionEnabled(false);
  auto gradient = GradientLayer::layer();
  gradient->setFrame(gradientView_->bounds());
  const double grey = 40.0 / 255.0;
  gradient->setColors({Color(grey, grey, grey, 0), Color(grey, grey, grey, 1)});
  gradient->setLocations({0, 0.9, 1});
  gradientView_->layer()->insertSublayerAtIndex(gradient, 0);
  addSubview(gradientView_);
}

std::shared_ptr<TableView> KLPlayerChannelListView::shownTableView() const {
  // The page the pager rests on (or is nearer to): after going up by the
  // buttons the level above stays on the left page.
  const double W = contentScrollView_->bounds().width();
  const bool onLeft = contentScrollView_->contentOffset().x < W / 2;
  const bool firstOnLeft = onLeftPage(*tableView1_);
  // The first table is shown if pager and table are on the same side. With W 300, offset 0 and the
  // first table at 300, the sides differ and the second table is the one shown.
  return onLeft == firstOnLeft ? tableView1_ : tableView2_;
}

// Puts a level into one of the two tables: a level above goes on the left page, a level below
// comes in on the right, and the first list goes into the second table without sliding.
void KLPlayerChannelListView::setData(const std::optional<Rows>& list, bool forParent, bool isTopLevel,
                                      const Any& withSelectedChannelId) {
  const double W = contentScrollView_->bounds().width();
  auto moveTo = [](const std::shared_ptr<TableView>& table, double x) {
    Rect f = table->frame();
    table->setFrame(Rect(x, f.minY(), f.width(), f.height()));
  };
  // No list at all resets both tables to their starting places. An empty list is a different case:
  // it goes on below and shows a level without rows.
  if (!list) {
    bufferData1_.clear();
    bufferData2_.clear();
    tableView1_->reloadData();
    tableView2_->reloadData();
    moveTo(tableView1_, 0);
    moveTo(tableView2_, W);
    contentScrollView_->scrollRectToVisible(tableView2_->frame(), false);
    return;
  }
  // Set before the scrolling below, since scrollViewDidScroll reads it to decide whether there is
  // a level above to ask for.
  isTopLevel_ = isTopLevel;
  // Worked out before the buffer is filled; the selection at the end depends on it too.
  const bool fresh = bufferData1_.empty() && bufferData2_.empty();
  // A level above goes on the left page, where going up has scrolled, also
  // into an emptied panel (its channels never came): on the right page it
  // lay out of sight and the panel stood empty.
  std::shared_ptr<TableView> target = (fresh && !forParent) || onLeftPage(*tableView2_) ? tableView2_ : tableView1_;
  if (!forParent) {
    if (!fresh) {
      // The level tapped in slides out to the left, the new one comes in
      // from the right.
      auto left = onLeftPage(*tableView1_) ? tableView1_ : tableView2_;
      auto right = left == tableView1_ ? tableView2_ : tableView1_;
      const double rightX = right->frame().minX();
      moveTo(left, rightX);
      moveTo(right, 0);
      target = left;
      // Makes the jump to the left page read as a move to the right. With W 300 the jump reports
      // 0, and -1 < 0 gives direction 1; a remembered 300 would give direction 2 and ask the
      // delegate for the level above.
      lastContentOffset_ = -1;
      contentScrollView_->scrollRectToVisible(right->frame(), false);
      // The jump before this is not animated and this one is, so just the slide to the new level
      // is seen.
      contentScrollView_->scrollRectToVisible(target->frame(), true);
    }
    contentScrollView_->setScrollEnabled(true);
  }
  // The buffer goes with the table, not with the page, so it is looked up after the tables have
  // traded places.
  Rows& buffer = *bufferFor(*target);
  buffer = *list;
  target->reloadData();
  // A level starts at its top: the table may have shown a longer list
  // scrolled down, which would leave this one's first rows out of sight.
  target->setContentOffset(Point(0, 0), false);
  // A selection is made just for the first list, which lies in the second table. Ids are compared
  // as text, and the first match is scrolled to the middle; without a match nothing is selected.
  if (fresh && !withSelectedChannelId.isNull()) {
    for (std::size_t i = 0; i < bufferData2_.size(); ++i) {
      if (bufferData2_[i].id().stringValue() != withSelectedChannelId.stringValue()) continue;
      tableView2_->selectRowAtIndexPath(IndexPath::indexPathForRow(static_cast<long>(i), 0), false,
                                        TableViewScrollPosition::middle);
      break;
    }
  }
  // From here on, scrolling left may ask for the level above. A reset without a list returns
  // earlier and leaves this flag as it was.
  onFirstLoad_ = false;
}

// Goes up a level from code. It does not ask for the rows itself: the animated scroll lowers the
// offset, and scrollViewDidScroll then tells the delegate as it would for a drag. Clearing
// scrollingActive_ allows that request.
void KLPlayerChannelListView::scrollToParent() {
  lastContentOffset_ = contentScrollView_->contentOffset().x;
  scrollingActive_ = false;
  contentScrollView_->scrollRectToVisible(Rect(0, 0, tableView1_->frame().width(), tableView1_->frame().height()), true);
}

void KLPlayerChannelListView::reloadData() {
  if (tableView1_) tableView1_->reloadData();
  if (tableView2_) tableView2_->reloadData();
}

// ---- scroll tracking (the pager's own; the tables' vertical scrolling
// leaves the levels alone)

void KLPlayerChannelListView::scrollViewWillBeginDragging(ScrollView& scrollView) {
  if (&scrollView != contentScrollView_.get()) return;
  lastContentOffset_ = scrollView.contentOffset().x;
  scrollingActive_ = false;
  // A new drag starts afresh: the jump back to the right page after a
  // landing (or the slide of a level below) reads as a turn, and would
  // otherwise keep the next landing from swapping the pages.
  scrollingCanceled_ = false;
}

void KLPlayerChannelListView::scrollViewDidScroll(ScrollView& scrollView) {
  if (&scrollView != contentScrollView_.get()) return;
  const double x = scrollView.contentOffset().x;
  // 2 is towards the left page, 1 towards the right page, 0 no sideways move.
  const std::uint64_t direction = lastContentOffset_ > x ? 2 : lastContentOffset_ < x ? 1 : 0;
  // Turning back calls off the level change: offsets 300, 280, 250, 260 give directions 2, 2, 1,
  // and the last one marks the scroll as cancelled.
  if (direction == 1 && lastScrollViewDirection_ == 2) scrollingCanceled_ = true;
  lastContentOffset_ = x;
  lastScrollViewDirection_ = direction;
  if (direction == 2 && !isTopLevel_ && !scrollingActive_) {
    // A scroll reports many offsets; this flag lets the first leftward one ask for the level above
    // and keeps the rest quiet. Asking this early lets the rows load while the page is still
    // moving.
    scrollingActive_ = true;
    if (!onFirstLoad_) tellDelegate(Op::loadParentChannelCategories, [](auto& d) { d.loadParentChannelCategories(); });
  }
}

// Finishes a drag that landed on the level above by trading the two pages, so that this level lies
// on the right and the left page is free again. A scroll that turned back leaves the tables as
// they are.
void KLPlayerChannelListView::scrollViewDidEndDecelerating(ScrollView& scrollView) {
  if (&scrollView != contentScrollView_.get()) return;
  if (scrollingCanceled_) {
    scrollingCanceled_ = false;
    return;
  }
  // This flag belongs to the last list given, so if the top level has already arrived it keeps the
  // left page; shownTableView goes by the offset for that reason.
  if (isTopLevel_) return;
  scrollingActive_ = false;
  if (lastScrollViewDirection_ != 2) return;
  auto moveTo = [](const std::shared_ptr<TableView>& table, double x) {
    Rect f = table->frame();
    table->setFrame(Rect(x, f.minY(), f.width(), f.height()));
  };
  std::shared_ptr<TableView> nowRight;
  // With W 300 and the first table at 0, the first moves to 300 and the second to 0; the pager
  // then jumps to 300 without animation, so the same table stays in view.
  if (onLeftPage(*tableView1_)) {
    moveTo(tableView1_, tableView2_->frame().minX());
    moveTo(tableView2_, 0);
    nowRight = tableView1_;
  } else if (onLeftPage(*tableView2_)) {
    moveTo(tableView2_, tableView1_->frame().minX());
    moveTo(tableView1_, 0);
    nowRight = tableView2_;
  } else {
    return;
  }
  contentScrollView_->scrollRectToVisible(nowRight->frame(), false);
  nowRight->scrollRectToVisible(Rect(0, 0, 1, 1), false);
  // The table now on the left keeps its old rows until its next reload.
  bufferFor(nowRight == tableView1_ ? *tableView2_ : *tableView1_)->clear();
}

// ---- tables

KLPlayerChannelListView::Rows* KLPlayerChannelListView::bufferFor(const TableView& tableView) {
  if (&tableView == tableView1_.get()) return &bufferData1_;
  if (&tableView == tableView2_.get()) return &bufferData2_;
  return nullptr;
}

// Null for a table that is not one of the two and for a row outside the buffer. The second can
// happen with a row still on screen, as a landing clears the left table's buffer without reloading
// it.
const KLPlayerChannelListRow* KLPlayerChannelListView::rowAt(TableView& tableView, long row) {
  Rows* rows = bufferFor(tableView);
  if (!rows || row < 0 || row >= static_cast<long>(rows->size())) return nullptr;
  return &(*rows)[static_cast<std::size_t>(row)];
}

long KLPlayerChannelListView::numberOfRowsInSection(TableView& tableView, long) {
  Rows* rows = bufferFor(tableView);
  return rows ? static_cast<long>(rows->size()) : 0;
}

std::shared_ptr<TableViewCell> KLPlayerChannelListView::cellForRowAtIndexPath(TableView& tableView,
                                                                              const IndexPath& indexPath) {
  const KLPlayerChannelListRow* row = rowAt(tableView, indexPath.row());
  std::shared_ptr<TableViewCell> cell;
  if (row && row->channel) {
    auto channelCell = std::dynamic_pointer_cast<KLPlayerChannelListTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(kChannelCell, indexPath));
    if (channelCell) channelCell->setData(row->channel);
    cell = channelCell;
  } else {
    // Each table has its own pool of plain cells. They serve categories, and also a row that is no
    // longer in the buffer, which gets an empty text.
    const std::string identifier = &tableView == tableView1_.get() ? "BufferCell" : "ContentCell";
    cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
      cell = std::make_shared<TableViewCell>(TableViewCellStyle::defaultStyle, identifier);
      cell->setAccessoryType(TableViewCellAccessoryType::none);
      cell->textLabel()->setTextColor(KLThemeManager::sharedInstance().colorText());
      auto selected = std::make_shared<View>(cell->bounds());
      selected->setBackgroundColor(Color::blackColor());
      cell->setSelectedBackgroundView(selected);
    }
    // Set outside the creation block because a reused cell still carries the text of its former
    // row.
    cell->textLabel()->setTextAlignment(Pavkit::isRTL() ? TextAlignment::right : TextAlignment::left);
    cell->textLabel()->setText(row && row->category ? row->category->name().value_or("") : std::string());
    cell->setAccessoryType(TableViewCellAccessoryType::none);
  }
  // Undoes the mirroring of the column for this row. The transform is replaced, not added to, so a
  // reused cell or one that already set it in awakeFromNib is not turned back.
  if (cell && Pavkit::isRTL()) cell->contentView()->setTransform(AffineTransform::makeScale(-1, 1));
  return cell;
}

// One height for channels and categories alike, 70 on a tablet and 40 on a phone.
std::optional<double> KLPlayerChannelListView::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return channelListSizes().row;
}

void KLPlayerChannelListView::willDisplayCell(TableView& tableView, const std::shared_ptr<TableViewCell>& cell,
                                              const IndexPath&) {
  // Lets the panel's own colour show through the rows.
  cell->setBackgroundColor(Color::clearColor());
  tableView.setLayoutMargins(EdgeInsets{0, 0, 0, 0});
  cell->setLayoutMargins(EdgeInsets{0, 0, 0, 0});
}

void KLPlayerChannelListView::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  tellDelegate(Op::hideProgram, [](auto& d) { d.hideProgram(); });
  // Looked up after hideProgram has been told, because the pointer leads into the buffer and would
  // not survive a setData made during that call.
  const KLPlayerChannelListRow* row = rowAt(tableView, indexPath.row());
  if (!row) return;
  if (row->channel) {
    // Copied out of the row first: the delegate may give a new list while it handles the call,
    // which replaces the buffer the row lies in.
    auto channel = row->channel;
    tellDelegate(Op::playSelectedChannel, [&](auto& d) { d.playSelectedChannel(channel); });
  } else if (row->category) {
    const Any id = row->category->id();
    // A leaf category holds channels, any other holds further categories, so the two ask for
    // different lists.
    if (row->category->isLeaf()) {
      tellDelegate(Op::loadChannelsForCategoryId, [&](auto& d) { d.loadChannelsForCategoryId(id); });
    } else {
      tellDelegate(Op::loadChildCategoriesForCategoryId, [&](auto& d) { d.loadChildCategoriesForCategoryId(id); });
    }
  }
}

void KLPlayerChannelListView::accessoryButtonTappedForRowWithIndexPath(TableView& tableView, const IndexPath& indexPath) {
  const KLPlayerChannelListRow* row = rowAt(tableView, indexPath.row());
  if (!row) return;
  // Taken before the table and the delegate are called, so the row pointer is not needed after
  // them.
  const Any id = row->id();
  // Marks the row whose programmes are opened, without scrolling the list.
  tableView.selectRowAtIndexPath(indexPath, true, TableViewScrollPosition::none);
  tellDelegate(Op::showProgramForChannelId, [&](auto& d) { d.showProgramForChannelId(id); });
}

}  // namespace lumidor
