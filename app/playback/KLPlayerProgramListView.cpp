/*
 * Shows a channel's programmes in a table with one section per day and asks for further days as
 * the user nears either end. resetDataWithChannelId() empties the list, setProgramList() adds one
 * day per call, and scrollViewDidScroll() requests the next day from the delegate. The table
 * callbacks read their sections from data_, which keeps the days in date order under their titles.
 * isFetchingNewProgramData_ holds back further requests until setProgramList() answers, so a
 * request needs an answer even when there is no list.
 */
#include "playback/KLPlayerProgramListView.h"

#include "channeldata/ProgramViewModel.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/Pavkit.h"
#include "pavkit/UIColor+Pavkit.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Calendar.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/TableView.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;
using platform::base::Date;

namespace {

// Registration in awake() and the dequeue in cellForRowAtIndexPath() must use the same identifier,
// or the table finds no cell to make.
constexpr const char* kProgramListCell = "KLPlayerProgramListTableViewCell";

std::string programListText(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

std::shared_ptr<View> programListSpinner(double width) {
  auto indicator = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::white);
  indicator->setFrame(Rect(0, 0, width, 40));
  indicator->startAnimating();
  return indicator;
}

}  // namespace

// ---- row

std::shared_ptr<KLPlayerProgramListTableViewCell> KLPlayerProgramListTableViewCell::make() {
  auto cell = std::make_shared<KLPlayerProgramListTableViewCell>();
  // The cell is built in code, so the styling step is called by hand. The table's registration
  // also goes through make(), which gives its cells the same styling.
  cell->awakeFromNib();
  return cell;
}

KLPlayerProgramListTableViewCell::KLPlayerProgramListTableViewCell() {
  timeLabel_ = std::make_shared<Label>(Rect());
  titleLabel_ = std::make_shared<Label>(Rect());
  subtitleLabel_ = std::make_shared<Label>(Rect());
  contentView()->addSubview(timeLabel_);
  contentView()->addSubview(titleLabel_);
  contentView()->addSubview(subtitleLabel_);
}

void KLPlayerProgramListTableViewCell::awakeFromNib() {
  auto& theme = KLThemeManager::sharedInstance();
  timeLabel_->setTextColor(theme.colorText());
  timeLabel_->setFont(theme.fontWithFontSize(2, 0));
  timeLabel_->setTextAlignment(TextAlignment::natural);
  timeLabel_->setAdjustsFontSizeToFitWidth(true);
  // The time column is narrow, so a long time text may shrink to half its size before it is cut.
  timeLabel_->setMinimumScaleFactor(0.5);
  titleLabel_->setTextColor(theme.colorText());
  titleLabel_->setFont(theme.fontWithFontSize(2, 0));
  titleLabel_->setTextAlignment(TextAlignment::natural);
  subtitleLabel_->setTextColor(theme.colorText());
  subtitleLabel_->setFont(theme.fontWithFontSize(1, 0));
  subtitleLabel_->setTextAlignment(TextAlignment::natural);
  auto selected = std::make_shared<View>(bounds());
  selected->setBackgroundColor(pavkit::color::colorWithHexString("FF001A2D"));
  setSelectedBackgroundView(selected);
}

void KLPlayerProgramListTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  // Time, then title over subtitle, read from the leading side.
  const Rect b = contentView()->bounds();
  const double timeWidth = Pavkit::isPad() ? 60 : 44;
  // On a phone the text starts at 8 + 44 + 6 = 58, so a cell 320 wide leaves 320 - 58 - 8 = 254
  // for it.
  const double textX = 8 + timeWidth + 6;
  // Keeps the width from going negative in a very narrow cell, such as one not yet laid out.
  const double textWidth = std::max(0.0, b.width() - textX - 8);
  const bool rtl = Pavkit::isRTL();
  // Mirrors a position for right-to-left languages. In a cell 320 wide, the time column at 8 with
  // width 44 moves to 320 - 8 - 44 = 268, which is again 8 from its leading edge.
  auto lead = [&](double x, double w) { return rtl ? b.width() - x - w : x; };
  timeLabel_->setFrame(Rect(lead(8, timeWidth), 0, timeWidth, b.height()));
  // A title without a subtitle takes the full height. With one, a row 40 high is divided into 24
  // and 16.
  const bool subtitled = subtitleLabel_->text().value_or("").size() > 0;
  titleLabel_->setFrame(Rect(lead(textX, textWidth), 0, textWidth, subtitled ? b.height() * 0.6 : b.height()));
  subtitleLabel_->setFrame(Rect(lead(textX, textWidth), b.height() * 0.6, textWidth, b.height() * 0.4));
}

