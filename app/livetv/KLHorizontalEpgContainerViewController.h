#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "livetv/KLHorizontalEpgChannelsTableViewController.h"
#include "livetv/KLHorizontalEpgProgramsCollectionViewController.h"
#include "livetv/KLHorizontalEpgTimelineCollectionViewController.h"
#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/ui/View.h"

namespace platform::components {
class WeakTargetTimer;
}

namespace lumidor {

class KLTimeBubble;
class KLUserChannel;

// What the horizontal guide tells the guide screen.
class KLHorizontalEpgContainerViewControllerDelegate {
 public:
  virtual ~KLHorizontalEpgContainerViewControllerDelegate() = default;
  virtual void didLoadProgramsData() = 0;
  // The day asked for could not be had or read.
  virtual void didFailToLoadProgramsData(const platform::base::ErrorPtr&) {}
};

// The horizontal guide: the timeline along the top, the channel column
// down the leading edge (the trailing one right to left) and the programme
// grid, kept in step as the user drags any of them; the now bubble on the
// timeline (moved every 5 s while today is shown, hidden once the day shown
// is no longer today) and two lines at the selected hour's edges. A view,
// not a controller, despite its name. Main thread only.
class KLHorizontalEpgContainerViewController : public platform::ui::View,
                                              public KLHorizontalEpgTimelineCollectionViewControllerDelegate,
                                              public KLHorizontalEpgChannelsTableViewControllerDelegate,
                                              public KLHorizontalEpgProgramsCollectionViewControllerDelegate {
 public:
  using Date = platform::base::Date;
  using Any = platform::base::Any;
  using Channels = std::vector<std::shared_ptr<KLUserChannel>>;

  // Which part the user drags.
  enum ScrollingContentType : std::uint64_t { kTimeline = 0, kChannels = 1, kPrograms = 2 };

  // Made with initWithFrame, which builds the parts (they hold the
  // container weakly, so it must already be owned).
  explicit KLHorizontalEpgContainerViewController(platform::ui::Rect frame);
  static std::shared_ptr<KLHorizontalEpgContainerViewController> initWithFrame(platform::ui::Rect frame);
  ~KLHorizontalEpgContainerViewController() override;

  std::shared_ptr<KLHorizontalEpgContainerViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLHorizontalEpgContainerViewControllerDelegate>& delegate) {
    delegate_ = delegate;
  }
  const Any& categoryId() const { return categoryId_; }
  // A category other than the one shown opens at its first channel.
  void setCategoryId(const Any& categoryId);
  // The day shown (one object per setDate, so a perspective switch can tell
  // whether the day changed).
  const std::shared_ptr<const Date>& date() const { return currentDate_; }

  const std::shared_ptr<KLHorizontalEpgChannelsTableViewController>& channelsTableViewController() const {
    return channelsTableViewController_;
  }
  const std::shared_ptr<KLHorizontalEpgTimelineCollectionViewController>& timelineCollectionViewController() const {
    return timelineCollectionViewController_;
  }
  const std::shared_ptr<KLHorizontalEpgProgramsCollectionViewController>& programsCollectionViewController() const {
    return programsCollectionViewController_;
  }
  const std::shared_ptr<KLTimeBubble>& timeBubble() const { return timeBubble_; }
  const std::shared_ptr<platform::ui::View>& leftTimeGuideView() const { return leftTimeGuideView_; }
  const std::shared_ptr<platform::ui::View>& rightTimeGuideView() const { return rightTimeGuideView_; }
  std::uint64_t currentScrollingContentType() const { return currentScrollingContentType_; }
  bool timerRunning() const;

  void setChannelsList(const Channels& channels, const Any& selectedChannelId, const std::shared_ptr<const Date>& date);
  void setDate(const std::shared_ptr<const Date>& date);
  void reloadData();

  void refreshTimeBubble();
  void refreshTimeBubbleOffsetForced(bool forced);
  void repositionTimeGuideViewsForced(bool forced);
  void detectScrollingContentType();
  void initRefreshTimeBubbleTimer();
  void invalidateRefreshTimeBubbleTimer();

  void timelineCollectionViewDidScrollHorizontallyWithOffset(double offset) override;
  void timelineCollectionViewDidSelectTime(Date time, bool animated) override;
  void channelsTableViewDidScrollVerticallyWithOffset(double offset) override;
  void programsCollectionViewDidScrollVerticallyWithOffset(double offset) override;
  void programsCollectionViewDidScrollHorizontallyWithOffset(double offset) override;
  void didLoadProgramsData() override;
  void didFailToLoadProgramsData(const platform::base::ErrorPtr& error) override;
  // A new size (a turned device, a resized window) may change the minute
  // width: the grid and the timeline are measured again at once, the time
  // in the middle of the grid stays there, and "Now" and the selected
  // hour's lines are placed anew.
  void layoutSubviews() override;

 private:
  void setup();
  std::shared_ptr<KLHorizontalEpgContainerViewController> self();

  std::weak_ptr<KLHorizontalEpgContainerViewControllerDelegate> delegate_;
  Any categoryId_;
  std::shared_ptr<KLHorizontalEpgChannelsTableViewController> channelsTableViewController_;
  std::shared_ptr<KLHorizontalEpgTimelineCollectionViewController> timelineCollectionViewController_;
  std::shared_ptr<KLHorizontalEpgProgramsCollectionViewController> programsCollectionViewController_;
  std::shared_ptr<KLTimeBubble> timeBubble_;
  std::shared_ptr<platform::ui::View> leftTimeGuideView_, rightTimeGuideView_;
  Channels channelList_;
  Any channelId_;
  std::uint64_t currentScrollingContentType_ = kTimeline;
  std::shared_ptr<platform::components::WeakTargetTimer> timeBubbleTimer_;
  std::shared_ptr<const Date> currentDate_;
  // The minute width and grid width of the last layout (0 before it).
  long laidOutMinuteWidth_ = 0;
  double laidOutGridWidth_ = 0;
};

}  // namespace lumidor
