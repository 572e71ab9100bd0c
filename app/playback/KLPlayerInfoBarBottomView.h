/*
 * Declares the player's bottom bar together with the numbers it uses to talk to its owner. The bar
 * implements the delegate interfaces of its slider, title parts and helper tabs, so their reports
 * come back to it through the overrides that close its public part. raise() takes an action number
 * and an optional value, the same pair that the delegate's bottomBarViewDidPerformAction()
 * receives. Content, progress type and bar type stay in the bar as its current state.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/ui/View.h"
#include "playback/KLInfoBarContentData.h"
#include "playback/KLInfoBarStrips.h"
#include "playback/KLPlayerInfoBarBottomHelperView.h"
#include "playback/KLProgressSliderView.h"

namespace platform::ui {
// Named ahead without their headers, because the bar holds these parts through shared_ptr and that
// needs no complete type. Code that calls into a part has to include the part's own header.
class ImageView;
class Label;
class ShapeLayer;
}  // namespace platform::ui

namespace lumidor {

class KLBookmark;

// The values travel through the class as plain std::uint64_t, for example in
// setBottomBarViewType(). The enum converts to that without a cast, but a number does not convert
// back by itself.
enum KLBottomBarViewType : std::uint64_t { KLBottomBarViewTypeLive = 0, KLBottomBarViewTypeMovie = 1 };

// The numbers begin at 1, so 0 names no action. They reach the delegate as a bare std::uint64_t,
// KLBottomBarViewActionPause as 2 for instance, so sender and receiver must agree on the
// numbering.
enum KLBottomBarViewAction : std::uint64_t {
  KLBottomBarViewActionPlay = 1,
  KLBottomBarViewActionPause = 2,
  KLBottomBarViewActionRecord = 3,
  KLBottomBarViewActionStopRecord = 4,
  KLBottomBarViewActionSeekStarted = 5,
  KLBottomBarViewActionSeekEnded = 6,
  KLBottomBarViewActionSeekToEnd = 7,
  KLBottomBarViewActionTitleLongPressed = 8,
  KLBottomBarViewActionLiveProgramEnded = 9,
  KLBottomBarViewActionMovieEnded = 10,
  KLBottomBarViewActionAddBookmark = 11,
  KLBottomBarViewActionBookmarkSelected = 12,
  KLBottomBarViewActionBookmarkLongPressed = 13,
  KLBottomBarViewActionSubtitles = 14,
  KLBottomBarViewActionTimeshift = 15,
};

// Zero stands for no type given yet, and progressType_ starts there. A running state and its
// paused partner are separate values, such as 5 and 6 for timeshift, so a test for timeshift has
// to consider both.
enum KLInfoBarProgressType : std::uint64_t {
  KLInfoBarProgressTypeUndefined = 0,
  KLInfoBarProgressTypeLive = 1,
  KLInfoBarProgressTypeLivePause = 2,
  KLInfoBarProgressTypeFuture = 3,
  KLInfoBarProgressTypePast = 4,
  KLInfoBarProgressTypeTimeshift = 5,
  KLInfoBarProgressTypeTimeshiftPause = 6,
  KLInfoBarProgressTypeRecording = 7,
  KLInfoBarProgressTypeRecordingPause = 8,
  KLInfoBarProgressTypeMovie = 9,
};

class KLPlayerInfoBarBottomViewDelegate {
 public:
  virtual ~KLPlayerInfoBarBottomViewDelegate() = default;
  // Has a body, so a delegate that does not override it counts as answering.
  virtual bool answersBottomBarActions() const { return true; }
  // The value's meaning depends on the action. raise() defaults it to an empty Any, so a receiver
  // must be ready for an action that carries nothing.
  virtual void bottomBarViewDidPerformAction(std::uint64_t action, const platform::base::Any& withValue) = 0;
  // Kept apart from the numbered actions and pure virtual, so a concrete delegate has to implement
  // it even if it has no use for the report.
  virtual void bottomBarViewDidChangeProgressWithoutTracking(double seconds) = 0;
};

// The bottom bar of the player screens: what plays (the programme strip
// live, the film title in films), the programme's times or the film's
// length, the progress slider with a time label riding above its handle,
// slanted helper tabs and, in films, bookmark marks. Every touch on it
// becomes one numbered action for its delegate, the player screen.
class KLPlayerInfoBarBottomView : public platform::ui::View,
                                  public KLPlayerInfoBarBottomHelperViewDelegate,
                                  public KLProgressSliderViewDelegate,
                                  public KLPlayerInfoBarBottomTitleContainerViewDelegate,
                                  public KLPlayerInfoBarBottomTitleViewDelegate {
 public:
  explicit KLPlayerInfoBarBottomView(platform::ui::Rect frame);
  ~KLPlayerInfoBarBottomView() override;

  // The bar's height on this device.
  static double barHeight();

  // Gives null when no delegate was set or when it has been destroyed, so test the result before
  // use. The returned pointer keeps the delegate alive while the caller holds it.
  std::shared_ptr<KLPlayerInfoBarBottomViewDelegate> delegate() const { return delegate_.lock(); }
  // Setting a delegate does not keep it alive; somebody else has to own it.
  void setDelegate(std::weak_ptr<KLPlayerInfoBarBottomViewDelegate> delegate) { delegate_ = std::move(delegate); }
  std::uint64_t bottomBarViewType() const { return bottomBarViewType_; }
  void setBottomBarViewType(std::uint64_t type);
  // Refers to the bar's own copy, which can change with later updates. Copy the result to compare
  // old content with new.
  const KLInfoBarContentData& contentData() const { return contentData_; }
  void setContentData(const KLInfoBarContentData& data, std::uint64_t withDirection);
  void updateProgress(double value, std::uint64_t withType);
  void updateProgressStatusWithType(std::uint64_t type);
  std::uint64_t progressType() const { return progressType_; }
  double getCurrentHandleProgress() const;
  void setProgressViewEnabled(bool enabled);
  void setProgressHandleHidden(bool hidden);

  void addHelperType(long type, long position, long action);
  void removeHelpers();
  std::shared_ptr<KLPlayerInfoBarBottomHelperView> helperViewForType(long type) const;
  long helpersCountForPosition(long position) const;
  platform::ui::Rect helperFrameForPosition(long position) const;
  void setHelperViewEnabled(bool enabled, long forHelperViewType);
  void setHelperViewHidden(bool hidden, long forHelperViewType);
  void setHelperViewAction(long action, long forHelperViewType);
  void resetHelperViewType(long type);
  // This is the live list, not a snapshot. Take a copy before a loop that adds or removes tabs,
  // since changing a vector can invalidate its iterators.
  const std::vector<std::shared_ptr<KLPlayerInfoBarBottomHelperView>>& helpersArray() const { return helpersArray_; }

  void addBookmarks(const std::vector<std::shared_ptr<KLBookmark>>& bookmarks);
  void removeBookmarkById(long bookmarkId);
  double titleContainerViewOffset() const;
  std::string getMovieTimeStringWithOffset(bool offset) const;
  // Static, so it works from the seconds alone and needs no bar, unlike
  // getMovieTimeStringWithOffset(), which is called on one.
  static std::string getMovieTimeStringForOffset(double seconds);
  void updateProgressTimeLabelWithRect(platform::ui::Rect rect);

  // Parts.
  const std::shared_ptr<platform::ui::View>& containerView() const { return containerView_; }
  // The part pointers start out null and stay so until the bar is built. Callers that reach for a
  // part before the first draw should call buildIfNeeded() first.
  const std::shared_ptr<KLPlayerInfoBarBottomTitleContainerView>& titleContainerView() const { return titleContainerView_; }
  const std::shared_ptr<KLPlayerInfoBarBottomTitleView>& titleView() const { return titleView_; }
  const std::shared_ptr<KLPlayerInfoBarBottomTimeContainerView>& startTimeContainerView() const { return startTime_; }
  const std::shared_ptr<KLPlayerInfoBarBottomTimeContainerView>& endTimeContainerView() const { return endTime_; }
  const std::shared_ptr<KLProgressSliderView>& progressSlider() const { return progressSlider_; }
  const std::shared_ptr<platform::ui::Label>& progressTimeLabel() const { return progressTimeLabel_; }
  const std::shared_ptr<platform::ui::Label>& durationLabel() const { return durationLabel_; }
  const std::shared_ptr<platform::ui::View>& leftDashView() const { return leftDashView_; }
  const std::shared_ptr<platform::ui::View>& rigthDashView() const { return rigthDashView_; }
  const std::shared_ptr<platform::ui::ImageView>& fromImageView() const { return fromImageView_; }
  const std::shared_ptr<platform::ui::ImageView>& toImageView() const { return toImageView_; }

  void drawRect(platform::ui::Rect rect) override;
  // Builds the bar now, as its first draw would (tests and screens that
  // need its tabs before a display pass).
  void buildIfNeeded();
  // The bar took a new width (a new window size): its parts and tabs follow.
  void layoutAgain();

  // Parts' reports.
  void didSelectHelperView(KLPlayerInfoBarBottomHelperView& helperView) override;
  void onProgressViewEventType(std::uint64_t event, const platform::base::Any& withValue) override;
  void onProgressChangedWithoutTrackingWithValue(double value) override;
  void didLongPressProgramTitle() override;

 private:
  void layoutParts();
  void p_adoptIphoneX();
  void updateBodyMask();
  // A tab's frame at its side after `before` tabs of that side.
  platform::ui::Rect helperFrame(long position, long before) const;
  void raise(std::uint64_t action, const platform::base::Any& value = {});
  double clockProgress() const;
  void showTimeLabel(bool shown);

  std::shared_ptr<platform::ui::View> containerView_;
  std::shared_ptr<KLPlayerInfoBarBottomTitleContainerView> titleContainerView_;
  std::shared_ptr<KLPlayerInfoBarBottomTitleView> titleView_;
  std::shared_ptr<KLPlayerInfoBarBottomTimeContainerView> startTime_, endTime_;
  std::shared_ptr<KLProgressSliderView> progressSlider_;
  std::shared_ptr<platform::ui::View> leftDashView_, rigthDashView_;
  std::shared_ptr<platform::ui::ImageView> fromImageView_, toImageView_;
  std::shared_ptr<platform::ui::Label> durationLabel_;
  std::shared_ptr<platform::ui::Label> progressTimeLabel_;
  std::shared_ptr<platform::ui::ShapeLayer> bodyMask_;
  // Ownership is shared, so a tab that a caller still holds outlives its removal from this list.
  std::vector<std::shared_ptr<KLPlayerInfoBarBottomHelperView>> helpersArray_;
  KLInfoBarContentData contentData_;
  // Starts true for a bar that has just been constructed.
  bool onInit_ = true;
  bool progressViewHandleHidden_ = false;
  bool iphoneXLayout_ = false;
  std::uint64_t progressType_ = KLInfoBarProgressTypeUndefined;
  // Weak, so a delegate that owns the bar does not form an ownership ring with it.
  std::weak_ptr<KLPlayerInfoBarBottomViewDelegate> delegate_;
  // A new bar counts as live until setBottomBarViewType() is told otherwise.
  std::uint64_t bottomBarViewType_ = KLBottomBarViewTypeLive;
};

}  // namespace lumidor
