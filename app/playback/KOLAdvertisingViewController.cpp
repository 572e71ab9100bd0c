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

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;

KOLAdvertisingViewController::KOLAdvertisingViewController(std::optional<std::string>) : KLBaseViewController(std::nullopt) {
  setWithBackgroundImage(false);
}

KOLAdvertisingViewController::~KOLAdvertisingViewController() {
  if (timer_) timer_->invalidate();
  if (mediaPlayerManager_) mediaPlayerManager_->destroy();
}

void KOLAdvertisingViewController::registerClass() {
  KLBaseViewController::registerScreen<KOLAdvertisingViewController>({"KOLAdvertisingViewController"});
}

void KOLAdvertisingViewController::setAd(const Any& ad) {
  if (auto record = ad.getObject<Ad>()) ad_ = *record;
}

void KOLAdvertisingViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(Color::blackColor());
  view()->setAccessibilityLabel("advertisement");
  mediaPlayerManager_ = KLMediaPlayerManager::make();
  mediaPlayerManager_->addDelegate(std::dynamic_pointer_cast<KLMediaPlayerManagerDelegate>(self()));
  const Rect b = view()->bounds();
  auto& theme = KLThemeManager::sharedInstance();
  skipButton_ = std::make_shared<Button>(ButtonType::custom, Rect(b.width() - 170, b.height() - 70, 150, 44));
  skipButton_->setUserInteractionEnabled(false);
  skipButton_->setAlpha(0);
  skipButton_->setTitle(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_ADVERTISING_SKIP_TEXT", std::nullopt) +
                            " >>",
                        ControlStateNormal);
  skipButton_->setTitleColor(theme.colorText(), ControlStateNormal);
  skipButton_->setBackgroundColor(theme.colorPlayer());
  skipButton_->layer()->setCornerRadius(4);
  std::weak_ptr<KOLAdvertisingViewController> weak = std::dynamic_pointer_cast<KOLAdvertisingViewController>(self());
  skipButton_->addTarget(
      this, [weak](Control&, const Event*) {
        if (auto s = weak.lock()) s->skip();
      },
      ControlEventTouchUpInside);
  countDownLabel_ = std::make_shared<Label>(Rect(20, b.height() - 60, b.width() / 2, 30));
  countDownLabel_->setAlpha(0);
  countDownLabel_->setTextColor(theme.colorText());
  countDownLabel_->setFont(theme.fontWithFontSize(2, 0));
  view()->addSubview(countDownLabel_);
  view()->addSubview(skipButton_);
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
  KLStatisticsManager::sharedInstance().sendEvent(
      KLVODAdvertisingStatisticsEvent::initWithAdvertisementId(platform::base::format("%ld", static_cast<long>(ad_.id)), 18));
  std::weak_ptr<KOLAdvertisingViewController> weak = std::dynamic_pointer_cast<KOLAdvertisingViewController>(self());
  platform::dispatch::after(5.0, platform::dispatch::main(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->skipButton_->setUserInteractionEnabled(true);
    const bool skippable = s->ad_.isSkippable;
    View::animateWithDuration(0.3, [s, skippable] {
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
    mediaPlayerManager_->playURL(ad_.mediaResourceUrl());
    return;
  }
  std::weak_ptr<KOLAdvertisingViewController> weak = std::dynamic_pointer_cast<KOLAdvertisingViewController>(self());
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
      if (!s || s->finished_ || !s->mediaPlayerManager_) return;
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
  destroyManager();
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void KOLAdvertisingViewController::skip() {
  destroyManager();
  finish();
}

void KOLAdvertisingViewController::startCountDownTimer() {
  if (timer_) return;
  timeLeft_ = ad_.duration;
  std::weak_ptr<KOLAdvertisingViewController> weak = std::dynamic_pointer_cast<KOLAdvertisingViewController>(self());
  timer_ = platform::dispatch::Timer::scheduled(1.0, true, [weak](platform::dispatch::Timer&) {
    if (auto s = weak.lock()) s->updateCountDown();
  });
}

void KOLAdvertisingViewController::updateCountDown() {
  if (timeLeft_ < 0) return;
  const std::int64_t shown = timeLeft_--;
  countDownLabel_->setText(platform::base::format(
      KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_ADVERTISING_ADVERTISEMENT_TIME_LEFT", std::nullopt),
      static_cast<unsigned long>(shown)));
}

void KOLAdvertisingViewController::destroyManager() {
  if (!mediaPlayerManager_) return;
  mediaPlayerManager_->stop();
  mediaPlayerManager_->destroy();
  mediaPlayerManager_->removeDelegate(this);
  mediaPlayerManager_.reset();
}

void KOLAdvertisingViewController::finish() {
  if (finished_) return;
  finished_ = true;
  if (auto d = actionDelegate_.lock()) d->didFinishPresentingAds();
  p_dismiss();
}

void KOLAdvertisingViewController::p_dismiss() {
  if (auto d = delegateAnswering(KLBaseViewControllerDelegate::Operation::dismissViewController)) {
    d->dismissViewController(self());
  }
}

void KOLAdvertisingViewController::mediaPlayerManagerDidInitializeWithPlayerView(const std::shared_ptr<View>& playerView) {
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
  if (status != 5) return;
  destroyManager();
  finish();
}

void KOLAdvertisingViewController::mediaPlayerManagerOnProgressChange(double progress, std::uint64_t, const Any&,
                                                                      std::uint64_t) {
  if (progress < 1) startCountDownTimer();
  if (ad_.hasEndedOn(progress)) finish();
}

}  // namespace lumidor