// Cells are reused, so both branches set the background and the three labels; anything left out
// would still show the previous row's content.
void KLPlayerProgramListTableViewCell::setData(const KLPlayerProgramListRow& row) {
  if (row.program) {
    contentView()->setBackgroundColor(row.program->isCurrent() ? Color(220 / 255.0, 220 / 255.0, 220 / 255.0, 0.5)
                                                               : Color::clearColor());
    auto model = ProgramViewModel::initWithProgram(row.program);
    timeLabel_->setText(model->startTime());
    titleLabel_->setText(model->title());
    subtitleLabel_->setText(std::string());
  } else {
    // A row without a programme is a notice: its text goes into the title label and the time stays
    // blank.
    contentView()->setBackgroundColor(Color::clearColor());
    timeLabel_->setText(std::string());
    subtitleLabel_->setText(std::string());
    titleLabel_->setText(row.text);
  }
  // The title's height depends on whether there is a subtitle, so new text calls for a new layout.
  setNeedsLayout();
}

// ---- list

std::shared_ptr<KLPlayerProgramListView> KLPlayerProgramListView::make(Rect frame) {
  auto view = std::make_shared<KLPlayerProgramListView>(frame);
  // awake() uses shared_from_this(), which works only once a shared_ptr owns the view. That is why
  // this step cannot move into the constructor.
  view->awake();
  return view;
}

KLPlayerProgramListView::KLPlayerProgramListView(Rect frame) : View(frame) {
  tableView_ = std::make_shared<TableView>(bounds(), TableViewStyle::plain);
  tableView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  addSubview(tableView_);
  tableView_->setAccessibilityLabel("programme rows");
  setAccessibilityLabel("programme list");
}

void KLPlayerProgramListView::awake() {
  setBackgroundColor(KLThemeManager::sharedInstance().colorPlayer());
  auto self = std::static_pointer_cast<KLPlayerProgramListView>(shared_from_this());
  tableView_->setBackgroundColor(Color::clearColor());
  tableView_->setSeparatorStyle(TableViewCellSeparatorStyle::none);
  tableView_->setIndicatorStyle(ScrollViewIndicatorStyle::white);
  tableView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
  tableView_->registerNibForCellReuseIdentifier([] { return KLPlayerProgramListTableViewCell::make(); }, kProgramListCell);
  // A strong pointer here would close an ownership ring from the view through the table, the
  // recognizer and its handler back to the view.
  std::weak_ptr<KLPlayerProgramListView> weak = self;
  auto press = std::make_shared<LongPressGestureRecognizer>(this, [weak](GestureRecognizer& r) {
    if (auto view = weak.lock()) view->longPressed(r);
  });
  tableView_->addGestureRecognizer(press);
}

// Requests nothing itself. While data_ is empty, scrolling asks for nothing either, so the caller
// has to deliver the first day through setProgramList().
void KLPlayerProgramListView::resetDataWithChannelId(const Any& channelId, const Any& andCurrentProgramId) {
  currentChannelId_ = channelId;
  currentProgramId_ = andCurrentProgramId;
  // These count the days requested in each direction from today. They supply both the date of the
  // next request and the choice of section title.
  futureDaysLoaded_ = 0;
  pastDaysLoaded_ = 0;
  futureDaysLoadFinished_ = false;
  pastDaysLoadFinished_ = false;
  isFetchingNewProgramData_ = false;
  data_.removeAllObjects();
  // The spinners at both ends stand for days still to come; each goes when its direction reports
  // no more.
  tableView_->setTableHeaderView(programListSpinner(tableView_->bounds().width()));
  tableView_->setTableFooterView(programListSpinner(tableView_->bounds().width()));
  tableView_->reloadData();
}

