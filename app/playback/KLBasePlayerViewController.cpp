/*
 * Holds what the player screens share: the controls laid over the picture, their sliding in and
 * out, track selection, playback errors, the parental unlock button and casting. Loading builds
 * the views first, then creates the player manager and wires delegates and callbacks. When the
 * manager reports its picture view, it goes to the bottom of the view stack, gets the tap
 * recognizers and has its tracks chosen. One timer hides the info bar, another recognizes the long
 * press that opens the device picker. A flag set by options, search and share keeps playback
 * running while they cover the screen.
 */
#include "playback/KLBasePlayerViewController.h"

#include <cmath>

#include "casting/FlingManager.h"
#include "casting/FlingToolbox.h"
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "core/Console.h"
#include "platform/base/Format.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TransitionCoordinator.h"
#include "shell/controls/KLDateWithSearchView.h"
#include "core/KLImageHelper.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;
using platform::components::WeakTargetTimer;

namespace {

std::string playerLocalized(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// The round buttons over the picture.
std::shared_ptr<Button> roundPlayerButton(Rect frame, const char* imageKey, const char* label) {
  auto button = std::make_shared<Button>(ButtonType::custom, frame);
  button->setTitle(std::string(), ControlStateNormal);
  button->setImage(KLImageHelper::getImageForKey(imageKey), ControlStateNormal);
  // Half the width makes a circle only because the callers pass squares; the clipping below keeps
  // the image inside it.
  button->layer()->setCornerRadius(frame.width() / 2);
  button->setBackgroundColor(KLThemeManager::sharedInstance().colorPlayer());
  button->setClipsToBounds(true);
  button->setAccessibilityLabel(label);
  return button;
}

// The track an automatic choice takes: English where the stream has it
// ("en", "eng", "en-GB"), else its first, the one the chooser marks; a
// tag no track has would mark a track and play none.
std::string automaticStreamTag(const std::vector<KLStream>& streams) {
  for (const auto& stream : streams) {
    const std::string& tag = stream.language;
    // Stream order decides, not the form of the tag: "fr", "en-GB", "en" gives "en-GB". The dash
    // in the prefix test keeps out longer codes that merely start with "en".
    if (tag == "en" || tag == "eng" || tag.rfind("en-", 0) == 0) return tag;
  }
  // "fr", "de" gives "fr"; no streams give an empty tag, though the callers ask only with some.
  return streams.empty() ? std::string() : streams.front().language;
}

std::optional<std::string> languageOrNothing(const std::string& code) {
  // An empty code means no language is known, and is passed on as absent rather than as an empty
  // name.
  return code.empty() ? std::nullopt : std::optional<std::string>(code);
}

}  // namespace

// The nib name is ignored: the base gets none and the views are built in code by
// buildPlayerViews().
KLBasePlayerViewController::KLBasePlayerViewController(std::optional<std::string> nibName)
    : KLBaseViewController(std::nullopt) {
  (void)nibName;
  setWithBackgroundImage(false);
}

KLBasePlayerViewController::~KLBasePlayerViewController() {
  KLEventManager::removeListener(this);
  // The picture view may outlive the screen (its player manager hands it
  // on): the taps the screen put on it and on its error view go with it.
  for (const auto& recognizer : pictureRecognizers_) {
    if (auto holder = recognizer->view()) holder->removeGestureRecognizer(recognizer);
  }
  if (auto root = viewIfLoaded()) {
    // A copy of the list, because removing recognizers changes the one being read.
    const auto own = root->gestureRecognizers();
    for (const auto& recognizer : own) root->removeGestureRecognizer(recognizer);
  }
  if (playbackErrorView_) playbackErrorView_->removeFromSuperview();
  if (infoBarTimer_) infoBarTimer_->invalidate();
  if (longPressTimer_) longPressTimer_->invalidate();
  if (mediaPlayerManager_) {
    // exitPlayer() destroys the manager but keeps it, so after a normal exit these two calls run
    // on it a second time.
    mediaPlayerManager_->destroy();
    mediaPlayerManager_->removeDelegate(this);
  }
}

// Level with the channel-list button, above the bottom bar: a fixed top
// (294 or 640) put the black button on the bar's black strip on these screens.
double KLBasePlayerViewController::shownTopOfOptionButton() const {
  const bool phone = Pavkit::isPhone();
  const auto root = viewIfLoaded();
  // On a phone the top lies 39 points above the bar (34 of button, 5 of margin), on other devices
  // 54. Before the view is loaded the height counts as 0.
  return (root ? root->bounds().height() : 0) - KLPlayerInfoBarBottomView::barHeight() - (phone ? 5 : 10) - (phone ? 34 : 44);
}

void KLBasePlayerViewController::buildPlayerViews() {
  auto root = view();
  const Rect b = root->bounds();
  const bool phone = Pavkit::isPhone();
  const double barHeight = KLPlayerInfoBarBottomView::barHeight();
  infoBarBottomView_ = std::make_shared<KLPlayerInfoBarBottomView>(Rect(0, b.height() - barHeight, b.width(), barHeight));
  infoBarBottomView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
  // The bar goes in first; showUnlockButton() later uses it as the mark to insert below, so it has
  // to exist by then.
  root->addSubview(infoBarBottomView_);
  const double margin = phone ? 5 : 10;
  const double side = phone ? 34 : 44;
  // A notched phone keeps the corner buttons clear of its rounded corners.
  const bool notch = Util::isPhoneX();
  const double backInset = notch ? 10 : margin;
  const double dateInset = notch ? 8 : 0;
  const bool rtl = Pavkit::isRTL();
  // The leading side: the right one in a right-to-left layout.
  const double leadingX = rtl ? b.width() - side - backInset : backInset;
  // In a view 400 wide a phone button without the notch inset starts at 5, or at 400 - 34 - 5 =
  // 361 right to left.
  backButton_ = roundPlayerButton(Rect(leadingX, margin, side, side), rtl ? "goBackButtonRtl" : "goBackButton", "close");
  backButton_->setAutoresizingMask(rtl ? AutoresizingFlexibleLeftMargin : AutoresizingFlexibleRightMargin);
  root->addSubview(backButton_);
  dateWithSearchView_ = std::make_shared<KLDateWithSearchView>();
  // The clock alone has its fixed width; with the search button beside it
  // the view takes the width of both, or the button lies past the edge.
  const double dateWidth = dateWithSearchView_->viewMode() == KLDateWithSearchView::kViewModeClock
                               ? KLDateWithSearchView::clockWidth()
                               : KLDateWithSearchView::clockWithSearchWidth();
  const double dateHeight = phone ? 50 : 80;
  dateWithSearchView_->setFrame(Rect(rtl ? dateInset : b.width() - dateWidth - dateInset, 0, dateWidth, dateHeight));
  dateWithSearchView_->setAutoresizingMask(rtl ? AutoresizingFlexibleRightMargin : AutoresizingFlexibleLeftMargin);
  // Called by hand, since a view made in code gets no such call from nib loading.
  dateWithSearchView_->awakeFromNib();
  root->addSubview(dateWithSearchView_);
  const double optionX = Pavkit::isRTL() ? margin : b.width() - side - margin;
  optionButton_ = roundPlayerButton(Rect(optionX, shownTopOfOptionButton(), side, side), "showProgramOptionsIcon",
                                    "program options");
  root->addSubview(optionButton_);
  // Beside the back button: below it, in a right-to-left layout, it lay
  // under the live player's running-recordings panel at the right edge.
  const double shareX = rtl ? leadingX - side - margin : leadingX + side + margin;
  // With the phone's plain margin the share button starts at 5 + 34 + 5 = 44, with the notch inset
  // at 10 + 34 + 5 = 49.
  shareButtonHolder_ = roundPlayerButton(Rect(shareX, margin, side, side), "contentOptionsShareAction", "share");
  shareButton_ = shareButtonHolder_;
  root->addSubview(shareButtonHolder_);
  // A resized window keeps each at its edge: the back and share buttons at
  // the leading one, the clock and the options button at the trailing one
  // (the options button also at the bottom, above the bar).
  const auto leadingEdge = Pavkit::isRTL() ? AutoresizingFlexibleLeftMargin : AutoresizingFlexibleRightMargin;
  const auto trailingEdge = Pavkit::isRTL() ? AutoresizingFlexibleRightMargin : AutoresizingFlexibleLeftMargin;
  backButton_->setAutoresizingMask(leadingEdge | AutoresizingFlexibleBottomMargin);
  shareButtonHolder_->setAutoresizingMask(leadingEdge | AutoresizingFlexibleBottomMargin);
  dateWithSearchView_->setAutoresizingMask(trailingEdge | AutoresizingFlexibleBottomMargin);
  optionButton_->setAutoresizingMask(trailingEdge | AutoresizingFlexibleTopMargin);
}

// Answers a new button in no view when the theme hides this one or it is not built yet, so callers
// need no null check. Changes to such a spare button show nowhere, and each call makes another.
std::shared_ptr<Button> KLBasePlayerViewController::optionButton() const {
  if (KLThemeManager::sharedInstance().playoutButtonOK() && optionButton_) return optionButton_;
  return std::make_shared<Button>(ButtonType::custom, Rect());
}

std::shared_ptr<Button> KLBasePlayerViewController::shareButton() const {
  auto button = shareButton_.lock();
  if (KLThemeManager::sharedInstance().playoutButtonShare() && button) return button;
  return std::make_shared<Button>(ButtonType::custom, Rect());
}

void KLBasePlayerViewController::viewWillTransitionToSize(Size size, platform::ui::TransitionCoordinator& coordinator) {
  std::weak_ptr<KLBasePlayerViewController> weak = selfAs<KLBasePlayerViewController>();
  // The bar is laid out inside the transition's animation, so it moves together with the resize;
  // the weak pointer covers a screen dismissed meanwhile.
  coordinator.animateAlongsideTransition([weak] {
    auto self = weak.lock();
    if (self && self->infoBarBottomView_) self->infoBarBottomView_->layoutAgain();
  });
  KLBaseViewController::viewWillTransitionToSize(size, coordinator);
}

void KLBasePlayerViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  setScreenName("Player");
  view()->setAccessibilityLabel("player");
  view()->setBackgroundColor(Color::blackColor());
  isScrubbing_ = false;
  isOptionsOrSearchOrShareViewPresented_ = false;
  isPlayerInForeground_ = true;
  buildPlayerViews();
  mediaPlayerManager_ = KLMediaPlayerManager::make();
  mediaPlayerManager_->addDelegate(selfAs<KLMediaPlayerManagerDelegate>());
  infoBarBottomView_->setDelegate(selfAs<KLPlayerInfoBarBottomViewDelegate>());
  std::weak_ptr<KLBasePlayerViewController> weak = selfAs<KLBasePlayerViewController>();
  // The button is held by the screen; a strong pointer in its action would keep both alive, so the
  // actions here capture weakly.
  backButton_->addTarget(
      this, [weak](Control&, const Event*) {
        if (auto s = weak.lock()) s->exitPlayer();
      },
      ControlEventTouchUpInside);
  dateWithSearchView_->setDelegate(selfAs<KLDateWithSearchViewDelegate>());
  dateWithSearchView_->setShadow();
  // Hidden by the theme: the accessor's answer, a button in no view.
  optionButton_->setHidden(!KLThemeManager::sharedInstance().playoutButtonOK());
  optionButton_->addTarget(
      this, [weak](Control& sender, const Event*) {
        if (auto s = weak.lock()) s->showOptions(&sender);
      },
      ControlEventTouchUpInside);
  shareButtonHolder_->setHidden(!KLThemeManager::sharedInstance().playoutButtonShare());
  // Both listeners are registered under this screen, so a single removeListener(this) in
  // exitPlayer() or the destructor drops them together.
  KLEventManager::listenForEvent(KLEventApplicationDidBecomeActive, this, [weak](const Notification&) {
    if (auto s = weak.lock()) s->applicationDidResume();
  });
  KLEventManager::listenForEvent(KLEventApplicationWillResignActive, this, [weak](const Notification&) {
    if (auto s = weak.lock()) s->applicationWillGoToSleep();
  });
  // Creates the toolbox and sets the disconnection callback before the next call may try to reach
  // a receiver.
  assignFlingControlsCallbacks();
  showCastViewsAtOpening();
}

