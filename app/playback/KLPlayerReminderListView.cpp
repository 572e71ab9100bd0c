/*
 * Keeps the live player's reminder panel up to date and sizes it to what it shows. remindersData_
 * holds the fetched reminders, and reloadRemindersList filters those due now into
 * actualRemindersData_, which the table and relayoutViews read. When none is due,
 * checkForAutomaticReminders may announce the channel's coming programme as a banner instead;
 * remindersMode_ is 0 for the list and 1 for the banner. Lookups run on a global queue and hand
 * their results to the main queue, where the fields are changed. A timer repeats the filtering
 * every 5 seconds.
 */
#include "playback/KLPlayerReminderListView.h"

#include <algorithm>

#include "channeldata/KLEpgManager.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/KLUserStorage.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KLUserReminder.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Clock.h"
#include "platform/base/SystemLog.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "playback/KLPlayerAutomaticReminder.h"
#include "playback/KLPlayerReminderListTableViewCell.h"
#include "core/KLImageHelper.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;
using platform::base::Date;
namespace dispatch = platform::dispatch;

namespace {

constexpr const char* kReminderCell = "KLPlayerReminderListTableViewCell";

double reminderHeaderHeight() { return Pavkit::isPad() ? 40 : 30; }

std::string reminderListText(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// Without a signed-in user the lead time is 0, which leaves the short window around the start in
// isReminderDue.
std::int64_t reminderMinutes() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  return user ? user->autoReminderTime() : 0;
}

// Lists title and programme id for the log. The comma after the last entry is taken off, and an
// empty list must skip that step or it would lose the opening bracket.
std::string reminderTitles(const KLPlayerReminderListView::Reminders& reminders) {
  std::string text = "(";
  for (const auto& r : reminders) text += "\n    " + r->title().value_or("") + " (" + r->programId().stringValue() + "),";
  if (!reminders.empty()) text.pop_back();
  return text + "\n)";
}

}  // namespace

// Tells whether a start lies in the window that shows its reminder, d being the seconds since the
// start. With 15 minutes, before is -900 and after is 300, so it is due from 15 minutes ahead
// until 305 seconds past, the last term adding 5. With 0 minutes both bounds are 0, and the added
// margins still make it due from 5 seconds before to 10 seconds after.
bool KLPlayerReminderListView::isReminderDue(Date start, Date now, std::int64_t minutes) {
  const double e = static_cast<double>(minutes);
  const double before = -60 * e;
  const double after = 60 * e / 3;
  const double d = now.timeIntervalSinceDate(start);
  return (before <= d && d <= after) || (before <= d && d <= before + 10) || (-5 <= d && d <= 5) ||
         (after - 5 <= d && d <= after + 5);
}

// Set-up is a separate step after construction because awake calls shared_from_this, which works
// only once a shared_ptr owns the view.
std::shared_ptr<KLPlayerReminderListView> KLPlayerReminderListView::make(Rect frame) {
  auto view = std::make_shared<KLPlayerReminderListView>(frame);
  view->awake();
  return view;
}

KLPlayerReminderListView::KLPlayerReminderListView(Rect frame) : View(frame) { setAccessibilityLabel("reminders"); }

KLPlayerReminderListView::~KLPlayerReminderListView() {
  if (refreshTimer_) refreshTimer_->invalidate();
}

// Queued work and swipe handlers hold the view through this, so they neither keep a closed panel
// alive nor touch a destroyed one.
std::weak_ptr<KLPlayerReminderListView> KLPlayerReminderListView::weakSelf() {
  return std::static_pointer_cast<KLPlayerReminderListView>(shared_from_this());
}

