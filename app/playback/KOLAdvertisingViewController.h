#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pipeline/Ad.h"
#include "playback/KLMediaPlayerManager.h"
#include "shell/KLBaseViewController.h"
#include "shell/KLRoutedScreens.h"

namespace platform::dispatch {
class Timer;
}
namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui

namespace lumidor {

class KOLAdvertisingViewControllerDelegate {
 public:
  virtual ~KOLAdvertisingViewControllerDelegate() = default;
  virtual void didFinishPresentingAds() = 0;
};

// Plays one advertisement of a film's break on a player manager of its
// own, shows after five seconds how many seconds are left and, for a
// skippable one, a skip button, and when the advertisement ends, fails or
// is skipped tells its action delegate once and asks to be dismissed.
class KOLAdvertisingViewController : public KLBaseViewController,
                                     public KLMediaPlayerManagerDelegate,
                                     public KLAdvertisingSetup {
 public:
  explicit KOLAdvertisingViewController(std::optional<std::string> nibName = std::nullopt);
  ~KOLAdvertisingViewController() override;
  static void registerClass();

  void setAd(const platform::base::Any& ad) override;
  void setAd(const Ad& ad) { ad_ = ad; }
  void setPlayerView(const std::shared_ptr<platform::ui::View>& playerView) override { playerView_ = playerView; }
  void setActionDelegate(const std::shared_ptr<KOLAdvertisingViewControllerDelegate>& delegate) override {
    actionDelegate_ = delegate;
  }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void viewDidDisappear(bool animated) override;

  void skip();
  void startCountDownTimer();
  void updateCountDown();
  void destroyManager();

  const Ad& ad() const { return ad_; }
  const std::shared_ptr<platform::ui::Label>& countDownLabel() const { return countDownLabel_; }
  const std::shared_ptr<platform::ui::Button>& skipButton() const { return skipButton_; }
  const std::shared_ptr<KLMediaPlayerManager>& mediaPlayerManager() const { return mediaPlayerManager_; }
  std::int64_t timeLeft() const { return timeLeft_; }
  bool finished() const { return finished_; }

  void mediaPlayerManagerDidInitializeWithPlayerView(const std::shared_ptr<platform::ui::View>& view) override;
  void mediaPlayerManagerDidFail() override;
  void mediaPlayerManagerDidFailWithErrorMessage(const std::string& message) override;
  void mediaPlayerManagerOnPlayerStatusChange(std::uint64_t status) override;
  void mediaPlayerManagerOnProgressChange(double progress, std::uint64_t state, const platform::base::Any& contentId,
                                          std::uint64_t contentType) override;
  using KLBaseViewController::respondsTo;
  using KLMediaPlayerManagerDelegate::respondsTo;

 private:
  // Tells the delegate and asks for dismissal, the first time only.
  void finish();
  void p_dismiss();
  std::shared_ptr<AdMediaResource> p_playedResource() const;
  // Plays the ad's address, signed first when its rendition must be.
  void p_playSigned();
  void p_layoutControls();

  Ad ad_;
  std::shared_ptr<platform::ui::View> playerView_;
  std::weak_ptr<KOLAdvertisingViewControllerDelegate> actionDelegate_;
  std::shared_ptr<KLMediaPlayerManager> mediaPlayerManager_;
  std::shared_ptr<platform::ui::Label> countDownLabel_;
  std::shared_ptr<platform::ui::Button> skipButton_;
  std::shared_ptr<platform::dispatch::Timer> timer_;
  std::int64_t timeLeft_ = 0;
  bool finished_ = false;
};

}  // namespace lumidor
