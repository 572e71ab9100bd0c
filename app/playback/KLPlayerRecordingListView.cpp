/*
 * Keeps the panel of running recordings and sizes it to its rows. loadRecordingList gathers
 * recordings and channel names on a global queue and hands both over on the main queue, where the
 * table is reloaded, the panel resized and the delegate told, in that order. With no recordings
 * the panel has zero height. The size given at creation is remembered as the greatest height and
 * the least width, so the panel can shrink and grow again. A timer started in awake repeats the
 * refresh.
 */
#include "playback/KLPlayerRecordingListView.h"

#include <algorithm>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLRecordingManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLThemeManager.h"
#include "middleware/records/KLRecording.h"
#include "pavkit/Pavkit.h"
#include "pavkit/UIView+Pavkit.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"
#include "playback/KLPlayerRecordingListTableViewCell.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;
namespace dispatch = platform::dispatch;

namespace {
constexpr const char* kRecordingCell = "KLPlayerRecordingListTableViewCell";
// Used for the table's rows and for the panel's height, so both stay in step; the cell's
// constructor starts with the same two heights.
double recordingRowHeight() { return Pavkit::isPad() ? 44 : 40; }
}  // namespace

// awake calls shared_from_this, which does not work until a shared_ptr owns the view, so it cannot
// run from the constructor.
std::shared_ptr<KLPlayerRecordingListView> KLPlayerRecordingListView::make(Rect frame) {
  auto view = std::make_shared<KLPlayerRecordingListView>(frame);
  view->awake();
  return view;
}

KLPlayerRecordingListView::KLPlayerRecordingListView(Rect frame) : View(frame) {
  setAccessibilityLabel("running recordings");
}

KLPlayerRecordingListView::~KLPlayerRecordingListView() {
  // Null if awake never ran.
  if (refreshTimer_) refreshTimer_->invalidate();
}

void KLPlayerRecordingListView::awake() {
  setBackgroundColor(KLThemeManager::sharedInstance().colorPlayer());
  setClipsToBounds(true);
  const Rect frame0 = frame();
  // Taken before the first relayoutViews, which sets the height to 0 while there is no data; read
  // later, the made height would be lost. The cast drops any fraction, so 220.5 becomes 220.
  maxViewHeight_ = static_cast<long>(frame0.height());
  madeWidth_ = frame0.width();
  const Rect made = bounds();
  relayoutViews();
  auto self = std::static_pointer_cast<KLPlayerRecordingListView>(shared_from_this());
  tableView_ = std::make_shared<TableView>(made, TableViewStyle::plain);
  tableView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  tableView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
  tableView_->setBackgroundColor(Color::clearColor());
  tableView_->setSeparatorStyle(TableViewCellSeparatorStyle::none);
  // This header and the footer below, 5 each, are the 10 that relayoutViews adds to the rows'
  // height.
  tableView_->setTableHeaderView(std::make_shared<View>(Rect(0, 0, frame0.width(), 5)));
  tableView_->setTableFooterView(std::make_shared<View>(Rect(0, 0, frame0.width(), 5)));
  tableView_->registerNibForCellReuseIdentifier([] { return KLPlayerRecordingListTableViewCell::make(); }, kRecordingCell);
  addSubview(tableView_);
  // The table keeps the panel's made height; the panel's own frame cuts it.
  tableView_->setFrame(Rect(0, 0, frame0.width(), static_cast<double>(maxViewHeight_)));
  recordingData_.clear();
  // Runs every 1200 seconds, 20 minutes, on the main queue. The callback is handed the view and
  // captures nothing, so it holds no reference of its own.
  refreshTimer_ = platform::components::WeakTargetTimer::scheduledTimerWithTimeInterval<KLPlayerRecordingListView>(
      1200, self, [](KLPlayerRecordingListView& view, platform::components::WeakTargetTimer&) { view.reloadRecordingData(); },
      Any(), true, dispatch::main());
  loadRecordingList();
}

void KLPlayerRecordingListView::loadRecordingList() {
  std::weak_ptr<KLPlayerRecordingListView> weak = std::static_pointer_cast<KLPlayerRecordingListView>(shared_from_this());
  dispatch::global()->async([weak] {
    Recordings running;
    std::vector<std::string> names;
    for (const auto& recording : KLRecordingManager::getRecordings()) {
      if (!recording || !recording->isInstantRecordingRunning()) continue;
      running.push_back(recording);
      // The names the rows show, for the panel's width.
      auto channel = KLChannelManager::getChannelById(recording->channelId(), nullptr);
      // An unknown or nameless channel still adds an empty entry, so that names and recordings
      // share their indexes; relayoutViews counts the heading in for index 0.
      names.push_back(channel ? channel->name().value_or("") : std::string());
    }
    // Handed over on the main queue, where the table reads it.
    dispatch::main()->async([weak, running, names] {
      auto view = weak.lock();
      if (!view) return;
      // Data and names are replaced together before the reload and the resizing that read them.
      // The delegate comes last and so finds the new rows and the new frame.
      view->recordingData_ = running;
      view->channelNames_ = names;
      view->tableView_->reloadData();
      view->relayoutViews();
      if (auto d = view->delegate_.lock()) d->playerRecordingListDidUpdate();
    });
  });
}