void KLPlayerReminderListView::awake() {
  auto& theme = KLThemeManager::sharedInstance();
  setBackgroundColor(theme.colorPlayer());
  setClipsToBounds(true);
  const double Wf = frame().width();
  // The height the view is made with becomes the panel's limit for the list. It is read here,
  // before relayoutViews starts to change the frame.
  maxViewHeight_ = static_cast<long>(frame().height());
  const double Hh = reminderHeaderHeight();
  const double icon = Pavkit::isPad() ? 24 : 14;
  headerView_ = std::make_shared<View>(Rect(0, 0, Wf, Hh));
  auto iconView = std::make_shared<ImageView>(Rect(8, 8, icon, icon));
  iconView->setImage(KLImageHelper::getImageForKey("reminderListIcon"));
  iconView->setContentMode(ContentMode::scaleAspectFit);
  // Laid out from left to right: on a tablet the icon ends at 32, the separator stands at 37 and
  // is 1 wide, and the label starts at 48.
  auto separator = std::make_shared<View>(Rect(iconView->frame().maxX() + 5, 8, 1, Hh - 16));
  separator->setBackgroundColor(Color(75 / 255.0, 76 / 255.0, 76 / 255.0, 1));
  // The label ends at the panel's edge.
  const double labelX = separator->frame().maxX() + 10;
  headerLabel_ = std::make_shared<Label>(Rect(labelX, 8, Wf - labelX, Hh - 16));
  headerLabel_->setFont(theme.fontWithFontSize(3, 4));
  headerLabel_->setTextColor(theme.colorText());
  headerLabel_->setText(reminderListText("RAZIV_REMINDERS_LIST_TITLE"));
  headerLabel_->setBackgroundColor(theme.colorPlayer());
  headerView_->addSubview(iconView);
  headerView_->addSubview(separator);
  headerView_->addSubview(headerLabel_);
  addSubview(headerView_);

  auto self = std::static_pointer_cast<KLPlayerReminderListView>(shared_from_this());
  tableView_ = std::make_shared<TableView>(Rect(0, Hh, Wf, std::max(0.0, frame().height() - Hh)), TableViewStyle::plain);
  tableView_->setAutoresizingMask(AutoresizingFlexibleHeight);
  tableView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
  tableView_->setBackgroundColor(Color::clearColor());
  tableView_->setSeparatorStyle(TableViewCellSeparatorStyle::none);
  tableView_->setTableFooterView(std::make_shared<View>(Rect()));
  tableView_->registerNibForCellReuseIdentifier([] { return KLPlayerReminderListTableViewCell::make(); }, kReminderCell);
  addSubview(tableView_);
  setRemindersMode(0);
  // A named value: g++ takes a temporary Any here for uninitialised when
  // this file shares its unity batch with some others.
  static const Any noUserInfo;
  refreshTimer_ = platform::components::WeakTargetTimer::scheduledTimerWithTimeInterval<KLPlayerReminderListView>(
      5, self, [](KLPlayerReminderListView& view, platform::components::WeakTargetTimer&) { view.reloadRemindersList(); },
      noUserInfo, true, dispatch::main());
  relayoutViews();
  // While this flag is set, reloadRemindersList returns at once and leaves the lists and the
  // layout alone. It is cleared last, when the header, the table and the timer exist.
  ignoreTimerActions_ = false;
}

// Changing the mode also filters again, which replaces actualRemindersData_. A caller that wants
// other rows has to set them after this call.
void KLPlayerReminderListView::setRemindersMode(std::uint64_t mode) {
  remindersMode_ = mode;
  reloadRemindersList();
}

// Fetches the stored reminders anew. The timer does not do this: it filters the copy in
// remindersData_, so a reminder added elsewhere shows up only after this call.
void KLPlayerReminderListView::reloadRemindersData() {
  auto weak = weakSelf();
  dispatch::global()->async([weak] {
    auto reminders = KLEpgManager::getReminders(nullptr);
    dispatch::main()->async([weak, reminders] {
      auto view = weak.lock();
      if (!view) return;
      view->remindersData_ = reminders;
      view->reloadRemindersList();
    });
  });
}

