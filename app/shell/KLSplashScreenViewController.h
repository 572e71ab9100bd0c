#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/KLOperatorNotification.h"
#include "shell/KLBaseViewController.h"

namespace platform::ui {
class ImageView;
}

namespace lumidor {

// The storyboard's first screen. Over the splash picture and the operator's
// logo it runs the start-up: waits for the network, shows the operator's
// notifications (a blocking one ends start-up), refreshes the theme and
// leads on: to the login settings, the profile list, PIN authorisation, or,
// after the active profile signed in by itself, to the root container.
//
// One run at a time: the network state set again while a run is under way,
// or after the splash has led on, starts nothing; each appearance of the
// splash starts a new run from the network state.
class KLSplashScreenViewController : public KLBaseViewController {
 public:
  // As the storyboard makes it: no theme background picture.
  KLSplashScreenViewController();
  ~KLSplashScreenViewController() override;

  // The splash picture's name for the device and the screen.
  static std::string splashImageName();

  std::shared_ptr<platform::ui::ImageView> imageView() const { return imageView_.lock(); }
  std::shared_ptr<platform::ui::ImageView> mainLogoImageView() const { return mainLogoImageView_.lock(); }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void touchesBegan(const platform::ui::Touches& touches, const platform::ui::Event* event) override;

  // The steps of the start-up, in their order.
  void handleInternetConnectionAvailabe(bool available);
  void showOperatorNotifications(std::function<void(bool mayGoOn)> completion);
  void presentOperatorNotifications(std::vector<KLOperatorNotificationPtr> notifications,
                                    std::function<void(bool mayGoOn)> completion);
  void updateTheme();
  void doLoginProcedure();
  void showRetryPopup(const std::optional<std::string>& message);

  // Whether a run is under way (waiting for the user or the middleware).
  bool isRunning() const { return state_ == State::running; }

 private:
  enum class State { waiting, running, ledOn };

  void p_startObserving();
  void p_autoLogin();
  void p_performSegue(const char* identifier);
  // The network alert this screen shows goes away before a new run.
  void p_dismissAlertThen(std::function<void()> next);
  std::shared_ptr<KLSplashScreenViewController> p_self();

  std::weak_ptr<platform::ui::ImageView> imageView_;
  std::weak_ptr<platform::ui::ImageView> mainLogoImageView_;
  bool observing_ = false;
  bool handledWhileStarting_ = false;
  State state_ = State::waiting;
};

}  // namespace lumidor
