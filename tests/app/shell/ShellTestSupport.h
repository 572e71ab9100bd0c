#pragma once
// The shell's screens against the simulated middleware: a screen fixture
// with the app pointed at the simulator, the main storyboard held for the
// test, and doubles registered under the names of the screens other parts
// of the app build (sign-in screens, main menu, main screens).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Storyboard.h"
#include "shell/KLBaseViewController.h"
#include "shell/menu/KLMainMenuViewControllerDelegate.h"
#include "shell/KLMainStoryboard.h"
#include "sim/Middleware.h"
#include "support/ScreenTest.h"
#include "support/OffMain.h"

namespace lumidor::testing {

using platform::testing::offMain;

// Stand-ins named as the screens they stand for (the outline and
// className() show these names).
namespace doubles {
class KLLoginSettingsViewController : public platform::ui::ViewController {};
class KLLoginViewController : public platform::ui::ViewController {};
class KLAuthenticationViewController : public platform::ui::ViewController {};
// Main screens: each is a base screen, as the real ones are.
class KLDashboardViewController : public KLBaseViewController {};
class KLMyTVViewController : public KLBaseViewController {};
class KOLDebugViewController : public KLBaseViewController {};
// A screen a main screen opens over everything.
class KLPlayerDouble : public KLBaseViewController {};
class KLContentOptionsViewController : public KLBaseViewController {};

// The main menu: it keeps what its content controller gives it; a test
// "taps" an item through choose().
class KLMainMenuViewController : public platform::ui::ViewController, public KLMainMenuAttachable {
 public:
  void setMenuDelegate(std::weak_ptr<KLMainMenuViewControllerDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }
  void attachMenuItems(const std::vector<std::pair<std::string, long>>& items) override { items_ = items; }
  void choose(const std::string& targetClassName) {
    if (auto delegate = delegate_.lock()) delegate->showContentViewControllerForTarget(targetClassName, 0);
  }
  std::shared_ptr<KLMainMenuViewControllerDelegate> delegate() const { return delegate_.lock(); }
  const std::vector<std::pair<std::string, long>>& items() const { return items_; }

 private:
  std::weak_ptr<KLMainMenuViewControllerDelegate> delegate_;
  std::vector<std::pair<std::string, long>> items_;
};
}  // namespace doubles

class ShellScreenTest : public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    port_ = sim_.start();
    KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port_), "");
    // A whole region's day of guide can take longer than the app's ten
    // seconds under a sanitizer on a busy machine.
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
        platform::base::Dictionary{{"local.REQUEST_TIMEOUT", 120}}, true);
    namespace ui = platform::ui;
    ui::ClassRegistry::registerClass<doubles::KLLoginSettingsViewController>("KLLoginSettingsViewController");
    ui::ClassRegistry::registerClass<doubles::KLLoginViewController>("KLLoginViewController");
    ui::ClassRegistry::registerClass<doubles::KLAuthenticationViewController>("KLAuthenticationViewController");
    KLMainStoryboard::registerStoryboard();
    storyboard_ = ui::Storyboard::storyboardWithName(KLMainStoryboard::kName);
  }

  void TearDown() override {
    ScreenTest::TearDown();
    platform::ui::ClassRegistry::reset();
    platform::ui::Storyboard::reset();
  }


 public:
  static KLUserManager& users() { return KLUserManager::sharedInstance(); }

  bool signIn(const std::string& pin) {
    return offMain<bool>([pin] { return KLUserManager::sharedInstance().authorizeUserWithPin(pin, nullptr); });
  }

  // The title of the alert on top once it is shown (its buttons can be
  // pressed), or "" when none is.
  std::string alertTitle() const {
    auto alert = topScreen<platform::ui::AlertController>();
    if (!alert || alert->isBeingPresented() || alert->isBeingDismissed()) return "";
    return alert->title().value_or("");
  }
  // Waits in real time: the screens wait on the middleware here, and a
  // busy machine must not run the clock past the requests' time-outs.
  bool waitFor(const std::function<bool()>& condition, double seconds = 90) {
    return platform::dispatch::runMainUntil(condition, seconds);
  }
  // The class name of the screen on top ("" without one).
  std::string topName() const {
    auto top = topScreen();
    return top ? top->className() : "";
  }

  sim::Middleware sim_;
  int port_ = 0;
  std::shared_ptr<platform::ui::Storyboard> storyboard_;
};

}  // namespace lumidor::testing