// Looks up the programme on air and the one after it, for the banner. The id is stored before the
// lookup starts, so the answer can be checked against it.
void KLPlayerReminderListView::setCurrentChannelId(const Any& channelId) {
  currentChannelId_ = channelId;
  auto weak = weakSelf();
  dispatch::global()->async([weak, channelId] {
    auto current = KLEpgManager::getCurrentProgramForChannelId(channelId);
    auto next = current ? KLEpgManager::getNextProgramFrom(current, nullptr) : nullptr;
    dispatch::main()->async([weak, channelId, current, next] {
      auto view = weak.lock();
      // The channel may have changed during the lookup. Ids are compared by their string values,
      // and an answer for another channel is dropped.
      if (!view || view->currentChannelId_.stringValue() != channelId.stringValue()) return;
      view->currentProgram_ = current;
      view->nextProgram_ = next;
      view->reloadRemindersList();
    });
  });
}

// Rebuilds the due reminders from remindersData_. Reminders the user set come first: the automatic
// banner is considered only when none of them is due.
void KLPlayerReminderListView::reloadRemindersList() {
  if (ignoreTimerActions_) return;
  actualRemindersData_.clear();
  if (remindersData_.empty()) {
    checkForAutomaticReminders();
    return;
  }
  const Date now = platform::base::Clock::currentDate();
  for (const auto& reminder : remindersData_) {
    // A reminder without a start date cannot be placed in time and is left out.
    if (reminder && reminder->startDate() && isReminderDue(*reminder->startDate(), now, reminderMinutes())) {
      actualRemindersData_.push_back(reminder);
    }
  }
  if (!actualRemindersData_.empty()) {
    // A due reminder takes the panel back from a banner, since relayoutViews shows the list in
    // mode 0.
    remindersMode_ = 0;
    // Written when the due set changes, not every 5 s.
    std::vector<std::string> due;
    for (const auto& r : actualRemindersData_) due.push_back(r->programId().stringValue());
    if (due != loggedDue_) {
      loggedDue_ = due;
      KLLog(3, "Custom reminders: %@", reminderTitles(actualRemindersData_));
    }
  } else {
    // This only queues its work, so the lines below run first with an empty list and hide the
    // panel. If a programme is to be announced, the queued step shows the panel again.
    checkForAutomaticReminders();
  }
  tableView_->reloadData();
  relayoutViews();
  didUpdate();
}

// Needs a signed-in user who has the next programme notice enabled, and a current channel. The
// programmes and the channel id are copied here, so the global queue does not read the view's
// fields.
void KLPlayerReminderListView::checkForAutomaticReminders() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  if (!user || !KLUserStorage::getNextProgramInfoEnabledFlagForUserId(user->id()) || currentChannelId_.isNull()) return;
  auto weak = weakSelf();
  auto current = currentProgram_;
  auto next = nextProgram_;
  const Any channelId = currentChannelId_;
  dispatch::global()->async([weak, current, next, channelId] {
    auto shownCurrent = current;
    auto shownNext = next;
    // Once the programme on air has started, the one that follows is what
    // the banner announces; one step a check.
    if (current && current->startDate() < platform::base::Clock::currentDate()) {
      // Both variables now hold the following programme, and both are stored in the view. Later
      // checks leave them alone while that programme has yet to start and count down to it; once
      // it has started, the next check moves on by one more. If nothing follows, both become null
      // and no banner is made.
      shownNext = KLEpgManager::getNextProgramFrom(current, nullptr);
      shownCurrent = shownNext;
    }
    dispatch::main()->async([weak, shownCurrent, shownNext, channelId] {
      auto view = weak.lock();
      if (!view || view->currentChannelId_.stringValue() != channelId.stringValue()) return;
      view->currentProgram_ = shownCurrent;
      view->nextProgram_ = shownNext;
      const std::int64_t e = reminderMinutes();
      if (shownNext && shownCurrent) {
        // Cut to whole seconds, so 899.9 counts as 899.
        const double s = static_cast<double>(
            static_cast<std::int64_t>(shownNext->startDate().timeIntervalSinceDate(platform::base::Clock::currentDate())));
        // With 15 minutes the banner is made while s is from 0 to 899. With 0 minutes the lower
        // limit of 5 applies, which leaves the last few seconds before the start.
        if (s >= 0 && s < std::max(60.0 * static_cast<double>(e), 5.0)) {
          auto reminder = std::make_shared<KLUserReminder>();
          reminder->setType(kReminderTypeAutomatic);
          reminder->setTitle(shownCurrent->title());
          reminder->setProgramId(shownCurrent->id());
          reminder->setChannelId(shownCurrent->channelId());
          reminder->setStartDate(shownCurrent->startDate());
          // A programme without a title is not announced.
          if (reminder->title()) {
            view->actualRemindersData_.push_back(reminder);
            view->initAutomaticReminderView();
            view->automaticReminderView_->setAutomaticReminder(reminder);
            KLLog(0, "Automatic reminders: %@", reminderTitles(view->actualRemindersData_));
          }
        }
      }
      // Set even when no reminder was made. With an empty list relayoutViews tests the count
      // before the mode, so the panel is hidden and not left as an empty banner.
      view->remindersMode_ = 1;
      view->relayoutViews();
      view->didUpdate();
    });
  });
}

