/*
 * Carries the app from the splash's appearance to one of four segues, as a chain of callbacks
 * guarded by state_. viewDidAppear resets it to waiting and passes the network state on;
 * handleInternetConnectionAvailabe moves it to running and leads through the operator
 * notifications, updateTheme and doLoginProcedure. A step that puts it back to waiting lets a
 * later network change start over, while p_performSegue closes the run with ledOn. Slow work goes
 * to the global queue and comes back to the main one, and callbacks hold the screen weakly, so the
 * chain stops once the screen is gone.
 */
#include "shell/KLSplashScreenViewController.h"

#include <cmath>
#include <utility>

#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "shell/KLAfterSignIn.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "pipeline/KLOperatorNotifications.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/Error.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/URL.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "core/KLImageHelper.h"
#include "shell/KLSegueIdentifiers.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using platform::base::ErrorPtr;

namespace {

// The platform's address of the app's page in the settings.
constexpr const char* kOpenSettingsURL = "app-settings:";
constexpr const char* kLogoImageKey = "default_theme_image_logo";
constexpr std::int64_t kNoUserAuthorisedCode = 20012;

std::string localized(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// The logo's box: a quarter of the screen's width, at the height of the
// picture's proportions, centred in the upper quarter of the screen (the
// loading indicator takes the middle).
ui::Rect logoFrame(ui::Rect bounds, const std::shared_ptr<ui::Image>& logo) {
  // On a 1024 by 768 screen the width is 256. A 400 by 100 picture gives a height of 64 and the
  // box starts at x 384, y 160. Without a picture, or with one of zero width, the height falls
  // back to 0.32 of the width, here 82, which also avoids a division by zero.
  const double width = std::round(bounds.size.width / 4);
  double height = std::round(width * 0.32);
  if (logo && logo->size().width > 0) height = std::round(width * logo->size().height / logo->size().width);
  const double y = std::round(bounds.size.height * 0.25 - height / 2);
  return ui::Rect(std::round((bounds.size.width - width) / 2), y, width, height);
}

}  // namespace

KLSplashScreenViewController::KLSplashScreenViewController() { setWithBackgroundImage(false); }

KLSplashScreenViewController::~KLSplashScreenViewController() {
  // The observer is registered under this raw pointer, so it has to be withdrawn before the
  // address can belong to another object.
  if (observing_) KLRestAPIManager::sharedInstance().removeInternetActiveObserver(this);
  KLEventManager::removeListener(this);
}

std::string KLSplashScreenViewController::splashImageName() {
  if (!Util::isPhone()) return "LaunchImage-700-Landscape~ipad";
  if (ui::Screen::mainScreen().bounds().size.height == 640) return "SplashScreen-iPhone-Landscape-4inch";
  return "SplashScreen-iPhone-Landscape";
}

std::shared_ptr<KLSplashScreenViewController> KLSplashScreenViewController::p_self() {
  // Needs the screen to be owned by a shared pointer already, so it can't be used in the
  // constructor or the destructor.
  return std::static_pointer_cast<KLSplashScreenViewController>(shared_from_this());
}

void KLSplashScreenViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  setScreenName("Splash Screen");
  auto root = view();
  auto picture = std::make_shared<ui::ImageView>(root->bounds());
  picture->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  picture->setContentMode(ui::ContentMode::scaleAspectFill);
  picture->setClipsToBounds(true);
  picture->setAccessibilityLabel("splash picture");
  picture->setImage(ui::imageNamed(splashImageName()));
  // Added before the logo, so that the logo lies on top of it. The root view keeps both pictures
  // alive; the members are weak and give null once the views are gone.
  root->addSubview(picture);
  imageView_ = picture;

  auto logoImage = KLImageHelper::getThemeImageForKey(kLogoImageKey);
  auto logo = std::make_shared<ui::ImageView>(logoFrame(root->bounds(), logoImage));
  logo->setContentMode(ui::ContentMode::scaleAspectFit);
  logo->setAccessibilityLabel("operator logo");
  logo->setImage(logoImage);
  root->addSubview(logo);
  mainLogoImageView_ = logo;
}