void KLBasePlayerViewController::viewDidAppear(bool animated) {
  KLBaseViewController::viewDidAppear(animated);
  // Whatever covered the player has gone, so the next disappearance counts as leaving again.
  isOptionsOrSearchOrShareViewPresented_ = false;
  isPlayerInForeground_ = true;
}

void KLBasePlayerViewController::viewWillDisappear(bool animated) {
  Util::hideLoader();
  isPlayerInForeground_ = false;
  KLBaseViewController::viewWillDisappear(animated);
}

void KLBasePlayerViewController::viewDidDisappear(bool animated) {
  KLBaseViewController::viewDidDisappear(animated);
  // Under options, search or share the player is only covered and keeps playing. Otherwise going
  // off screen stops it, and no timer is left to hide a bar nobody sees.
  if (!isOptionsOrSearchOrShareViewPresented_) {
    if (mediaPlayerManager_) mediaPlayerManager_->stop();
    invalidateInfoBarTimer();
  }
}

// ---- the info bar

void KLBasePlayerViewController::showInfoBar() { setInfoBarHidden(false); }

void KLBasePlayerViewController::hideInfoBar() {
  // A hide already scheduled would otherwise close a bar the user has opened again in the
  // meantime.
  invalidateInfoBarTimer();
  setInfoBarHidden(true);
}