// Shows the fetched reminders whether or not they are due. They go straight into
// actualRemindersData_ and not into remindersData_, so the next reload filters the stored copy
// again and replaces them.
void KLPlayerReminderListView::showAllChannelReminders() {
  auto weak = weakSelf();
  dispatch::global()->async([weak] {
    platform::base::ErrorPtr error;
    auto reminders = KLEpgManager::getReminders(&error);
    dispatch::main()->async([weak, reminders, error] {
      auto view = weak.lock();
      if (!view) return;
      // An error that still came with reminders does not stop them from being shown.
      if (error && reminders.empty()) {
        KLLog(3, "Could not get reminders. Error: %@", error->localizedDescription());
        return;
      }
      // Must come before the assignment below: it runs reloadRemindersList, which clears
      // actualRemindersData_ and would throw the full list away.
      view->setRemindersMode(0);
      view->actualRemindersData_ = reminders;
      view->tableView_->reloadData();
      if (!reminders.empty()) {
        view->relayoutViews();
      } else {
        view->layoutViewForNoReminder();
      }
      view->didUpdate();
    });
  });
}

// Sizes and shows the panel for the current rows and mode, keeping its origin and width. An empty
// list hides it, mode 1 shows the banner, and mode 0 shows the header and table. Call it after a
// change to actualRemindersData_ or remindersMode_.
void KLPlayerReminderListView::relayoutViews() {
  const std::size_t n = actualRemindersData_.size();
  const Rect f = frame();
  const double Hh = reminderHeaderHeight();
  const bool pad = Pavkit::isPad();
  if (n == 0) {
    // The operation's name, then the note (one literal: g++ 12 misreads the
    // joined temporary under the sanitizers' optimisation).
    platform::base::SystemLog::write("relayoutViews No reminders set.");
    setFrame(Rect(f.minX(), f.minY(), f.width(), 0));
    tableView_->setFrame(Rect(0, Hh, f.width(), 0));
    if (automaticReminderView_) automaticReminderView_->setHidden(true);
    setHidden(true);
    return;
  }
  if (remindersMode_ == 1) {
    // The banner alone: the panel clips, so it is at least the banner's
    // height, and the list's header and background stay out of sight.
    if (automaticReminderView_) {
      automaticReminderView_->setHidden(false);
      const double side = automaticReminderView_->frame().height();
      // Grows the panel where needed and does not shrink it. After an empty layout the height is
      // 0, so it becomes 180 on a phone or 240 on a tablet.
      if (f.height() < side) setFrame(Rect(f.minX(), f.minY(), f.width(), side));
    }
    showListChrome(false);
    setHidden(false);
    return;
  }
  showListChrome(true);
  const double maxHeight = static_cast<double>(maxViewHeight_);
  double height;
  if (n == 1) {
    // The header and the whole of the one, taller row (60 or 270): sized
    // 10 short of it, the row's cover and logo were cut at the bottom.
    // Never past the panel's most.
    height = std::min(maxHeight, Hh + (pad ? 270.0 : 60.0));
  } else {
    // Three rows need 40 * 3 + 30 = 150 on a phone and 70 * 3 + 40 = 250 on a tablet. Beyond the
    // limit the panel stops growing and the table scrolls. The row heights must match
    // heightForRowAtIndexPath, or rows are cut off or a gap is left.
    const double wanted = (pad ? 70.0 : 40.0) * static_cast<double>(n) + Hh;
    height = maxHeight >= wanted ? wanted : maxHeight;
  }
  setFrame(Rect(f.minX(), f.minY(), f.width(), height));
  tableView_->setFrame(Rect(0, Hh, f.width(), std::max(0.0, height - Hh)));
  if (automaticReminderView_) automaticReminderView_->setHidden(true);
  setHidden(false);
}