void KLSplashScreenViewController::viewWillLayoutSubviews() {
  KLBaseViewController::viewWillLayoutSubviews();
  // The picture resizes through its mask, but the logo's box depends on the screen's proportions
  // and is worked out again from the new bounds at each layout.
  if (auto logo = mainLogoImageView()) logo->setFrame(logoFrame(view()->bounds(), logo->image()));
}

void KLSplashScreenViewController::touchesBegan(const ui::Touches& touches, const ui::Event* event) {
  KLBaseViewController::touchesBegan(touches, event);
  view()->endEditing(true);
}

void KLSplashScreenViewController::viewDidAppear(bool animated) {
  KLBaseViewController::viewDidAppear(animated);
  Util::showLoader();
  // A new run: whatever the last one reached, this appearance starts from
  // the network state.
  state_ = State::waiting;
  p_startObserving();
  // Cleared before the notifier starts, because the observer may be called from within that start.
  // If it was, the flag is set again and the direct call below is left out, so an offline start
  // doesn't raise its alert twice.
  handledWhileStarting_ = false;
  auto& api = KLRestAPIManager::sharedInstance();
  api.startNetworkAvailabilityNotifier();
  // The notifier tells observers of a change only; an unchanged state still
  // starts this appearance's run.
  if (!handledWhileStarting_) handleInternetConnectionAvailabe(api.internetActive());
}

void KLSplashScreenViewController::p_startObserving() {
  // The splash can appear more than once, but its observer is added once and stays until the
  // destructor removes it.
  if (observing_) return;
  observing_ = true;
  std::weak_ptr<KLSplashScreenViewController> weak = p_self();
  KLRestAPIManager::sharedInstance().addInternetActiveObserver(this, [weak](bool available) {
    auto run = [weak, available] {
      if (auto self = weak.lock()) {
        self->handledWhileStarting_ = true;
        self->handleInternetConnectionAvailabe(available);
      }
    };
    // On the main thread the change is handled at once, which is what lets viewDidAppear see
    // handledWhileStarting_ set. From another thread it is queued, since the handler touches views
    // and state_, which belong to the main thread.
    if (dispatch::isMainThread()) {
      run();
    } else {
      dispatch::main()->async(run);
    }
  });
}

void KLSplashScreenViewController::handleInternetConnectionAvailabe(bool available) {
  KLLog(1, "Connection available? %@", available ? "Yes" : "No");
  if (state_ != State::waiting) {
    // A run under way (or done) is not started again: it would sign in and
    // lead on twice.
    KLLog(0, "Start-up already under way; the network state changes nothing.");
    return;
  }
  std::weak_ptr<KLSplashScreenViewController> weak = p_self();
  if (!available) {
    // state_ stays at waiting here, so the network's return starts the run without the user doing
    // anything; that run first dismisses this alert.
    p_dismissAlertThen([weak] {
      auto self = weak.lock();
      if (!self) return;
      Util::sharedUtil().showAlertViewInController(
          self, "Notice", "There seems to be a problem with network connection.\n\nPlease see Settings",
          Util::AlertButtonOK | Util::AlertButtonCancel,
          [] {
            if (auto settings = platform::net::URL::parse(kOpenSettingsURL)) {
              ui::Application::sharedApplication().openURL(*settings, {}, nullptr);
            }
          },
          nullptr, nullptr);
    });
    return;
  }
  // Set before the first asynchronous step, so that a network change arriving during the dismissal
  // or the notification request can't start a second run.
  state_ = State::running;
  p_dismissAlertThen([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->showOperatorNotifications([weak](bool mayGoOn) {
      auto self = weak.lock();
      if (!self) return;
      if (mayGoOn) {
        self->updateTheme();
      } else {
        KLLog(1, "Operator Notification is blocking app");
        // Ends this run without leading on. A later network change to available, or a new
        // appearance, asks for the notifications again.
        self->state_ = State::waiting;
      }
    });
  });
}