// Slides the controls off the top or bottom edge while fading them, or brings them back. The bar's
// own hidden flag is the state of the whole group, so asking for the state it already has does
// nothing.
void KLBasePlayerViewController::setInfoBarHidden(bool hidden) {
  if (!infoBarBottomView_ || infoBarBottomView_->isHidden() == hidden) return;
  infoBarAnimationDuration_ = hidden ? static_cast<double>(0.8f) : static_cast<double>(0.4f);
  infoBarAnimationVelocity_ = hidden ? 0.5 : static_cast<double>(0.8f);
  // Fetched once: with a button hidden by the theme each call makes a new one, and the list, the
  // moves and the completion must deal with the same objects.
  auto option = optionButton();
  auto share = shareButton();
  const std::vector<std::shared_ptr<View>> views = {infoBarBottomView_, backButton_, dateWithSearchView_, option, share};
  // Hidden views would not be seen moving, so they are uncovered before the animation.
  if (!hidden) {
    for (const auto& v : views) v->setHidden(false);
  }
  const double H = view()->bounds().height();
  const bool phone = Pavkit::isPhone();
  const double margin = phone ? 5 : 10;
  auto moveTop = [](const std::shared_ptr<View>& v, double y) {
    Rect f = v->frame();
    v->setFrame(Rect(f.minX(), y, f.width(), f.height()));
  };
  std::weak_ptr<KLBasePlayerViewController> weak = selfAs<KLBasePlayerViewController>();
  // The movement closure borrows this function's locals and is valid only while the call runs; the
  // completion may come later and therefore holds its own copies.
  View::animateWithDurationSpring(
      infoBarAnimationDuration_, 0, 1.0, infoBarAnimationVelocity_, AnimationOptionBeginFromCurrentState,
      [&] {
        // With a height of 600 and a bar of 100, shown is a top of 500 and hidden a top of 600,
        // just past the edge.
        moveTop(infoBarBottomView_, hidden ? H : H - infoBarBottomView_->frame().height());
        moveTop(backButton_, hidden ? -backButton_->frame().height() : margin);
        moveTop(dateWithSearchView_, hidden ? -dateWithSearchView_->frame().height() : 0);
        moveTop(option, hidden ? H : shownTopOfOptionButton());
        moveTop(share, hidden ? -share->frame().height() : margin);
        for (const auto& v : views) v->setAlpha(hidden ? 0 : 1);
      },
      [weak, views, hidden](bool) {
        // Only a hide ends in hidden views, and only while the screen still exists.
        if (!hidden || !weak.lock()) return;
        for (const auto& v : views) v->setHidden(true);
      });
}