// Hides or shows the list's parts together with the panel's background. The background has to go
// too, or it would show around the square banner.
void KLPlayerReminderListView::showListChrome(bool shown) {
  headerView_->setHidden(!shown);
  tableView_->setHidden(!shown);
  setBackgroundColor(shown ? KLThemeManager::sharedInstance().colorPlayer() : Color::clearColor());
}

// Unlike relayoutViews, which hides an empty panel, this keeps a strip 30 high, so that a user who
// asked for all reminders sees the heading say there are none.
void KLPlayerReminderListView::layoutViewForNoReminder() {
  showListChrome(true);
  const Rect f = frame();
  setFrame(Rect(f.minX(), f.minY(), f.width(), 30));
  tableView_->setFrame(Rect(0, tableView_->frame().minY(), f.width(), 30));
  if (automaticReminderView_) automaticReminderView_->setHidden(false);
  setHidden(false);
}

// Takes the reminder off the panel first and then asks for its removal in the background. A failed
// removal is logged and the row is not put back here; a later reloadRemindersData brings it back
// if it is still stored.
void KLPlayerReminderListView::deleteReminderByProgramId(const Any& programId) {
  auto same = [&](const std::shared_ptr<KLUserReminder>& r) { return r->programId().stringValue() == programId.stringValue(); };
  if (auto it = std::find_if(remindersData_.begin(), remindersData_.end(), same); it != remindersData_.end()) {
    // It has to leave this list as well: reloadRemindersList below filters from it and would
    // otherwise bring a due reminder straight back.
    remindersData_.erase(it);
  }
  if (auto it = std::find_if(actualRemindersData_.begin(), actualRemindersData_.end(), same); it != actualRemindersData_.end()) {
    actualRemindersData_.erase(it);
  }
  reloadRemindersList();
  auto weak = weakSelf();
  dispatch::global()->async([weak, programId] {
    platform::base::ErrorPtr error;
    const bool removed = KLEpgManager::removeReminderForProgramId(programId, &error);
    dispatch::main()->async([weak, programId, removed, error] {
      if (!removed) {
        KLLog(3, "Could not remove reminder for programId %@: %@", programId.stringValue(),
              error ? error->localizedDescription() : std::string());
        return;
      }
      // Posted before the view is looked up, so the event goes out even if the panel has closed
      // meanwhile.
      KLEventManager::postEvent(34);
      auto view = weak.lock();
      if (view && view->remindersData_.empty()) view->relayoutViews();
    });
  });
}

void KLPlayerReminderListView::didUpdate() {
  if (auto d = delegate_.lock()) d->playerReminderListDidUpdate();
}