void KLSplashScreenViewController::p_dismissAlertThen(std::function<void()> next) {
  auto alert = std::dynamic_pointer_cast<ui::AlertController>(presentedViewController());
  // With no alert up, next runs before this method returns; otherwise it runs when the dismissal
  // completes, so a following alert isn't presented while the old one is still on screen.
  if (!alert) return next();
  alert->dismissViewControllerAnimated(false, std::move(next));
}

void KLSplashScreenViewController::showOperatorNotifications(std::function<void(bool)> completion) {
  std::weak_ptr<KLSplashScreenViewController> weak = p_self();
  KLOperatorNotifications().availableNotifications(
      [weak, completion = std::move(completion)](std::vector<KLOperatorNotificationPtr> notifications) {
        auto self = weak.lock();
        if (!self) return;
        // Nothing to show counts as permission to go on. If the screen is gone by now, completion
        // isn't called at all.
        if (notifications.empty()) return completion(true);
        self->presentOperatorNotifications(std::move(notifications), completion);
      });
}

void KLSplashScreenViewController::presentOperatorNotifications(std::vector<KLOperatorNotificationPtr> notifications,
                                                                std::function<void(bool)> completion) {
  // Shows the front notification and calls itself with the rest after each OK, so one alert is up
  // at a time. With a non-blocking A followed by a blocking B, A is shown, then B, and completion
  // gets false. With B first, completion gets false straight after B, and A is neither shown nor
  // marked as seen.
  if (notifications.empty()) return completion(true);
  auto notification = notifications.front();
  const std::string title =
      notification->alertTitleForLanguageLabel(KLLocalizationManager::sharedInstance().currentLanguageIsoLabel())
          .value_or("");
  std::weak_ptr<KLSplashScreenViewController> weak = p_self();
  Util::sharedUtil().showAlertViewInController(
      p_self(), title, "", Util::AlertButtonOK,
      [weak, notifications = std::move(notifications), completion]() mutable {
        auto self = weak.lock();
        if (!self) return;
        // Kept in a local of its own because the erase below removes the list's entry, while
        // blocking() is still asked afterwards. The list can't be empty here: the method returned
        // early for that case.
        auto shown = notifications.front();
        KLOperatorNotifications().markNotificationAsSeen(*shown);
        notifications.erase(notifications.begin());
        if (!notifications.empty() && !shown->blocking()) {
          self->presentOperatorNotifications(std::move(notifications), completion);
        } else {
          completion(!shown->blocking());
        }
      },
      nullptr, nullptr);
}

void KLSplashScreenViewController::updateTheme() {
  // Asked again because the user may have left a notification open for a long time since the run
  // began. Returning to waiting before the alert lets the network's return start a new run.
  if (!KLRestAPIManager::sharedInstance().internetActive()) {
    Util::hideLoader();
    state_ = State::waiting;
    Util::sharedUtil().showAlertViewInController(p_self(), "Notice", "Server not reachable.\n Please try again later.",
                                                 Util::AlertButtonOK, nullptr, nullptr, nullptr);
    return;
  }
  // The theme comes from the middleware: off the main thread, then the
  // destination is chosen on a later turn of the main run loop.
  std::weak_ptr<KLSplashScreenViewController> weak = p_self();
  dispatch::global()->async([weak] {
    // Runs to its end before the hop to the main queue, so the sign-in step comes after the theme
    // update. No result is checked: the start-up goes on whatever the update did.
    KLThemeManager::sharedInstance().updateThemeFromRemote();
    dispatch::main()->async([weak] {
      if (auto self = weak.lock()) self->doLoginProcedure();
    });
  });
}