void KLBasePlayerViewController::initInfoBarTimer() {
  invalidateInfoBarTimer();
  // A bar opened by a tap (mode 1) stays 5 seconds, otherwise 3. The old timer is dropped first,
  // so each call starts the wait anew.
  infoBarTimer_ = WeakTargetTimer::scheduledTimerWithTimeInterval<KLBasePlayerViewController>(
      infoBarMode_ == 1 ? 5.0 : 3.0, selfAs<KLBasePlayerViewController>(),
      [](KLBasePlayerViewController& screen, WeakTargetTimer&) { screen.hideInfoBar(); }, Any(), false);
}

void KLBasePlayerViewController::invalidateInfoBarTimer() {
  if (infoBarTimer_) infoBarTimer_->invalidate();
  infoBarTimer_.reset();
}

void KLBasePlayerViewController::hideProgressSlider(bool hidden) {
  if (infoBarBottomView_) infoBarBottomView_->setProgressHandleHidden(hidden);
}

void KLBasePlayerViewController::updatePlaybackButtonStateAction(long action, bool enabled) {
  if (!infoBarBottomView_) return;
  // Action 0 keeps the button's present action and changes just whether it can be used; a held
  // play/pause stays disabled even when `enabled` is true.
  if (action != 0) infoBarBottomView_->setHelperViewAction(action, KLHelperViewTypePlayPause);
  infoBarBottomView_->setHelperViewEnabled(enabled && !playPauseHeld(), KLHelperViewTypePlayPause);
}

// ---- taps on the picture

void KLBasePlayerViewController::attachGestureRecognizersToView(const std::shared_ptr<View>& target) {
  std::weak_ptr<KLBasePlayerViewController> weak = selfAs<KLBasePlayerViewController>();
  auto doubleTap = std::make_shared<TapGestureRecognizer>(this, [weak](GestureRecognizer&) {
    if (auto s = weak.lock()) s->shouldDoubleTap();
  });
  doubleTap->setNumberOfTapsRequired(2);
  doubleTap->setNumberOfTouchesRequired(1);
  auto tap = std::make_shared<TapGestureRecognizer>(this, [weak](GestureRecognizer&) {
    if (auto s = weak.lock()) s->shouldTap();
  });
  tap->setNumberOfTapsRequired(1);
  tap->setNumberOfTouchesRequired(1);
  tap->setDelegate(selfAs<GestureRecognizerDelegate>());
  // Without this a double tap would toggle the bar as well as the scaling. The price is that a
  // single tap acts only after the second one is ruled out.
  tap->requireGestureRecognizerToFail(doubleTap);
  target->addGestureRecognizer(tap);
  target->addGestureRecognizer(doubleTap);
  // Remembered for the destructor, which takes them off views that may live longer than the
  // screen.
  pictureRecognizers_.push_back(tap);
  pictureRecognizers_.push_back(doubleTap);
}

void KLBasePlayerViewController::shouldTap() {
  if (infoBarBottomView_->isHidden()) {
    // Mode 1 has to be set before the timer starts, which reads it to choose 5 seconds.
    infoBarMode_ = 1;
    showInfoBar();
    initInfoBarTimer();
  } else {
    hideInfoBar();
  }
}

void KLBasePlayerViewController::shouldDoubleTap() {
  if (mediaPlayerManager_) mediaPlayerManager_->toggleScalingMode();
}

// ---- the picture

void KLBasePlayerViewController::mediaPlayerManagerDidInitializeWithPlayerView(const std::shared_ptr<View>& playerView) {
  hidePlaybackError();
  // A picture already in this view is left alone, or a second report would attach a second set of
  // taps, and two toggles would cancel out.
  if (playerView && playerView->superview().get() != view().get()) {
    playerView->setFrame(view()->bounds());
    playerView->setTag(kPlayerViewTag);
    playerView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    playerView->setAccessibilityLabel("picture");
    // At the very bottom, so the controls and an error view stay in front.
    view()->insertSubviewAtIndex(playerView, 0);
    attachGestureRecognizersToView(playerView);
  }
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  const auto subtitles = mediaPlayerManager_->getSubtitleStreams();
  if (!subtitles.empty()) {
    // A tag the manager gives for these streams wins. An empty one leaves the choice to the user's
    // automatic setting: with "fr" and "en" listed that selects "en"; without a user or the
    // setting nothing is set here.
    const std::string tag = mediaPlayerManager_->getStreamTagForSubtitleIn(subtitles);
    if (tag.empty()) {
      if (user && user->autoSubtitle()) mediaPlayerManager_->setSubtitleStream(automaticStreamTag(subtitles));
    } else {
      mediaPlayerManager_->setSubtitleStream(tag);
    }
  }
  const auto audio = mediaPlayerManager_->getAudioStreams();
  if (!audio.empty()) {
    const std::string tag = mediaPlayerManager_->getStreamTagForAudioIn(audio);
    if (tag.empty()) {
      if (user && user->autoAudio()) mediaPlayerManager_->setAudioStream(automaticStreamTag(audio));
    } else {
      mediaPlayerManager_->setAudioStream(tag);
    }
  }
  infoBarBottomView_->setHelperViewEnabled(!subtitles.empty() || !audio.empty(), KLHelperViewTypeSubtitles);
  if (subtitlesAndAudioSelectionView_) subtitlesAndAudioSelectionView_->resetContent();
}

