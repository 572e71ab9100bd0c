/*
 * Plays one advertisement on a player of its own and reports once that it is over. viewDidAppear
 * starts playback, straight away or after a signing request on a background queue, and the
 * player's progress reports then start the one-second count-down and tell when the advertisement
 * has ended. A skip, a failure, player status 5 and the progress end all meet in finish(), where
 * finished_ lets only the first one through to the action delegate and the dismissal. The player
 * and the timer are released at the latest when the screen disappears or is destroyed.
 */
#include "playback/KOLAdvertisingViewController.h"

#include <algorithm>

#include "core/KLLocalizationManager.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLMediaResource.h"
#include "middleware/records/KLStatisticsEvent.h"
#include "channeldata/KLStatisticsManager.h"
#include "core/KLThemeManager.h"
#include "core/Console.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextMetrics.h"
#include "pavkit/Pavkit.h"

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;

// The nib name passed in is ignored: the base class gets none, and the controls are built in
// viewDidLoad.
KOLAdvertisingViewController::KOLAdvertisingViewController(std::optional<std::string>) : KLBaseViewController(std::nullopt) {
  setWithBackgroundImage(false);
}

KOLAdvertisingViewController::~KOLAdvertisingViewController() {
  // Covers a screen destroyed without having disappeared; otherwise viewDidDisappear has already
  // emptied both pointers.
  if (timer_) timer_->invalidate();
  if (mediaPlayerManager_) mediaPlayerManager_->destroy();
}

void KOLAdvertisingViewController::registerClass() {
  KLBaseViewController::registerScreen<KOLAdvertisingViewController>({"KOLAdvertisingViewController"});
}

void KOLAdvertisingViewController::setAd(const Any& ad) {
  // A value that holds no Ad leaves the present advertisement as it was.
  if (auto record = ad.getObject<Ad>()) ad_ = *record;
}

void KOLAdvertisingViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(Color::blackColor());
  view()->setAccessibilityLabel("advertisement");
  // Made before the screen appears, because p_playSigned uses the manager without a null check.
  mediaPlayerManager_ = KLMediaPlayerManager::make();
  mediaPlayerManager_->addDelegate(std::dynamic_pointer_cast<KLMediaPlayerManagerDelegate>(self()));
  auto& theme = KLThemeManager::sharedInstance();
  // Both stand on a dark backing in a large face: over a bright, busy
  // picture bare white text could not be read.
  const Color backing = Color::colorWithWhite(0, 0.7);
  skipButton_ = std::make_shared<Button>(ButtonType::custom, Rect(0, 0, 150, 44));
  // The button stays disabled and transparent until the five-second block in viewDidAppear turns
  // it on.
  skipButton_->setUserInteractionEnabled(false);
  skipButton_->setAlpha(0);
  skipButton_->setTitle(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_ADVERTISING_SKIP_TEXT", std::nullopt) +
                            " >>",
                        ControlStateNormal);
  skipButton_->setTitleColor(Color::whiteColor(), ControlStateNormal);
  skipButton_->titleLabel()->setFont(theme.fontWithFontSize(4, 0));
  skipButton_->setContentEdgeInsets(EdgeInsets{0, 18, 0, 18});
  skipButton_->setBackgroundColor(backing);
  skipButton_->layer()->setCornerRadius(6);
  skipButton_->layer()->setBorderWidth(1);
  skipButton_->layer()->setBorderColor(Color::colorWithWhite(1, 0.8));
  // The screen owns the button and the button keeps this handler, so a strong pointer here would
  // keep both alive for ever.
  std::weak_ptr<KOLAdvertisingViewController> weak = std::dynamic_pointer_cast<KOLAdvertisingViewController>(self());
  skipButton_->addTarget(
      this, [weak](Control&, const Event*) {
        if (auto s = weak.lock()) s->skip();
      },
      ControlEventTouchUpInside);
  countDownLabel_ = std::make_shared<Label>(Rect(0, 0, 150, 44));
  countDownLabel_->setAlpha(0);
  countDownLabel_->setTextColor(Color::whiteColor());
  countDownLabel_->setFont(theme.fontWithFontSize(4, 0));
  countDownLabel_->setTextAlignment(TextAlignment::center);
  countDownLabel_->setBackgroundColor(backing);
  countDownLabel_->layer()->setCornerRadius(6);
  countDownLabel_->setClipsToBounds(true);
  view()->addSubview(countDownLabel_);
  // Added after the label, so it lies above it; the player's view goes in later at index 0,
  // beneath both.
  view()->addSubview(skipButton_);
}

void KOLAdvertisingViewController::viewDidLayoutSubviews() {
  KLBaseViewController::viewDidLayoutSubviews();
  p_layoutControls();
}