bool KLPlayerRecordingListView::isInstantRecordingActiveForChannelId(const Any& channelId) const {
  return recordingForChannelId(channelId) != nullptr;
}

// Ids are compared by their string values, and a null id matches nothing. The search covers the
// last loaded list, so a recording begun since then is not found until the next load.
std::shared_ptr<KLRecording> KLPlayerRecordingListView::recordingForChannelId(const Any& channelId) const {
  for (const auto& recording : recordingData_) {
    if (!channelId.isNull() && recording->channelId().stringValue() == channelId.stringValue()) return recording;
  }
  return nullptr;
}

void KLPlayerRecordingListView::relayoutViews() {
  Rect f = frame();
  if (recordingData_.empty()) {
    // Position and width are kept, so the trailing edge is still right when rows come back.
    setFrame(Rect(f.minX(), f.minY(), f.width(), 0));
    return;
  }
  // Three rows on a phone want 3 * 40 + 10 = 130. If the made height is 100, the panel stays at
  // 100 and the table scrolls within it.
  const double wanted = recordingRowHeight() * static_cast<double>(recordingData_.size()) + 10;
  const double height = static_cast<double>(maxViewHeight_) >= wanted ? wanted : static_cast<double>(maxViewHeight_);
  // Wide enough for every row to read whole (a larger or wider face, as the
  // operator's serif on a tablet, cut the heading and the names), growing
  // from the trailing edge.
  double width = madeWidth_;
  for (std::size_t i = 0; i < channelNames_.size(); ++i) {
    width = std::max(width, KLPlayerRecordingListTableViewCell::widthFittingChannelName(channelNames_[i], i == 0));
  }
  // At most 45% of the parent, yet not below the made width: with a parent of 800 and a made width
  // of 250 the limit is 360. Without a parent there is no limit.
  if (auto parent = superview()) width = std::min(width, std::max(madeWidth_, 0.45 * parent->bounds().width()));
  // Keeps the right edge in place: a frame from 550 to 800 that widens to 360 starts at 440.
  const double x = f.maxX() - width;
  setFrame(Rect(x, f.minY(), width, height));
  if (tableView_) tableView_->setFrame(Rect(0, 0, width, height));
  // The radius is half a row's height, 22 of 44 or 20 of 40.
  pavkit::view::maskRoundCorners(*this, RectCornerTopLeft | RectCornerBottomLeft, Pavkit::isPad() ? 22 : 20);
}

long KLPlayerRecordingListView::numberOfRowsInSection(TableView&, long) { return static_cast<long>(recordingData_.size()); }

std::shared_ptr<TableViewCell> KLPlayerRecordingListView::cellForRowAtIndexPath(TableView& tableView,
                                                                                const IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLPlayerRecordingListTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier(kRecordingCell, indexPath));
  // The row number is passed on as the index, which gives row 0 the heading. A row beyond the data
  // leaves the cell unfilled.
  if (cell && indexPath.row() < static_cast<long>(recordingData_.size())) {
    cell->setRecording(recordingData_[static_cast<std::size_t>(indexPath.row())], indexPath.row());
  }
  return cell;
}

std::optional<double> KLPlayerRecordingListView::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return recordingRowHeight();
}

void KLPlayerRecordingListView::willDisplayCell(TableView&, const std::shared_ptr<TableViewCell>& cell, const IndexPath&) {
  // Lets the panel's own colour show through the row.
  cell->setBackgroundColor(Color::clearColor());
}

void KLPlayerRecordingListView::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  if (indexPath.row() >= static_cast<long>(recordingData_.size())) return;
  // Used without a null check because loadRecordingList leaves null recordings out. The id is
  // taken before the delegate is called, so the call does not depend on the list staying as it is.
  const Any channelId = recordingData_[static_cast<std::size_t>(indexPath.row())]->channelId();
  if (auto d = delegate_.lock()) d->playerRecordingListDidSelectChannelById(channelId);
}

}  // namespace lumidor