// ---- parental lock and errors

bool KLBasePlayerViewController::parentalCheckForContent(const KLParentalLockable* content, platform::base::ErrorPtr* error) {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  // The answer is false both for content that is not locked and when there is no user; only the
  // error, code 20011, tells the two apart, so callers have to look at it.
  if (!user) {
    platform::base::setError(error, KLError::errorWithCode(20011));
    KLLog(3, "Could not found active user!");
    return false;
  }
  return user->isParentalyLockedForContent(content);
}

void KLBasePlayerViewController::showUnlockButton() {
  if (unlockButton_) return;
  auto& theme = KLThemeManager::sharedInstance();
  auto button = std::make_shared<Button>(ButtonType::system, Rect(100, 220, 400, 40));
  button->layer()->setCornerRadius(5);
  button->setTintColor(Color::whiteColor());
  button->setImage(imageNamed("purchaseLockedIcon"), ControlStateNormal);
  button->setBackgroundColor(theme.colorPlayer());
  button->setTitle(playerLocalized("RAZIV_PARENTAL_UNLOCK_OPTION"), ControlStateNormal);
  button->setTitleColor(theme.colorText(), ControlStateNormal);
  // The order matters: the title and image are fitted first, then the frame grows (100 by 20
  // becomes 120 by 32), and only then is the button centred.
  button->sizeToFit();
  button->setImageEdgeInsets(Pavkit::isRTL() ? EdgeInsets{0, 20, 0, 0} : EdgeInsets{0, 0, 0, 20});
  Rect f = button->frame();
  button->setFrame(Rect(f.minX(), f.minY(), f.width() * 1.2, f.height() * 1.6));
  // The error text is centred on its view, so 46 points lower puts the button beneath a short
  // message.
  const Point centre = playbackErrorView_ ? playbackErrorView_->center() : view()->center();
  button->setCenter(Point(centre.x, centre.y + 46));
  button->setAccessibilityLabel("unlock");
  std::weak_ptr<KLBasePlayerViewController> weak = selfAs<KLBasePlayerViewController>();
  button->addTarget(
      this, [weak](Control&, const Event*) {
        if (auto s = weak.lock()) {
          s->showParentalControlViewControllerWithParentalDelegate(s->selfAs<KLParentalControlViewControllerDelegate>());
        }
      },
      ControlEventTouchUpInside);
  view()->insertSubviewBelowSubview(button, infoBarBottomView_);
  unlockButton_ = button;
}

void KLBasePlayerViewController::hideUnlockButton() {
  if (!unlockButton_) return;
  auto button = unlockButton_;
  // Forgotten before the fade ends, so showUnlockButton() can already make a new one; the closures
  // keep the old one until it is removed.
  unlockButton_.reset();
  View::animateWithDuration(0.4, [button] { button->setAlpha(0); }, [button](bool) { button->removeFromSuperview(); });
}

void KLBasePlayerViewController::showPlaybackErrorWithMsg(const std::optional<std::string>& message) {
  // Built at the first error and reused: later ones change only the text and the visibility.
  if (!playbackErrorView_) {
    const Rect b = view()->bounds();
    playbackErrorView_ = std::make_shared<View>(b);
    playbackErrorView_->setBackgroundColor(Color::blackColor());
    playbackErrorView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    playbackErrorView_->setAccessibilityLabel("playback error");
    const double w = b.width();
    const double h = b.height();
    // The sum gives a left edge of 50 whatever the width: in a view 800 wide the label runs from
    // 50 to 750, and it stays 100 high around the middle.
    playbackErrorLabel_ = std::make_shared<Label>(Rect(w / 2 - (w - 100) / 2, h / 2 - 50, w - 100, 100));
    playbackErrorLabel_->setFont(KLThemeManager::sharedInstance().fontWithFontSize(3, 0));
    playbackErrorLabel_->setTextColor(KLThemeManager::sharedInstance().colorText());
    playbackErrorLabel_->setNumberOfLines(0);
    playbackErrorLabel_->setLineBreakMode(LineBreakMode::byWordWrapping);
    playbackErrorLabel_->setTextAlignment(TextAlignment::center);
    playbackErrorLabel_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin |
                                             AutoresizingFlexibleBottomMargin);
    playbackErrorView_->addSubview(playbackErrorLabel_);
    // Directly above the picture keeps the error below the controls; without a picture the bottom
    // of the stack does the same.
    if (auto picture = view()->viewWithTag(kPlayerViewTag)) {
      view()->insertSubviewAboveSubview(playbackErrorView_, picture);
    } else {
      view()->insertSubviewAtIndex(playbackErrorView_, 0);
    }
    // The error covers the picture and its recognizers, so it needs taps of its own to bring the
    // bar back.
    attachGestureRecognizersToView(playbackErrorView_);
  }
  // An absent message becomes the general text; an empty one is shown as it is.
  std::string shown = message ? *message : playerLocalized("RAZIV_VIDEO_PLAYBACK_FAILED_GENERAL_ERROR");
  // The subscription refusal ends in blank lines meant for text after it:
  // alone on the screen they would only push it off centre.
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' ')) shown.pop_back();
  playbackErrorLabel_->setText(shown);
  playbackErrorView_->setHidden(false);
  Util::hideLoader();
}