// The count-down at the leading bottom corner, Skip at the trailing one,
// inside the safe area, laid out again at every size.
void KOLAdvertisingViewController::p_layoutControls() {
  if (!countDownLabel_ || !skipButton_) return;
  const Rect b = view()->bounds();
  const EdgeInsets safe = view()->safeAreaInsets();
  const double margin = 20, height = 44;
  // With a height of 400 and a bottom inset of 21 this gives 400 - 21 - 20 = 359, so both boxes
  // run from 315 to 359.
  const double bottom = b.height() - safe.bottom - margin;
  const bool rtl = pavkit::Pavkit::isRTL();
  // As wide as the longest count (the advertisement's whole length), so
  // the box does not shrink as the seconds go.
  const std::string widest = platform::base::format(
      KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_ADVERTISING_ADVERTISEMENT_TIME_LEFT", std::nullopt),
      static_cast<unsigned long>(std::max<std::int64_t>(ad_.duration, 10)));
  // The most either box may take, so that the two cannot meet. In a width of 800 with a left inset
  // of 44 and none at the right, room is 400 - 20 - 44 = 336: the left box ends by 64 + 336 = 400
  // and the right one starts no earlier than 780 - 336 = 444.
  const double room = b.width() / 2 - margin - std::max(safe.left, safe.right);
  // The 32 leaves 16 points on each side of the centred text. A duration under 10 is measured as
  // 10, so there is room for at least two digits.
  const double countWidth = std::min(room, TextMetrics::sizeWithFont(widest, *countDownLabel_->font()).width + 32);
  const double skipWidth = std::min(room, skipButton_->sizeThatFits(Size(room, height)).width);
  const double leftX = safe.left + margin, rightEnd = b.width() - safe.right - margin;
  countDownLabel_->setFrame(Rect(rtl ? rightEnd - countWidth : leftX, bottom - height, countWidth, height));
  skipButton_->setFrame(Rect(rtl ? leftX : rightEnd - skipWidth, bottom - height, skipWidth, height));
}

void KOLAdvertisingViewController::viewDidAppear(bool animated) {
  KLBaseViewController::viewDidAppear(animated);
  if (ad_.mediaResourceUrl().empty()) {
    consolePrint("Ad MediaResource's source is empty!");
    // Nothing can play: the break goes on as if the advertisement had ended.
    finish();
    return;
  }
  p_playSigned();
  // Sent as soon as playback is asked for, so an advertisement still being signed, or one that
  // fails later, is reported as well. The empty-address case has returned before this.
  KLStatisticsManager::sharedInstance().sendEvent(
      KLVODAdvertisingStatisticsEvent::initWithAdvertisementId(platform::base::format("%ld", static_cast<long>(ad_.id)), 18));
  std::weak_ptr<KOLAdvertisingViewController> weak = std::dynamic_pointer_cast<KOLAdvertisingViewController>(self());
  // The five seconds run from the screen's appearance, not from the first picture, so a slow
  // signing request uses up part of them.
  platform::dispatch::after(5.0, platform::dispatch::main(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->skipButton_->setUserInteractionEnabled(true);
    const bool skippable = s->ad_.isSkippable;
    View::animateWithDuration(0.3, [s, skippable] {
      // Without isSkippable the button keeps its alpha of 0, while the count-down appears in both
      // cases.
      if (skippable) s->skipButton_->setAlpha(1);
      s->countDownLabel_->setAlpha(1);
    });
  });
}

// The rendition the ad's address comes from.
std::shared_ptr<AdMediaResource> KOLAdvertisingViewController::p_playedResource() const {
  return ad_.playedResource();
}

void KOLAdvertisingViewController::p_playSigned() {
  auto resource = p_playedResource();
  // A rendition that must be signed plays only with a signature that holds.
  if (!resource || !resource->needsTokenization() || (resource->tokenizedSrc() && !resource->isExpired())) {
    // Reached without a network request in three cases: there is no rendition, it needs no
    // signature, or it has a signed address that has not expired.
    mediaPlayerManager_->playURL(ad_.mediaResourceUrl());
    return;
  }
  std::weak_ptr<KOLAdvertisingViewController> weak = std::dynamic_pointer_cast<KOLAdvertisingViewController>(self());
  // The request hands back its answer as a return value, so it runs off the main queue to keep the
  // interface responsive. The block holds the rendition itself but the screen only weakly, so a
  // closed screen is not kept alive by a slow answer.
  platform::dispatch::global()->async([weak, resource] {
    platform::base::Dictionary d;
    d.set("src", resource->originSrc());
    d.set("signOauth", true);
    auto request = KLMediaResource::initWithDictionary(Any(d), nullptr);
    const auto answer = request ? KLRestAPIManager::sharedInstance().requestTokenizationMediaResource(request) : std::nullopt;
    const bool isSigned = answer && answer->getDictionary();
    if (isSigned) resource->updateWithTokenizedData(*answer);
    platform::dispatch::main()->async([weak, isSigned, resource] {
      auto s = weak.lock();
      // The user may have skipped or left while the request ran. Then finished_ is set or the
      // manager is gone, and a late answer must not start the player.
      if (!s || s->finished_ || !s->mediaPlayerManager_) return;
      // A dictionary in the answer is not enough: after the update the rendition must also hold a
      // signed address, or the break moves on without this advertisement.
      if (!isSigned || !resource->tokenizedSrc()) {
        consolePrint("Failed to sign the Advertisement.");
        s->destroyManager();
        s->finish();
        return;
      }
      s->mediaPlayerManager_->playURL(resource->src());
    });
  });
}