void KLSplashScreenViewController::doLoginProcedure() {
  auto& configuration = KLConfigurationManager::sharedInstance();
  auto& users = KLUserManager::sharedInstance();
  // Comes before any sign-in, because signing in needs a middleware address. A configuration that
  // allows changing the server leads to the settings even when an address is already stored.
  if (configuration.SERVER_CHANGE_ENABLED() || configuration.MIDDLEWARE_ADDRESS().empty()) {
    p_performSegue(kShowLoginSettingsSegue);
    Util::hideLoader();
    return;
  }
  if (users.shouldActiveUserAutoLogin()) {
    p_autoLogin();
    return;
  }
  // With no stored profiles there is nothing to choose from, so the user goes to authorisation
  // instead of the profile list.
  p_performSegue(users.availableUsers().empty() ? kShowAuthorizeSegue : kShowLoginSegue);
  Util::hideLoader();
}

void KLSplashScreenViewController::p_autoLogin() {
  // The id is read before the work leaves this thread. Without a current user it is an empty
  // value, and the sign-in is still attempted with it.
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  const platform::base::Any userId = user ? user->id() : platform::base::Any();
  std::weak_ptr<KLSplashScreenViewController> weak = p_self();
  dispatch::global()->async([weak, userId] {
    ErrorPtr error;
    const bool signedIn = KLUserManager::sharedInstance().loginUserById(userId, &error);
    // Done on the background queue before the result is posted, so the SDK's user data and the
    // after-sign-in work have been handled by the time the container screen opens. This part
    // doesn't depend on the splash still being there.
    if (signedIn) {
      KolvaneSdk::sharedInstance().setUserDataWithUserManager(KLUserManager::sharedInstance(),
                                                              KLDeviceManager::sharedInstance());
      KLAfterSignIn::run();
    }
    dispatch::main()->async([weak, userId, signedIn, error] {
      auto self = weak.lock();
      if (!self) return;
      if (signedIn) {
        KLDeviceManager::sharedInstance().updateCurrentDeviceNameRemotely();
        self->p_performSegue(kShowContainerViewSegue);
      } else {
        std::optional<std::string> description;
        if (error) description = error->localizedDescription();
        KLLog(3, "Could not login user with id %@! Error: %@", userId, description ? *description : "(null)");
        // This one code leads straight to authorisation, where a retry with the same profile is
        // not offered. Other failures, including one that left no error object, get the popup;
        // without an error the message is empty and the popup uses its general text.
        if (error && error->code() == kNoUserAuthorisedCode) {
          self->p_performSegue(kShowAuthorizeSegue);
        } else {
          self->showRetryPopup(description);
        }
      }
      Util::hideLoader();
    });
  });
}

void KLSplashScreenViewController::showRetryPopup(const std::optional<std::string>& message) {
  Util::hideLoader();
  std::weak_ptr<KLSplashScreenViewController> weak = p_self();
  // OK gives up on the automatic sign-in and goes to authorisation. Retry repeats only
  // doLoginProcedure, not the notifications or the theme. state_ remains running while the popup
  // is open, so a network change can't start another run behind it.
  Util::sharedUtil().showAlertViewInController(
      p_self(), localized("RAZIV_GENERAL_ERROR_DIALOG_TITLE"), message ? *message : localized("RAZIV_LOGIN_ERROR"),
      Util::AlertButtonOK | Util::AlertButtonRetry,
      [weak] {
        if (auto self = weak.lock()) self->p_performSegue(kShowAuthorizeSegue);
      },
      nullptr,
      [weak] {
        if (auto self = weak.lock()) self->doLoginProcedure();
      });
}

void KLSplashScreenViewController::p_performSegue(const char* identifier) {
  // Set before the segue starts, so a network change during the transition is ignored. The next
  // viewDidAppear puts the state back to waiting.
  state_ = State::ledOn;
  performSegueWithIdentifier(identifier, p_self());
}

}  // namespace lumidor