void KLBasePlayerViewController::hidePlaybackError() {
  if (playbackErrorView_) playbackErrorView_->setHidden(true);
}

// ---- tracks

void KLBasePlayerViewController::showSubtitlesAndAudioListViewForContentId(const Any& contentId) {
  if (!subtitlesAndAudioSelectionView_) {
    subtitlesAndAudioSelectionView_ = KLPlayerSubtitlesAndAudioSelectionView::make(view()->bounds());
    subtitlesAndAudioSelectionView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    subtitlesAndAudioSelectionView_->setDelegate(selfAs<KLPlayerSubtitlesAndAudioSelectionViewDelegate>());
  }
  // Asked anew at each opening, so the lists and marks are those of the stream playing now.
  const auto subtitles = mediaPlayerManager_->getSubtitleStreams();
  const auto audio = mediaPlayerManager_->getAudioStreams();
  subtitlesAndAudioSelectionView_->setSubtitles(subtitles, audio, contentId,
                                                mediaPlayerManager_->getStreamTagForAudioIn(audio),
                                                mediaPlayerManager_->getStreamTagForSubtitleIn(subtitles));
  auto chooser = subtitlesAndAudioSelectionView_;
  // The last closing left it hidden and out of the view, so it is shown again, made transparent
  // and added on top before the fade.
  chooser->setHidden(false);
  chooser->setAlpha(0);
  view()->addSubview(chooser);
  View::animateWithDuration(0.3, [chooser] { chooser->setAlpha(1); });
}

void KLBasePlayerViewController::hideSubtitlesAndAudioListView() {
  auto chooser = subtitlesAndAudioSelectionView_;
  if (!chooser) return;
  // The tap on the veil that closes the chooser began a long press here; its
  // end goes to the veil, no longer in this view: left running, the timer
  // would open the device picker over the screen and take the next taps.
  invalidateLongPressTimer();
  View::animateWithDuration(0.15, [chooser] { chooser->setAlpha(0); }, [chooser](bool) {
    chooser->setHidden(true);
    chooser->removeFromSuperview();
  });
}

void KLBasePlayerViewController::subtitlesAndAudioSelectionViewDidSelectSubtitleStreamWithTag(const std::string& tag,
                                                                                             const std::string& iso) {
  // The choice goes to the player first, then to changeChannelAudio(), which takes audio before
  // subtitles.
  mediaPlayerManager_->setSubtitleStream(tag);
  // The middleware takes the two languages together: the audio playing goes
  // with the subtitles chosen, or an audio chosen before would be erased.
  changeChannelAudio(languageOrNothing(mediaPlayerManager_->audioLanguage()), iso);
}

void KLBasePlayerViewController::subtitlesAndAudioSelectionViewDidSelectAudioStreamWithTag(const std::string& tag,
                                                                                          const std::string& iso) {
  // The mirror case: the subtitles now in use go along, or absent when their code is empty.
  mediaPlayerManager_->setAudioStream(tag);
  changeChannelAudio(iso, languageOrNothing(mediaPlayerManager_->subtitleLanguage()));
}

// ---- overlays and leaving

void KLBasePlayerViewController::showOptions(const View*) {
  // Set before the overlay covers the player, so viewDidDisappear() does not stop playback. The
  // pending hide of the bar is cancelled too.
  isOptionsOrSearchOrShareViewPresented_ = true;
  invalidateInfoBarTimer();
  closeFlingView();
}

void KLBasePlayerViewController::showShareView(const std::shared_ptr<View>& sourceView, std::vector<Any> shareItems) {
  std::vector<ActivityViewController::Item> items(shareItems.begin(), shareItems.end());
  auto sheet = ActivityViewController::initWithActivityItems(std::move(items));
  if (Pavkit::isPad() && sourceView) {
    if (auto popover = sheet->popoverPresentationController()) {
      popover->setSourceView(view());
      // The rectangle is read in the coordinates of the source view above. The button's frame fits
      // there as long as it lies directly in this screen's view, as the share button does.
      popover->setSourceRect(sourceView->frame());
    }
  }
  std::weak_ptr<KLBasePlayerViewController> weak = selfAs<KLBasePlayerViewController>();
  sheet->setCompletionWithItemsHandler([weak](const auto&, bool, const auto&, const auto&) {
    if (auto s = weak.lock()) s->isOptionsOrSearchOrShareViewPresented_ = false;
  });
  presentViewController(sheet, true, [weak] {
    if (auto s = weak.lock()) s->isOptionsOrSearchOrShareViewPresented_ = true;
  });
}

void KLBasePlayerViewController::searchContent() {
  isOptionsOrSearchOrShareViewPresented_ = true;
  invalidateInfoBarTimer();
  showSearchViewWithSearchDelegate(selfAs<KLContentSearchViewControllerDelegate>());
}

void KLBasePlayerViewController::exitPlayer() {
  // Order matters: listeners go first so that no app event reaches a screen being taken down,
  // playback and casting views follow, and the dismissal comes last because the delegate may let
  // go of the screen.
  KLEventManager::removeListener(this);
  if (mediaPlayerManager_) mediaPlayerManager_->stop();
  if (auto toolbox = flingToolbox()) toolbox->dismiss();
  setFlingToolbox(nullptr);
  // The destroyed manager stays with the screen: a film's resume point,
  // written as the screen goes, takes the languages it played in from it.
  if (mediaPlayerManager_) {
    mediaPlayerManager_->destroy();
    mediaPlayerManager_->removeDelegate(this);
  }
  if (auto d = delegateAnswering(KLBaseViewControllerDelegate::Operation::dismissViewController)) {
    d->dismissViewController(self());
  }
}

