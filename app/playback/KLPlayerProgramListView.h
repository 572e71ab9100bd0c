#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/components/OrderedDictionary.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/View.h"

namespace platform::ui {
class Label;
class TableView;
}  // namespace platform::ui

namespace lumidor {

class KLProgram;

class KLPlayerProgramListViewDelegate {
 public:
  virtual ~KLPlayerProgramListViewDelegate() = default;
  // Fetches the channel's programmes of that day and answers with
  // setProgramList on the main queue (nothing when the day is not there).
  virtual void loadProgramForChannelId(const platform::base::Any& channelId, platform::base::Date andDate) = 0;
};

// A row of the programme list: a programme, or a day's no-programme text.
struct KLPlayerProgramListRow {
  std::shared_ptr<KLProgram> program;
  std::string text;
};

// A programme of the list: its start time and title.
class KLPlayerProgramListTableViewCell : public platform::ui::TableViewCell {
 public:
  // Loaded as the nib "KLPlayerProgramListTableViewCell" (tablet) or its
  // "~iPhone" form would be.
  static std::shared_ptr<KLPlayerProgramListTableViewCell> make();
  KLPlayerProgramListTableViewCell();
  void awakeFromNib() override;
  void setData(const KLPlayerProgramListRow& row);
  void layoutSubviews() override;
  const std::shared_ptr<platform::ui::Label>& timeLabel() const { return timeLabel_; }
  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ui::Label>& subtitleLabel() const { return subtitleLabel_; }

 private:
  std::shared_ptr<platform::ui::Label> timeLabel_, titleLabel_, subtitleLabel_;
};

// The programmes of one channel beside the player's channel list, a section
// per day starting with today; it grows a day upwards when pulled past its
// top and a day downwards at its end, one day asked at a time. A tap or a
// long press on a programme posts event 17 with its id. The delegate
// fetches the days. Main thread only.
class KLPlayerProgramListView : public platform::ui::View,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate {
 public:
  using Rows = std::vector<KLPlayerProgramListRow>;
  static std::shared_ptr<KLPlayerProgramListView> make(platform::ui::Rect frame);
  explicit KLPlayerProgramListView(platform::ui::Rect frame);

  void setDelegate(std::weak_ptr<KLPlayerProgramListViewDelegate> delegate) { delegate_ = std::move(delegate); }
  void resetDataWithChannelId(const platform::base::Any& channelId, const platform::base::Any& andCurrentProgramId);
  void setProgramList(const std::optional<std::vector<std::shared_ptr<KLProgram>>>& list, platform::base::Date forDate);
  void reloadData();
  long firstSectionProgramCount() const;
  long lastSectionProgramCount() const;
  void hideHeaderLoader();
  void hideFooterLoader();
  void didSelectRowAtIndexPath(const platform::ui::IndexPath& indexPath);

  const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
  const platform::components::OrderedDictionary<std::string, Rows>& data() const { return data_; }
  bool isFetchingNewProgramData() const { return isFetchingNewProgramData_; }
  long futureDaysLoaded() const { return futureDaysLoaded_; }
  bool futureDaysLoadFinished() const { return futureDaysLoadFinished_; }
  long pastDaysLoaded() const { return pastDaysLoaded_; }
  bool pastDaysLoadFinished() const { return pastDaysLoadFinished_; }
  const platform::base::Any& currentChannelId() const { return currentChannelId_; }

  long numberOfSectionsInTableView(platform::ui::TableView& tableView) override;
  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  std::optional<double> heightForHeaderInSection(platform::ui::TableView&, long) override;
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView& tableView, long section) override;
  void willDisplayCell(platform::ui::TableView&, const std::shared_ptr<platform::ui::TableViewCell>& cell,
                       const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;

 private:
  void awake();
  void longPressed(platform::ui::GestureRecognizer& recognizer);
  const Rows* rowsAt(long section) const;
  std::weak_ptr<KLPlayerProgramListViewDelegate> delegate_;
  std::shared_ptr<platform::ui::TableView> tableView_;
  platform::components::OrderedDictionary<std::string, Rows> data_;
  bool isFetchingNewProgramData_ = false;
  long futureDaysLoaded_ = 0;
  bool futureDaysLoadFinished_ = false;
  long pastDaysLoaded_ = 0;
  bool pastDaysLoadFinished_ = false;
  platform::base::Any currentChannelId_;
  platform::base::Any currentProgramId_;
};

}  // namespace lumidor