void KOLAdvertisingViewController::viewDidDisappear(bool animated) {
  KLBaseViewController::viewDidDisappear(animated);
  // Repeats harmlessly after a skip or a failure. Disappearing does not call finish(), so by
  // itself it tells the action delegate nothing.
  destroyManager();
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void KOLAdvertisingViewController::skip() {
  // The player is stopped first, so the advertisement no longer runs when the delegate hears that
  // it is over.
  destroyManager();
  finish();
}

void KOLAdvertisingViewController::startCountDownTimer() {
  // Progress reports call this again and again; the check keeps one timer and stops timeLeft_ from
  // being set back to the full length.
  if (timer_) return;
  timeLeft_ = ad_.duration;
  std::weak_ptr<KOLAdvertisingViewController> weak = std::dynamic_pointer_cast<KOLAdvertisingViewController>(self());
  timer_ = platform::dispatch::Timer::scheduled(1.0, true, [weak](platform::dispatch::Timer&) {
    if (auto s = weak.lock()) s->updateCountDown();
  });
}

void KOLAdvertisingViewController::updateCountDown() {
  // Zero is still shown and -1 means done. With a duration of 15 the first tick shows 15, the
  // sixteenth shows 0 and leaves -1, and later ticks stop here, which also keeps the unsigned cast
  // below from seeing a negative number.
  if (timeLeft_ < 0) return;
  const std::int64_t shown = timeLeft_--;
  countDownLabel_->setText(platform::base::format(
      KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_ADVERTISING_ADVERTISEMENT_TIME_LEFT", std::nullopt),
      static_cast<unsigned long>(shown)));
}

void KOLAdvertisingViewController::destroyManager() {
  // Several endings can call this one after another; once the manager is released the later calls
  // do nothing.
  if (!mediaPlayerManager_) return;
  mediaPlayerManager_->stop();
  mediaPlayerManager_->destroy();
  mediaPlayerManager_->removeDelegate(this);
  mediaPlayerManager_.reset();
}

void KOLAdvertisingViewController::finish() {
  if (finished_) return;
  // Set before the delegate is called, so a call that comes back here from the delegate ends at
  // the check above.
  finished_ = true;
  if (auto d = actionDelegate_.lock()) d->didFinishPresentingAds();
  p_dismiss();
}

void KOLAdvertisingViewController::p_dismiss() {
  // The screen does not close itself: with no delegate that answers this operation it stays where
  // it is.
  if (auto d = delegateAnswering(KLBaseViewControllerDelegate::Operation::dismissViewController)) {
    d->dismissViewController(self());
  }
}

void KOLAdvertisingViewController::mediaPlayerManagerDidInitializeWithPlayerView(const std::shared_ptr<View>& playerView) {
  // A player view that already lies in this screen is left alone, so a repeated announcement does
  // not move it or reset its frame.
  if (!playerView || playerView->superview().get() == view().get()) return;
  playerView->setFrame(view()->bounds());
  playerView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  view()->insertSubviewAtIndex(playerView, 0);
}

void KOLAdvertisingViewController::mediaPlayerManagerDidFail() {
  consolePrint("Failed to play Advertisement.");
  // A failed advertisement ends as if it had played: the film goes on.
  destroyManager();
  finish();
}

void KOLAdvertisingViewController::mediaPlayerManagerDidFailWithErrorMessage(const std::string& message) {
  consolePrint(platform::base::format("mediaPlayerManagerDidFailWithErrorMessage %@", message));
  destroyManager();
  finish();
}

void KOLAdvertisingViewController::mediaPlayerManagerOnPlayerStatusChange(std::uint64_t status) {
  // The other status values are ignored here. If the progress report has already ended the
  // advertisement, finish() does nothing more.
  if (status != 5) return;
  destroyManager();
  finish();
}

void KOLAdvertisingViewController::mediaPlayerManagerOnProgressChange(double progress, std::uint64_t, const Any&,
                                                                      std::uint64_t) {
  // The count-down starts with the first report below 1, so the time spent signing and loading is
  // not counted.
  if (progress < 1) startCountDownTimer();
  // The player is not destroyed on this path; that happens in viewDidDisappear once the screen has
  // been dismissed.
  if (ad_.hasEndedOn(progress)) finish();
}

}  // namespace lumidor