bool KLBasePlayerViewController::accessibilityPerformEscape() {
  // What lies in front goes first, as an alert's cancel does: the device
  // picker, then the track chooser; only then the player itself.
  if (flingView_ && flingView_->superview()) {
    closeFlingView();
    return true;
  }
  // The alpha test passes over a chooser that is already fading to nothing, so that this gesture
  // is not spent on it.
  if (auto chooser = subtitlesAndAudioSelectionView_; chooser && chooser->superview() && !chooser->isHidden() && chooser->alpha() > 0.01) {
    hideSubtitlesAndAudioListView();
    return true;
  }
  exitPlayer();
  return true;
}

void KLBasePlayerViewController::parentalControlDidCancel() {
  // Without the unlock playback ends, but the screen stays open.
  if (mediaPlayerManager_) mediaPlayerManager_->stop();
}

void KLBasePlayerViewController::applicationDidResume() {
  showInfoBar();
  // A cast that went on while the app was away: its controls, or the
  // summary while the receiver is joined again.
  auto toolbox = flingToolbox();
  if (!toolbox || !toolbox->hasStoredState()) return;
  if (toolbox->hasConnectedDevice()) return presentFlingControls();
  consolePrint("No Doesn't have connected device");
  auto show = flingControlsPresenter();
  toolbox->castSummaryViewDidTap([show](const Any&, const Any&) { show(); });
  toolbox->connectiWithLastKnownDevice([show](bool, const platform::base::Dictionary&, const platform::base::ErrorPtr&) { show(); });
  toolbox->showCastSummaryView();
}

void KLBasePlayerViewController::applicationWillGoToSleep() { invalidateInfoBarTimer(); }

// ---- bottom bar

void KLBasePlayerViewController::bottomBarViewDidPerformAction(std::uint64_t action, const Any& value) {
  // Only the end of a seek concerns this method, and only the receiver is moved here.
  if (action != KLBottomBarViewActionSeekEnded) return;
  KLLog(1, "Seek ended. Value: %@", value);
  auto toolbox = flingToolbox();
  if (toolbox && toolbox->hasConnectedDevice()) {
    KLLog(1, "Also seek on Cast Device (%@) with value: %@", toolbox->connectedDeviceName(), value);
    if (auto manager = toolbox->flingManager()) manager->seekTo(value.doubleValue());
  }
}

// ---- casting

std::shared_ptr<FlingToolbox> KLBasePlayerViewController::flingToolboxCreatingIfNeeded() {
  if (!flingToolbox()) setFlingToolbox(std::make_shared<FlingToolbox>(view()));
  return flingToolbox();
}

void KLBasePlayerViewController::assignFlingControlsCallbacks() {
  std::weak_ptr<KLBasePlayerViewController> weak = selfAs<KLBasePlayerViewController>();
  flingToolboxCreatingIfNeeded()->castDeviceStatusChanged([weak](CastDeviceStatus status, const platform::base::ErrorPtr& error) {
    auto s = weak.lock();
    if (!s || status != CastDeviceStatus::disconnected) return;
    if (s->flingView_ && s->flingView_->isPresented()) s->closeFlingView();
    // A cast lost (the receiver never came back) is said, picker or not: its
    // controls have just gone from the screen.
    FlingToolbox::tellCastEnded(s, error);
  });
}

void KLBasePlayerViewController::initLongPressTimer() {
  // A press already being timed keeps its half second; it is not started over.
  if (longPressTimer_) return;
  longPressTimer_ = WeakTargetTimer::scheduledTimerWithTimeInterval<KLBasePlayerViewController>(
      0.5, selfAs<KLBasePlayerViewController>(),
      [](KLBasePlayerViewController& screen, WeakTargetTimer&) { screen.longPressTimerFired(); }, Any(), false);
}

void KLBasePlayerViewController::longPressTimerFired() {
  // The picture's taps hold the lift back until a double tap is ruled out,
  // so a short click may have ended without touchesEnded having come yet:
  // only a finger still down makes a long press.
  auto touch = longPressTouch_.lock();
  if (!touch || touch->phase() == TouchPhase::ended || touch->phase() == TouchPhase::cancelled) {
    invalidateLongPressTimer();
    longPressTouchPoint_ = Point();
    longPressTouch_.reset();
    return;
  }
  showFlingView();
}

void KLBasePlayerViewController::invalidateLongPressTimer() {
  if (longPressTimer_) longPressTimer_->invalidate();
  // Resetting matters as much as stopping: touchesBegan() takes a timer that is still set as a
  // press under way and ignores new ones.
  longPressTimer_.reset();
}

void KLBasePlayerViewController::showFlingView() {
  // With the feature off no picker opens, but the timer below is still cleared so later presses
  // can be timed.
  if (KLThemeManager::sharedInstance().featureFling()) {
    flingView_ = std::make_shared<KLFlingView>(view()->bounds(), longPressTouchPoint_);
    flingView_->setFlingToolbox(flingToolbox());
    flingView_->setDelegate(selfAs<KLFlingViewDelegate>());
    view()->addSubview(flingView_);
  }
  invalidateLongPressTimer();
}

