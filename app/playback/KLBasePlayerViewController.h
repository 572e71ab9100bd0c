#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "casting/KLFlingView.h"
#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/ui/GestureRecognizer.h"
#include "playback/KLMediaPlayerManager.h"
#include "playback/KLPlayerInfoBarBottomView.h"
#include "playback/KLPlayerSubtitlesAndAudioSelectionView.h"
#include "settings/KLParentalControlViewControllerDelegate.h"
#include "shell/KLBaseViewController.h"
#include "shell/KLContentSearchViewControllerDelegate.h"
#include "shell/controls/KLDateWithSearchViewDelegate.h"

namespace platform::components {
class WeakTargetTimer;
}
namespace platform::ui {
class Button;
class Label;
class TapGestureRecognizer;
}  // namespace platform::ui

namespace lumidor {

class KLDateWithSearchView;
class KLParentalLockable;

// The common base of the full-screen players: its own player manager whose
// picture lies at the back of the screen; the info bar (bottom bar, back,
// date and search, option and share buttons) shown by a tap and hidden by a
// timer; letterboxed or filled picture on a double tap; the first audio and
// subtitle tracks and the track chooser; the parental check and unlock
// button; a playback error over the picture; sharing, search and leaving;
// and the casting long press. The reactions to the player manager's
// progress and status belong to the subclasses. Main thread only; timers
// hold the screen weakly.
class KLBasePlayerViewController : public KLBaseViewController,
                                   public KLMediaPlayerManagerDelegate,
                                   public KLPlayerInfoBarBottomViewDelegate,
                                   public KLDateWithSearchViewDelegate,
                                   public KLContentSearchViewControllerDelegate,
                                   public KLFlingViewDelegate,
                                   public KLPlayerSubtitlesAndAudioSelectionViewDelegate,
                                   public KLParentalControlViewControllerDelegate,
                                   public platform::ui::GestureRecognizerDelegate {
 public:
  // Both delegate interfaces name it: one name here.
  using Any = platform::base::Any;
  // The tag of the player manager's picture view.
  static constexpr long kPlayerViewTag = 725953645;

  explicit KLBasePlayerViewController(std::optional<std::string> nibName = std::nullopt);
  ~KLBasePlayerViewController() override;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  // A new window size: the bottom bar lays its parts and tabs out again at
  // its new width.
  void viewWillTransitionToSize(platform::ui::Size size, platform::ui::TransitionCoordinator& coordinator) override;

  // ---- fields ----
  bool isScrubbing() const { return isScrubbing_; }
  void setIsScrubbing(bool scrubbing) { isScrubbing_ = scrubbing; }
  bool isPlayerInForeground() const { return isPlayerInForeground_; }
  bool isOptionsOrSearchOrShareViewPresented() const { return isOptionsOrSearchOrShareViewPresented_; }
  const std::shared_ptr<KLPlayerInfoBarBottomView>& infoBarBottomView() const { return infoBarBottomView_; }
  const std::shared_ptr<platform::ui::Button>& backButton() const { return backButton_; }
  const std::shared_ptr<KLDateWithSearchView>& dateWithSearchView() const { return dateWithSearchView_; }
  // The nib's option (share) button while the theme offers it, else a button in no view.
  std::shared_ptr<platform::ui::Button> optionButton() const;
  std::shared_ptr<platform::ui::Button> shareButton() const;
  const std::shared_ptr<KLMediaPlayerManager>& mediaPlayerManager() const { return mediaPlayerManager_; }
  std::uint64_t infoBarMode() const { return infoBarMode_; }
  void setInfoBarMode(std::uint64_t mode) { infoBarMode_ = mode; }
  const std::shared_ptr<platform::components::WeakTargetTimer>& infoBarTimer() const { return infoBarTimer_; }
  double infoBarAnimationDuration() const { return infoBarAnimationDuration_; }
  double infoBarAnimationVelocity() const { return infoBarAnimationVelocity_; }
  const platform::base::Dictionary& userData() const { return userData_; }
  void setUserData(const platform::base::Dictionary& userData) { userData_ = userData; }
  const std::shared_ptr<platform::ui::View>& playbackErrorView() const { return playbackErrorView_; }
  const std::shared_ptr<platform::ui::Label>& playbackErrorLabel() const { return playbackErrorLabel_; }
  const std::shared_ptr<platform::ui::Button>& unlockButton() const { return unlockButton_; }
  const std::shared_ptr<KLPlayerSubtitlesAndAudioSelectionView>& subtitlesAndAudioSelectionView() const {
    return subtitlesAndAudioSelectionView_;
  }
  const std::shared_ptr<KLFlingView>& flingView() const { return flingView_; }

  // ---- operations ----
  virtual void showInfoBar();
  void hideInfoBar();
  virtual void setInfoBarHidden(bool hidden);
  void initInfoBarTimer();
  void invalidateInfoBarTimer();
  void hideProgressSlider(bool hidden);
  // `action` 0 keeps the button's action. A player that holds the button
  // (playPauseHeld) keeps it disabled whatever `enabled` says.
  void updatePlaybackButtonStateAction(long action, bool enabled);
  virtual bool playPauseHeld() const { return false; }
  // Whether the signed-in profile's parental lock covers the content; NO,
  // error 20011 and a log line without a signed-in profile.
  static bool parentalCheckForContent(const KLParentalLockable* content, platform::base::ErrorPtr* error);
  void showUnlockButton();
  void hideUnlockButton();
  void showPlaybackErrorWithMsg(const std::optional<std::string>& message);
  void hidePlaybackError();
  void showSubtitlesAndAudioListViewForContentId(const platform::base::Any& contentId);
  void hideSubtitlesAndAudioListView();
  virtual void showOptions(const platform::ui::View* sender);
  void showShareView(const std::shared_ptr<platform::ui::View>& sourceView, std::vector<platform::base::Any> shareItems);
  void searchContent() override;
  void exitPlayer();
  // Escape leaves the player as its back button does.
  bool accessibilityPerformEscape() override;
  void attachGestureRecognizersToView(const std::shared_ptr<platform::ui::View>& view);
  virtual void shouldTap();
  void shouldDoubleTap();
  virtual void applicationDidResume();
  void applicationWillGoToSleep();

  // ---- casting (the fling toolbox, the long press, the picker) ----
  std::shared_ptr<FlingToolbox> flingToolboxCreatingIfNeeded();
  void assignFlingControlsCallbacks();
  void initLongPressTimer();
  void invalidateLongPressTimer();
  // The long-press timer's end: the picker, for a finger still down.
  void longPressTimerFired();
  virtual void showFlingView();
  void closeFlingView() override;
  void castDidStart() override;
  // What an earlier cast leaves for a player that opens: the controls, or the
  // summary (a tap shows the controls), joining the receiver again first.
  void showCastViewsAtOpening();
  void presentFlingControls();
  std::function<void()> flingControlsPresenter();
  std::shared_ptr<KLFlingData> getFlingData() override { return nullptr; }
  void touchesBegan(const platform::ui::Touches& touches, const platform::ui::Event* event) override;
  void touchesMoved(const platform::ui::Touches& touches, const platform::ui::Event* event) override;
  void touchesEnded(const platform::ui::Touches& touches, const platform::ui::Event* event) override;
  void touchesCancelled(const platform::ui::Touches& touches, const platform::ui::Event* event) override;
  const std::shared_ptr<platform::components::WeakTargetTimer>& longPressTimer() const { return longPressTimer_; }

  // ---- delegates ----
  void mediaPlayerManagerDidInitializeWithPlayerView(const std::shared_ptr<platform::ui::View>& view) override;
  void bottomBarViewDidPerformAction(std::uint64_t action, const platform::base::Any& value) override;
  void bottomBarViewDidChangeProgressWithoutTracking(double seconds) override {}
  void subtitlesAndAudioSelectionViewDidSelectSubtitleStreamWithTag(const std::string& tag,
                                                                   const std::string& iso) override;
  void subtitlesAndAudioSelectionViewDidSelectAudioStreamWithTag(const std::string& tag, const std::string& iso) override;
  void subtitlesAndAudioSelectionViewClose() override { hideSubtitlesAndAudioListView(); }
  bool respondsTo(KLParentalControlViewControllerDelegate::Operation) const override { return true; }
  void parentalControlDidCancel() override;
  bool shouldRecognizeSimultaneouslyWithGestureRecognizer(platform::ui::GestureRecognizer&,
                                                          platform::ui::GestureRecognizer&) override {
    return true;
  }
  using KLBaseViewController::respondsTo;
  using KLMediaPlayerManagerDelegate::respondsTo;
  using KLFlingViewDelegate::respondsTo;

 protected:
  // A live player also changes the channel's languages on the server.
  virtual void changeChannelAudio(const std::optional<std::string>& audio,
                                  const std::optional<std::string>& subtitles) {}
  // Where the bars go when shown (top edges), for the layout of subclasses.
  double shownTopOfOptionButton() const;
  template <class T>
  std::shared_ptr<T> selfAs() {
    return std::dynamic_pointer_cast<T>(self());
  }
  void buildPlayerViews();

  bool isScrubbing_ = false;
  bool isPlayerInForeground_ = false;
  bool isOptionsOrSearchOrShareViewPresented_ = false;
  std::shared_ptr<KLPlayerInfoBarBottomView> infoBarBottomView_;
  std::shared_ptr<platform::ui::Button> backButton_;
  std::shared_ptr<KLDateWithSearchView> dateWithSearchView_;
  std::shared_ptr<platform::ui::Button> optionButton_;
  std::weak_ptr<platform::ui::Button> shareButton_;
  std::shared_ptr<platform::ui::Button> shareButtonHolder_;
  std::shared_ptr<KLMediaPlayerManager> mediaPlayerManager_;
  std::uint64_t infoBarMode_ = 0;
  std::shared_ptr<platform::components::WeakTargetTimer> infoBarTimer_;
  double infoBarAnimationDuration_ = 0;
  double infoBarAnimationVelocity_ = 0;
  platform::base::Dictionary userData_;
  std::shared_ptr<platform::ui::View> playbackErrorView_;
  std::shared_ptr<platform::ui::Label> playbackErrorLabel_;
  std::shared_ptr<platform::ui::Button> unlockButton_;
  std::shared_ptr<KLPlayerSubtitlesAndAudioSelectionView> subtitlesAndAudioSelectionView_;
  std::shared_ptr<KLFlingView> flingView_;
  std::shared_ptr<platform::components::WeakTargetTimer> longPressTimer_;
  platform::ui::Point longPressTouchPoint_;
  // The finger the long press began with.
  std::weak_ptr<platform::ui::Touch> longPressTouch_;
  std::vector<std::shared_ptr<platform::ui::GestureRecognizer>> pictureRecognizers_;
};

}  // namespace lumidor
