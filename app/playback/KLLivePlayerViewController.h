#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "playback/KLBasePlayerViewController.h"
#include "playback/KLInfoBarContentData.h"
#include "playback/KLLivePlayerChannelListViewController.h"
#include "playback/KLPlayerMosaicMatrixView.h"
#include "playback/KLPlayerRecordingListView.h"
#include "playback/KLPlayerReminderListView.h"
#include "shell/help/KLHelpOverlayViewDelegate.h"
#include "shell/KLRoutedScreens.h"

namespace platform::components {
class WeakTargetTimer;
}

namespace lumidor {

class KLPlayerInfoBarTopView;
class KLProgram;
class KLStatisticsEvent;
class KLUserChannel;
class KLUserChannelCategory;

// The screen on which the subscriber watches television: a live channel,
// the same channel paused and time-shifted, or a programme of the guide
// played from its start. Swipes up and down zap (the switch comes 1.5 s
// after the last swipe), swipes left and right browse the shown channel's
// guide; the bottom bar's actions pause, play, seek and return to live.
//
// The screen keeps what plays (currentChannel, currentProgram) apart from
// what the bars show (nextChannel, nextProgram). Lookups run on a global
// queue; their results are applied on the main queue, with the screen held
// weakly.
class KLLivePlayerViewController : public KLBasePlayerViewController,
                                   public KLLivePlayerSetup,
                                   public KLLivePlayerChannelListViewControllerDelegate,
                                   public KLPlayerMosaicMatrixViewDelegate,
                                   public KLPlayerRecordingListViewDelegate,
                                   public KLPlayerReminderListViewDelegate,
                                   public KLHelpOverlayViewDelegate {
 public:
  using ProgramPtr = std::shared_ptr<KLProgram>;
  using ChannelPtr = std::shared_ptr<KLUserChannel>;
  using CategoryPtr = std::shared_ptr<KLUserChannelCategory>;

  explicit KLLivePlayerViewController(std::optional<std::string> nibName = std::nullopt);
  ~KLLivePlayerViewController() override;

  // Registers the screen under its nib names for the routing.
  static void registerClass();

  void setProgramId(const platform::base::Any& programId) override { programIdToStartPlayingWith_ = programId; }
  void setUserData(const platform::base::Dictionary& userData) override { KLBasePlayerViewController::setUserData(userData); }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // Escape closes the channel panel before it leaves the player.
  bool accessibilityPerformEscape() override;

  // ---- state ----
  const ChannelPtr& currentChannel() const { return currentChannel_; }
  const ChannelPtr& nextChannel() const { return nextChannel_; }
  const CategoryPtr& currentChannelCategory() const { return currentChannelCategory_; }
  const ProgramPtr& currentProgram() const { return currentProgram_; }
  const ProgramPtr& nextProgram() const { return nextProgram_; }
  std::uint64_t playerState() const { return playerState_; }
  double playingProgramProgress() const { return playingProgramProgress_; }
  const std::shared_ptr<KLPlayerInfoBarTopView>& infoBarTopView() const { return infoBarTopView_; }
  const std::shared_ptr<platform::ui::Button>& epgButton() const { return epgButton_; }
  const std::shared_ptr<platform::components::WeakTargetTimer>& switchChannelTimer() const { return switchChannelTimer_; }
  const std::shared_ptr<platform::components::WeakTargetTimer>& onPauseEpgTimer() const { return onPauseEpgTimer_; }
  const std::shared_ptr<KLStatisticsEvent>& statisticsEvent() const { return statisticsEvent_; }
  static std::string p_playerState(std::uint64_t state);

  // ---- opening and playing ----
  void currentChannelDataLoaded();
  void loadAndPlayWithChannelId(const platform::base::Any& channelId);
  KLInfoBarContentData contentDataForProgram(const ProgramPtr& program) const;
  void p_enhancedProgramForProgram(const ProgramPtr& program, std::function<void(ProgramPtr)> callback);
  static bool p_isProgramAvaialble(const ProgramPtr& program);
  // A pay-per-view programme whose first product is missing or not bought.
  static bool p_isUnpaidPayPerView(const ProgramPtr& program);

  // ---- zapping ----
  void swipeChannelInDirection(std::uint64_t direction);
  void swipeProgramInDirection(std::uint64_t direction);
  void startSwitchChannelTimer();
  void invalidateSwitchChannelTimer();
  void playNextChannelInCategory();
  void playCurrentChannel();
  void playChannel(const ChannelPtr& channel, const CategoryPtr& inCategory) override;

  // ---- the channel panel ----
  void showChannelList(const platform::ui::View* sender);
  void hideChannelListWithInfoBarTimerEnabled(bool enabled);
  bool isChannelListVisible();
  const std::shared_ptr<KLLivePlayerChannelListViewController>& channelListViewController() const {
    return channelListViewController_;
  }
  // The panel's frame: shown or below the screen.
  platform::ui::Rect channelListFrame(bool shown);
  // ---- the recording and reminder panels ----
  void initRecordingListView();
  void initReminderListView();
  void playerRecordingListDidUpdate() override {}
  void playerRecordingListDidSelectChannelById(const platform::base::Any& channelId) override;
  void playerReminderListDidUpdate() override;
  void playerReminderListDidSelectChannelById(const platform::base::Any& channelId) override;
  void p_remindersListHidden(bool hidden);
  void p_showNextProgramInfo();
  void p_resetReminderList() {
    remindersPresentedInFullscreen_ = false;
    remindersListedAfterBanner_ = false;
  }
  bool remindersPresentedInFullscreen() const { return remindersPresentedInFullscreen_; }
  const std::shared_ptr<KLPlayerRecordingListView>& recordingListView() const { return recordingListView_; }
  const std::shared_ptr<KLPlayerReminderListView>& reminderListView() const { return reminderListView_; }
  // The panels' frames.
  platform::ui::Rect recordingListFrame();
  platform::ui::Rect reminderListFrame();

  // ---- sharing and fling ----
  // The sheet comes once the programme is looked up, off the main queue.
  void showShareView(const platform::ui::View* sender);
  // The programme as the guide has it now; may ask the middleware.
  static std::vector<platform::base::Any> p_shareItemsForProgram(const ProgramPtr& program);
  void showFlingView() override;
  void closeFlingView() override;
  // Looks up what would be flung off the main queue, then opens the picker.
  void p_openFlingViewWithData();
  void changeChannelAudio(const std::optional<std::string>& audio, const std::optional<std::string>& subtitles) override;
  // What the device picker flings: the channel (or, from a recording, the
  // programme) playing, and where in it, as looked up when the picker
  // opened; nothing before that.
  std::shared_ptr<KLFlingData> getFlingData() override;

  // ---- the mosaic ----
  void addMosaicMatrix(const std::string& matrix);
  void removeMosaicMatrix();
  void mosaicMatrixViewDidFocusItemAtIndex(long index) override;
  void mosaicMatrixViewDidSelectAtIndex(long index) override;
  const std::shared_ptr<KLPlayerMosaicMatrixView>& mosaicMatrixView() const { return mosaicMatrixView_; }
  // A mosaic channel with its layout is what the player plays.
  bool playsMosaic() const;

  // Whether a help overlay lies over the screen.
  bool checkIfHelpIsShown();
  // ---- help ----
  // Makes the eight tips once; shows them over the parent (the root
  // container) unless this device has seen them.
  void checkAndAddHelp();
  // The panel's tips get their places as the sixth comes: nothing to add.
  void addAndUpdateSecondPartOfHelp() {}
  // Before the sixth tip the channel panel opens and the last three tips
  // move onto it.
  void willShowHelpForIndex(std::int64_t index) override;
  long helpItemsAdded() const { return helpItemsAdded_; }

  // ---- pause, time-shift and seek ----
  void updateCurrentInfoBarProgressStatus();
  void initOnPauseEpgTimer();
  void invalidateOnPauseEpgTimer();
  void onPauseEpgTimerFired();
  void loadAndSeekToTime(double seconds, const ProgramPtr& onProgram);
  void currentLiveProgramDidReachEnd();
  // While the bar shows the programme playing live, it follows the
  // programme on air: after that programme's end and after any move of the
  // time (a device's sleep, a clock set right, the walk's step) it rolls on
  // to the programme on air then, however many came between; in a gap in
  // the guide, to the one after it.
  void playbackDidReachEnd();

  // ---- the bars ----
  void updateInfoBarWithNext(bool next);
  void resetInfoBar();
  void showInfoBar() override;
  void setInfoBarHidden(bool hidden) override;
  void shouldTap() override;
  void p_hideShareButton(bool hidden);
  void showOptions(const platform::ui::View* sender) override;

  // ---- reports ----
  void mediaPlayerManagerOnPlayerStatusChange(std::uint64_t status) override;
  void mediaPlayerManagerOnProgressChange(double progress, std::uint64_t state, const platform::base::Any& contentId,
                                          std::uint64_t contentType) override;
  void mediaPlayerManagerDidFail() override;
  void mediaPlayerManagerDidFailWithErrorMessage(const std::string& message) override;
  void bottomBarViewDidPerformAction(std::uint64_t action, const platform::base::Any& value) override;

  // ---- options, locks and other ways to choose a channel ----
  bool respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const override;
  // A channel or programme picked in the search opened from the player plays here.
  bool respondsToSearchAction(KLContentSearchViewControllerDelegate::Action action) const override;
  void contentOptionActionWatchLiveWithChannelId(const platform::base::Any& channelId,
                                                 const platform::base::Any& categoryId) override;
  void contentOptionActionSwitchToChannelWithChannelId(const platform::base::Any& channelId,
                                                       const platform::base::Any& categoryId) override;
  void contentOptionActionPlayFromStartWithProgramId(const platform::base::Any& programId,
                                                     const platform::base::Any& channelId) override;
  void contentOptionActionParentalLocked() override;
  void contentOptionActionParentalUnLocked() override;
  void parentalControlDidUnlock() override;

 private:
  std::vector<std::shared_ptr<KLHelpDataObject>> makeHelpTips();
  void initGestureRecognizers();
  // Looks up the channel of the first pending swipe, from the shown one.
  void p_walkSwipes();
  void p_sendStatisticsEvent(const std::shared_ptr<KLStatisticsEvent>& event);
  void ensureStatisticsEvent();
  void showRefusal(const std::string& text);
  std::weak_ptr<KLLivePlayerViewController> weakSelf();

  std::shared_ptr<KLPlayerInfoBarTopView> infoBarTopView_;
  std::shared_ptr<platform::ui::Button> epgButton_;
  std::shared_ptr<KLLivePlayerChannelListViewController> channelListViewController_;
  std::shared_ptr<KLPlayerMosaicMatrixView> mosaicMatrixView_;
  // Counts the grid's focus changes: a tile's lookup that lands after a
  // later focus names nothing (main thread only).
  std::uint64_t mosaicFocusSerial_ = 0;
  std::shared_ptr<KLPlayerRecordingListView> recordingListView_;
  std::shared_ptr<KLPlayerReminderListView> reminderListView_;
  bool remindersPresentedInFullscreen_ = false;
  // The reminders set by the person were faded in after this zap's banner.
  bool remindersListedAfterBanner_ = false;
  // From the decision to play another channel until it plays (or is
  // refused): play and pause would act on the channel before it.
  bool channelLoading_ = false;
  bool playPauseHeld() const override { return channelLoading_; }
  void p_setChannelLoading(bool loading);
  // Each channel played or asked for by its id takes the next number: a
  // lookup that lands after a later one was asked for is dropped, so the
  // channel last asked for is the one that plays and that the bars name.
  std::uint64_t channelRequest_ = 0;
  // An earlier programme asked to play from a point, not yet handed to the
  // player: the live stream still reports meanwhile, about another programme.
  bool catchupPending_ = false;
  bool isCurrentChannelId(const platform::base::Any& channelId) const;
  std::shared_ptr<platform::components::WeakTargetTimer> switchChannelTimer_;
  std::shared_ptr<platform::components::WeakTargetTimer> onPauseEpgTimer_;
  double playingProgramProgress_ = 0;
  std::uint64_t playerState_ = 0;
  ChannelPtr currentChannel_;
  ChannelPtr nextChannel_;
  CategoryPtr currentChannelCategory_;
  ProgramPtr currentProgram_;
  ProgramPtr nextProgram_;
  platform::base::Any programIdToStartPlayingWith_;
  long helpItemsAdded_ = 0;
  long maxHelpItems_ = 8;
  std::shared_ptr<KLStatisticsEvent> statisticsEvent_;
  // What the open picker flings, looked up as it opened.
  std::shared_ptr<KLFlingData> flingData_;
  // The trailing panels' alphas while the device picker lies over them.
  std::optional<std::pair<double, double>> panelsUnderPicker_;
  void setPanelsUnderPickerFaded(bool faded);
  // Channel swipes not yet walked, in order; the first is being looked up.
  // Each walks on from the channel the one before it found, so quick swipes
  // add up however slow the guide is. A switch due while swipes are still
  // out waits for the last of them.
  std::deque<std::uint64_t> pendingSwipes_;
  bool switchWhenLanded_ = false;
  // Each guide lookup of a swiped-to channel numbers itself: only the
  // latest one's programme is shown.
  std::uint64_t programLookupGeneration_ = 0;
  std::shared_ptr<platform::ui::GestureRecognizerDelegate> swipeGuard_;  // keeps the handle's drags from the swipes  // the programme the next-programme banner was last shown for
};

}  // namespace lumidor