void KLPlayerProgramListView::setProgramList(const std::optional<std::vector<std::shared_ptr<KLProgram>>>& list,
                                             Date forDate) {
  // Cleared before the early return below, so a missing list in one direction does not stop
  // loading in the other.
  isFetchingNewProgramData_ = false;
  // A day before today's is past; today itself, asked at any moment of it,
  // is not.
  const auto calendar = platform::foundation::Calendar::current();
  const bool past = calendar.startOfDay(forDate) < calendar.startOfDay(platform::base::Clock::currentDate());
  // No list means there is nothing further in this direction. An empty list is different: it is a
  // day without programmes, and loading may go on beyond it.
  if (!list) {
    if (past) {
      pastDaysLoadFinished_ = true;
      hideHeaderLoader();
    } else {
      futureDaysLoadFinished_ = true;
      hideFooterLoader();
    }
    return;
  }
  Rows rows;
  for (const auto& program : *list) rows.push_back({program, std::string()});
  // The notice row gives an empty day a visible section. It also means a section has at least one
  // row, which the scrolling to row 0 and to the last row below relies on.
  if (rows.empty()) rows.push_back({nullptr, programListText("RAZIV_EPG_NO_PROGRAM_AVAILABLE")});
  std::string title;
  // The first list after a reset is titled as today whatever its date, so today's must be
  // delivered first. For later lists the counter was already raised when the request was sent, so
  // 1 means yesterday or tomorrow, and from 2 on the date itself is the title.
  if (data_.empty()) {
    title = programListText("RAZIV_CHANNEL_LIST_PROGRAM_TODAY");
  } else if (past && pastDaysLoaded_ == 1) {
    title = programListText("RAZIV_CHANNEL_LIST_PROGRAM_YESTERDAY");
  } else if (!past && futureDaysLoaded_ == 1) {
    title = programListText("RAZIV_CHANNEL_LIST_PROGRAM_TOMORROW");
  } else {
    title = Util::sharedUtil().localizedDate(forDate);
  }
  // A past day goes to the front and shifts the existing sections down by one; a later day goes to
  // the end. The title doubles as the section's key.
  if (past) {
    data_.insertObject(std::move(rows), title, 0);
  } else {
    data_.setObject(std::move(rows), title);
  }
  tableView_->reloadData();
  // The playing programme is looked up just once, when the first day arrives. Later days must not
  // pull the list back to it.
  if (data_.count() == 1) {
    const Rows& first = *data_.objectAtIndex(0);
    for (std::size_t i = 0; i < first.size(); ++i) {
      // Ids are compared as text, so the two values need not hold the same type. Notice rows and
      // an unset current id never match.
      if (!first[i].program || currentProgramId_.isNull() ||
          first[i].program->id().stringValue() != currentProgramId_.stringValue()) {
        continue;
      }
      tableView_->selectRowAtIndexPath(IndexPath::indexPathForRow(static_cast<long>(i), 0), false,
                                       TableViewScrollPosition::middle);
      // A match at row 5 stays centred and ends here. A match in rows 0 to 2 keeps its selection,
      // but the list then goes to the top, as it does when nothing matches.
      if (i > 2) return;
      break;
    }
    tableView_->scrollToRowAtIndexPath(IndexPath::indexPathForRow(0, 0), TableViewScrollPosition::top, false);
  }
  // The new day was inserted above what the user was looking at. Scrolling to its last row, 29 of
  // a 30-row day, keeps the view next to the earlier content instead of jumping to the start of
  // the new day.
  if (past && pastDaysLoaded_ > 0) {
    const long last = static_cast<long>(data_.objectAtIndex(0)->size()) - 1;
    tableView_->scrollToRowAtIndexPath(IndexPath::indexPathForRow(last, 0), TableViewScrollPosition::top, false);
  }
}

void KLPlayerProgramListView::reloadData() { tableView_->reloadData(); }

long KLPlayerProgramListView::firstSectionProgramCount() const {
  // One less than the number of rows, unlike lastSectionProgramCount(): 30 rows give 29, and an
  // empty list gives 0.
  return data_.empty() ? 0 : static_cast<long>(data_.objectAtIndex(0)->size()) - 1;
}

long KLPlayerProgramListView::lastSectionProgramCount() const {
  // The full number of rows in the last section, a notice row included. scrollViewDidScroll()
  // measures its distance from the end with it.
  return data_.empty() ? 0 : static_cast<long>(data_.objectAtIndex(data_.count() - 1)->size());
}

void KLPlayerProgramListView::hideHeaderLoader() { tableView_->setTableHeaderView(nullptr); }

void KLPlayerProgramListView::hideFooterLoader() { tableView_->setTableFooterView(nullptr); }

const KLPlayerProgramListView::Rows* KLPlayerProgramListView::rowsAt(long section) const {
  // A negative section is turned away before the cast, which would make it a huge index. Callers
  // must test for null, and the pointer is good only until data_ changes.
  return section < 0 ? nullptr : data_.objectAtIndex(static_cast<std::size_t>(section));
}

// Shared by the table's tap callback and longPressed(), so both post the same event.
void KLPlayerProgramListView::didSelectRowAtIndexPath(const IndexPath& indexPath) {
  const Rows* rows = rowsAt(indexPath.section());
  if (!rows || indexPath.row() < 0 || indexPath.row() >= static_cast<long>(rows->size())) return;
  const auto& program = (*rows)[static_cast<std::size_t>(indexPath.row())].program;
  // A notice row has no programme to open, so choosing it posts nothing.
  if (!program) return;
  KLEventManager::postEvent(17, platform::base::Dictionary{{"programId", program->id()}});
}

long KLPlayerProgramListView::numberOfSectionsInTableView(TableView&) { return static_cast<long>(data_.count()); }

long KLPlayerProgramListView::numberOfRowsInSection(TableView&, long section) {
  const Rows* rows = rowsAt(section);
  return rows ? static_cast<long>(rows->size()) : 0;
}