// Makes the banner at its first use and keeps it for later ones. It must run before
// automaticReminderView_ is used; relayoutViews takes the panel's least height from the side set
// here.
void KLPlayerReminderListView::initAutomaticReminderView() {
  if (automaticReminderView_) return;
  const double side = Pavkit::isPad() ? 240 : 180;
  automaticReminderView_ = std::make_shared<KLPlayerAutomaticReminder>(Rect(0, 0, side, side));
  addSubview(automaticReminderView_);
}

// ---- table

long KLPlayerReminderListView::numberOfRowsInSection(TableView&, long) {
  // The heading is set here because the table asks for its row count on a reload, which keeps the
  // text in step with the rows.
  headerLabel_->setText(reminderListText(actualRemindersData_.empty() ? "RAZIV_REMINDERS_LIST_EMPTY_TITLE"
                                                                      : "RAZIV_REMINDERS_LIST_TITLE"));
  return static_cast<long>(actualRemindersData_.size());
}

std::shared_ptr<TableViewCell> KLPlayerReminderListView::cellForRowAtIndexPath(TableView& tableView,
                                                                               const IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLPlayerReminderListTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier(kReminderCell, indexPath));
  // The list can be cleared without a table reload, so a row index from the table may lie past its
  // end.
  if (!cell || indexPath.row() >= static_cast<long>(actualRemindersData_.size())) return cell;
  auto reminder = actualRemindersData_[static_cast<std::size_t>(indexPath.row())];
  // A single reminder gets the programme's picture, under the same condition that gives it the
  // taller row in heightForRowAtIndexPath.
  cell->setReminder(reminder, actualRemindersData_.size() == 1);
  // Only reminders the user set can be swiped away; an automatic one has no stored entry to
  // remove.
  if (reminder->type() == kReminderTypeNormal) {
    cell->setDefaultColor(Color::redColor());
    auto weak = weakSelf();
    // The handler keeps the programme's id and not the row number, because rows may have moved by
    // the time of the swipe.
    const Any programId = reminder->programId();
    cell->setSwipeGestureWithView(cell->deleteImageView(), Color::redColor(), platform::components::SwipeCellMode::exit,
                                  platform::components::SwipeCellState1,
                                  [weak, programId](platform::components::SwipeableTableViewCell&,
                                                    platform::components::SwipeCellState, platform::components::SwipeCellMode) {
                                    if (auto view = weak.lock()) view->deleteReminderByProgramId(programId);
                                  });
  }
  return cell;
}

// A lone row is taller to make room for the programme's picture. relayoutViews works out the
// panel's height from the same four numbers.
std::optional<double> KLPlayerReminderListView::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  const bool pad = Pavkit::isPad();
  if (actualRemindersData_.size() == 1) return pad ? 270 : 60;
  return pad ? 70 : 40;
}

void KLPlayerReminderListView::willDisplayCell(TableView&, const std::shared_ptr<TableViewCell>& cell, const IndexPath&) {
  cell->setBackgroundColor(Color::clearColor());
}

// A tap uses the reminder up: it leaves the panel, and one the user set is deleted from storage
// too. The delegate is then given the reminder's channel.
void KLPlayerReminderListView::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  if (indexPath.row() >= static_cast<long>(actualRemindersData_.size())) return;
  // This copy of the shared_ptr keeps the reminder alive after its entry is erased, as the type
  // and the ids are still read below.
  auto reminder = actualRemindersData_[static_cast<std::size_t>(indexPath.row())];
  if (reminder->type() == kReminderTypeAutomatic) {
    // The middleware never stored it: it only leaves the panel.
    actualRemindersData_.erase(actualRemindersData_.begin() + indexPath.row());
    tableView_->reloadData();
    relayoutViews();
  } else {
    deleteReminderByProgramId(reminder->programId());
  }
  if (auto d = delegate_.lock()) d->playerReminderListDidSelectChannelById(reminder->channelId());
}

}  // namespace lumidor
