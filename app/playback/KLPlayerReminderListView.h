#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/View.h"

namespace platform::components {
class WeakTargetTimer;
}
namespace platform::ui {
class Label;
class TableView;
}  // namespace platform::ui

namespace lumidor {

class KLPlayerAutomaticReminder;
class KLProgram;
class KLUserReminder;

class KLPlayerReminderListViewDelegate {
 public:
  virtual ~KLPlayerReminderListViewDelegate() = default;
  virtual void playerReminderListDidUpdate() {}
  virtual void playerReminderListDidSelectChannelById(const platform::base::Any& channelId) {}
};

// The live player's reminder panel. Every 5 s it works out what is due: the
// user's reminders whose programme starts within the profile's reminder time
// (mode 0, a list), or else, with next-programme information on, the
// programme that follows on the playing channel (mode 1, a banner). Opened
// by the viewer it lists every reminder. Choosing a reminder removes it and
// asks the player to switch to its channel. Fetches run on a global queue;
// everything the panel keeps is written on the main queue.
class KLPlayerReminderListView : public platform::ui::View,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate {
 public:
  using Reminders = std::vector<std::shared_ptr<KLUserReminder>>;
  static constexpr std::uint64_t kReminderTypeAutomatic = 1;
  static constexpr std::uint64_t kReminderTypeNormal = 2;

  static std::shared_ptr<KLPlayerReminderListView> make(platform::ui::Rect frame);
  explicit KLPlayerReminderListView(platform::ui::Rect frame);
  ~KLPlayerReminderListView() override;

  // Whether a reminder starting at `start` is due at `now` for a reminder
  // time of `minutes`.
  static bool isReminderDue(platform::base::Date start, platform::base::Date now, std::int64_t minutes);

  void setDelegate(std::weak_ptr<KLPlayerReminderListViewDelegate> delegate) { delegate_ = std::move(delegate); }
  bool ignoreTimerActions() const { return ignoreTimerActions_; }
  void setIgnoreTimerActions(bool ignore) { ignoreTimerActions_ = ignore; }
  std::uint64_t remindersMode() const { return remindersMode_; }
  void setRemindersMode(std::uint64_t mode);
  void setRemindersModeWithoutReload(std::uint64_t mode) { remindersMode_ = mode; }
  void reloadRemindersData();
  void setCurrentChannelId(const platform::base::Any& channelId);
  const platform::base::Any& currentChannelId() const { return currentChannelId_; }
  void reloadRemindersList();
  void checkForAutomaticReminders();
  void showAllChannelReminders();
  long numberOfReminders() const { return static_cast<long>(actualRemindersData_.size()); }
  void relayoutViews();
  void layoutViewForNoReminder();
  void deleteReminderByProgramId(const platform::base::Any& programId);
  void didUpdate();
  void initAutomaticReminderView();

  const Reminders& remindersData() const { return remindersData_; }
  const Reminders& actualRemindersData() const { return actualRemindersData_; }
  long maxViewHeight() const { return maxViewHeight_; }
  const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<platform::ui::Label>& headerLabel() const { return headerLabel_; }
  const std::shared_ptr<KLPlayerAutomaticReminder>& automaticReminderView() const { return automaticReminderView_; }
  const std::shared_ptr<KLProgram>& currentProgram() const { return currentProgram_; }
  const std::shared_ptr<KLProgram>& nextProgram() const { return nextProgram_; }

  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void willDisplayCell(platform::ui::TableView&, const std::shared_ptr<platform::ui::TableViewCell>& cell,
                       const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

 private:
  // The header, the rows and the panel's background: hidden while the
  // next-programme banner shows alone.
  void showListChrome(bool shown);
  void awake();
  std::weak_ptr<KLPlayerReminderListView> weakSelf();
  bool ignoreTimerActions_ = false;
  std::weak_ptr<KLPlayerReminderListViewDelegate> delegate_;
  std::uint64_t remindersMode_ = 0;
  std::shared_ptr<platform::ui::TableView> tableView_;
  Reminders remindersData_;
  Reminders actualRemindersData_;
  long maxViewHeight_ = 0;
  std::shared_ptr<platform::components::WeakTargetTimer> refreshTimer_;
  platform::base::Any currentChannelId_;
  std::shared_ptr<KLProgram> currentProgram_;
  std::shared_ptr<KLProgram> nextProgram_;
  std::shared_ptr<KLPlayerAutomaticReminder> automaticReminderView_;
  std::shared_ptr<platform::ui::View> headerView_;
  std::shared_ptr<platform::ui::Label> headerLabel_;
  // The due reminders last logged: the 5 s check logs only a change.
  std::vector<std::string> loggedDue_;
};

}  // namespace lumidor
