#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/View.h"

namespace platform::components {
class WeakTargetTimer;
}
namespace platform::ui {
class TableView;
}

namespace lumidor {

class KLRecording;

class KLPlayerRecordingListViewDelegate {
 public:
  virtual ~KLPlayerRecordingListViewDelegate() = default;
  virtual void playerRecordingListDidUpdate() {}
  virtual void playerRecordingListDidSelectChannelById(const platform::base::Any& channelId) {}
};

// The live player's small panel of the instant recordings running now, one
// row per recorded channel; a tap switches to the channel. It refreshes
// itself every 1200 s; its height follows its rows up to the height it was
// made with, and its width, from its trailing edge, what its rows need to
// read whole (the heading and the channels' names), at least the width it
// was made with and at most 45 % of its superview's. The list is fetched on a global queue and handed over on the
// main queue, where the table reads it.
class KLPlayerRecordingListView : public platform::ui::View,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
 public:
  using Recordings = std::vector<std::shared_ptr<KLRecording>>;
  static std::shared_ptr<KLPlayerRecordingListView> make(platform::ui::Rect frame);
  explicit KLPlayerRecordingListView(platform::ui::Rect frame);
  ~KLPlayerRecordingListView() override;

  void setDelegate(std::weak_ptr<KLPlayerRecordingListViewDelegate> delegate) { delegate_ = std::move(delegate); }
  void loadRecordingList();
  void reloadRecordingData() { loadRecordingList(); }
  bool isInstantRecordingActiveForChannelId(const platform::base::Any& channelId) const;
  std::shared_ptr<KLRecording> recordingForChannelId(const platform::base::Any& channelId) const;
  void relayoutViews();

  const Recordings& recordingData() const { return recordingData_; }
  long maxViewHeight() const { return maxViewHeight_; }
  const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<platform::components::WeakTargetTimer>& refreshTimer() const { return refreshTimer_; }

  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void willDisplayCell(platform::ui::TableView&, const std::shared_ptr<platform::ui::TableViewCell>& cell,
                       const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

 private:
  void awake();
  std::weak_ptr<KLPlayerRecordingListViewDelegate> delegate_;
  std::shared_ptr<platform::ui::TableView> tableView_;
  Recordings recordingData_;
  // The recorded channels' names, row by row (looked up with the list).
  std::vector<std::string> channelNames_;
  long maxViewHeight_ = 0;
  double madeWidth_ = 0;
  std::shared_ptr<platform::components::WeakTargetTimer> refreshTimer_;
};

}  // namespace lumidor