std::shared_ptr<TableViewCell> KLPlayerProgramListView::cellForRowAtIndexPath(TableView& tableView,
                                                                              const IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLPlayerProgramListTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier(kProgramListCell, indexPath));
  const Rows* rows = rowsAt(indexPath.section());
  if (cell && rows && indexPath.row() < static_cast<long>(rows->size())) {
    cell->setData((*rows)[static_cast<std::size_t>(indexPath.row())]);
  }
  return cell;
}

std::optional<double> KLPlayerProgramListView::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return Pavkit::isPad() ? 70 : 40;
}

std::optional<double> KLPlayerProgramListView::heightForHeaderInSection(TableView&, long) {
  return Pavkit::isPad() ? 40 : 20;
}

std::shared_ptr<View> KLPlayerProgramListView::viewForHeaderInSection(TableView& tableView, long section) {
  // Must match heightForHeaderInSection(), or the label is no longer centred in the space the
  // table gives the header.
  const double height = Pavkit::isPad() ? 40 : 20;
  auto header = std::make_shared<View>(Rect(0, 0, tableView.bounds().width(), height));
  header->setBackgroundColor(Color::blackColor());
  // Leaves a margin of 8 on the leading side: the label starts at 8 from left to right, and at 0,
  // ending 8 short of the right edge, from right to left.
  auto label = std::make_shared<Label>(Rect(Pavkit::isRTL() ? 0 : 8, 0, header->bounds().width() - 8, height));
  auto& theme = KLThemeManager::sharedInstance();
  label->setTextColor(theme.colorText());
  label->setFont(theme.fontWithFontSize(2, 0));
  label->setTextAlignment(TextAlignment::natural);
  if (const std::string* title = data_.keyAtIndex(static_cast<std::size_t>(section))) label->setText(*title);
  header->addSubview(label);
  return header;
}

void KLPlayerProgramListView::willDisplayCell(TableView&, const std::shared_ptr<TableViewCell>& cell, const IndexPath&) {
  // A clear cell lets the list's own colour through, while the tint of the current programme sits
  // on the content view and stays visible.
  cell->setBackgroundColor(Color::clearColor());
}

void KLPlayerProgramListView::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  didSelectRowAtIndexPath(indexPath);
}

void KLPlayerProgramListView::scrollViewDidScroll(ScrollView& scrollView) {
  // Scrolling reports arrive many times in one drag; without this test each could request another
  // day.
  if (isFetchingNewProgramData_ || data_.empty()) return;
  auto delegate = delegate_.lock();
  if (!delegate) return;
  const double y = scrollView.contentOffset().y;
  const auto visible = tableView_->indexPathsForVisibleRows();
  if (visible.empty()) return;
  const auto calendar = platform::foundation::Calendar::current();
  const Date now = platform::base::Clock::currentDate();
  // A positive offset means the list has moved down from its top, a negative one that it is pulled
  // beyond the top. At exactly 0 nothing is requested.
  if (y > 0 && !futureDaysLoadFinished_) {
    const IndexPath& last = visible.back();
    // Starts one row early: with 20 rows in the last section, row 18 or 19 coming into view is
    // enough.
    if (last.row() >= lastSectionProgramCount() - 2 && last.section() == static_cast<long>(data_.count()) - 1) {
      // The flag and the counter are set before the call because the delegate may answer at once.
      // setProgramList() clears the flag and reads the counter, so setting them afterwards would
      // block further loading and give the wrong title.
      isFetchingNewProgramData_ = true;
      ++futureDaysLoaded_;
      delegate->loadProgramForChannelId(currentChannelId_, calendar.dateByAddingDays(futureDaysLoaded_, now));
    }
  } else if (y < 0 && !pastDaysLoadFinished_) {
    const IndexPath& first = visible.front();
    // Earlier days need the very first row in view as well as the pull beyond the top.
    if (first.row() == 0 && first.section() == 0) {
      isFetchingNewProgramData_ = true;
      ++pastDaysLoaded_;
      // Counted from today, so the second past request asks for the date two days back.
      delegate->loadProgramForChannelId(currentChannelId_, calendar.dateByAddingDays(-pastDaysLoaded_, now));
    }
  }
}

void KLPlayerProgramListView::longPressed(GestureRecognizer& recognizer) {
  // A long press goes through several states; acting on the first alone posts one event per press.
  if (recognizer.state() != GestureRecognizerState::began) return;
  const auto indexPath = tableView_->indexPathForRowAtPoint(recognizer.locationInView(tableView_.get()));
  // A press on the empty area below the rows has no index path.
  if (!indexPath) return;
  didSelectRowAtIndexPath(*indexPath);
  // Marks the pressed row without moving the list; a notice row is marked too, though it posted no
  // event.
  tableView_->selectRowAtIndexPath(*indexPath, false, TableViewScrollPosition::none);
}

}  // namespace lumidor