void KLBasePlayerViewController::closeFlingView() {
  if (!flingView_) return;
  flingView_->removeFromSuperview();
  flingView_->setDelegate({});
  // touchesBegan() starts no press while this is set, so dropping it re-enables the long press.
  flingView_.reset();
}

void KLBasePlayerViewController::castDidStart() {
  // The summary this cast is minimised to brings its controls back, as it
  // does in a player opened during a cast: else a tap took it away and left
  // the cast running with nothing to stop it.
  if (auto toolbox = flingToolbox()) {
    auto show = flingControlsPresenter();
    toolbox->castSummaryViewDidTap([show](const Any&, const Any&) { show(); });
  }
  presentFlingControls();
}

void KLBasePlayerViewController::presentFlingControls() {
  if (auto toolbox = flingToolbox()) {
    // The controls are opened by the call inside this log line; taking the line out would leave
    // them closed.
    consolePrint(platform::base::format("Fling controls presented? %@", toolbox->showFlingControls() ? "YES" : "NO"));
  }
}

std::function<void()> KLBasePlayerViewController::flingControlsPresenter() {
  // Callbacks can keep the result without keeping the screen; once the screen is gone the call
  // does nothing.
  std::weak_ptr<KLBasePlayerViewController> weak = selfAs<KLBasePlayerViewController>();
  return [weak] {
    if (auto s = weak.lock()) s->presentFlingControls();
  };
}

void KLBasePlayerViewController::showCastViewsAtOpening() {
  auto toolbox = flingToolboxCreatingIfNeeded();
  const bool stored = toolbox->hasStoredState();
  auto show = flingControlsPresenter();
  // The key's presence decides, not its value. With it the screen goes straight for the controls;
  // without it an ongoing cast is shown as the summary.
  if (userData_.contains("castControlsShow")) {
    if (!stored) return consolePrint("No stored state");
    if (toolbox->hasConnectedDevice()) return presentFlingControls();
    consolePrint("No Doesn't have connected device");
    toolbox->castSummaryViewDidTap([show](const Any&, const Any&) { show(); });
    // Controls only for a receiver joined again: without one they would
    // name nothing and steer nothing.
    toolbox->connectiWithLastKnownDevice([show](bool connected, const platform::base::Dictionary&, const platform::base::ErrorPtr&) {
      if (connected) show();
    });
    return;
  }
  if (!stored) return;
  toolbox->castSummaryViewDidTap([show](const Any&, const Any&) { show(); });
  if (toolbox->hasConnectedDevice()) return toolbox->showCastSummaryView();
  consolePrint("No Doesn't have connected device");
  // The toolbox is handed this callback itself, so holding it strongly here could keep it alive
  // through its own callback.
  std::weak_ptr<FlingToolbox> weakToolbox = toolbox;
  // Shown whatever the outcome: without a state left it takes itself away.
  toolbox->connectiWithLastKnownDevice([weakToolbox](bool, const platform::base::Dictionary&, const platform::base::ErrorPtr&) {
    if (auto t = weakToolbox.lock()) t->showCastSummaryView();
  });
}

void KLBasePlayerViewController::touchesBegan(const Touches& touches, const Event* event) {
  KLBaseViewController::touchesBegan(touches, event);
  auto toolbox = flingToolbox();
  // No new press while one is timed, while the picker is open or while a cast summary is up.
  if (longPressTimer_ || flingView_ || (toolbox && toolbox->castSummaryView()) || touches.empty()) return;
  // Kept in this view's coordinates, for the drift test in touchesMoved() and as the spot the
  // picker opens at.
  longPressTouchPoint_ = touches.front()->locationInView(view());
  longPressTouch_ = touches.front();
  initLongPressTimer();
}

void KLBasePlayerViewController::touchesMoved(const Touches& touches, const Event* event) {
  KLBaseViewController::touchesMoved(touches, event);
  if (touches.empty()) return;
  const Point p = touches.front()->locationInView(view());
  // A point at zero stands for no press. Each axis may drift by 10: from (100, 100) to (108, 109)
  // the press goes on, at (111, 100) it is over.
  if (longPressTouchPoint_.x > 0 && longPressTouchPoint_.y > 0 &&
      (std::fabs(p.x - longPressTouchPoint_.x) > 10 || std::fabs(p.y - longPressTouchPoint_.y) > 10)) {
    invalidateLongPressTimer();
    longPressTouchPoint_ = Point();
  }
  // The finger that opened the picker keeps steering it without being lifted.
  if (flingView_) flingView_->setMiddleTouchPoint(p);
}

void KLBasePlayerViewController::touchesEnded(const Touches& touches, const Event* event) {
  KLBaseViewController::touchesEnded(touches, event);
  // A lift before half a second ends the press here; with the picker already open, the place of
  // the lift is passed to it instead.
  invalidateLongPressTimer();
  if (flingView_ && !touches.empty()) flingView_->setEndTouchPoint(touches.front()->locationInView(view()));
  longPressTouchPoint_ = Point();
}

void KLBasePlayerViewController::touchesCancelled(const Touches& touches, const Event* event) {
  KLBaseViewController::touchesCancelled(touches, event);
  // Unlike a lift, a cancelled touch gives the picker no end point.
  invalidateLongPressTimer();
  longPressTouchPoint_ = Point();
}

}  // namespace lumidor
