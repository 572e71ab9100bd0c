#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KLThemeManager.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TextField.h"
#include "settings/KLAuthenticationViewController.h"
#include "settings/KLLoginSettingsViewController.h"
#include "settings/KLLoginViewController.h"
#include "platform/ui/Label.h"
#include "shell/controls/KLCancelButton.h"
#include "shell/controls/KLSaveButton.h"
#include "shell/controls/KLTextField.h"
#include "sim/Middleware.h"
#include "support/ScreenTest.h"
#include "ScreenLayout.h"
#include "support/OffMain.h"

namespace lumidor::testing {

using platform::testing::offMain;

// A segue that only records that it ran: the screens after the sign-in
// screens (the container) stand in as plain controllers.
struct PerformedSegue {
  std::string identifier;
  std::shared_ptr<platform::ui::ViewController> destination;
};

class RecordingSegue : public platform::ui::StoryboardSegue {
 public:
  RecordingSegue(const std::string& identifier, std::shared_ptr<platform::ui::ViewController> source,
                 std::shared_ptr<platform::ui::ViewController> destination, std::vector<PerformedSegue>* performed)
      : StoryboardSegue(identifier, std::move(source), std::move(destination)), performed_(performed) {}
  void perform() override { performed_->push_back({identifier(), destinationViewController()}); }

 private:
  std::vector<PerformedSegue>* performed_;
};


// The simulated middleware with the app pointed at it, the sign-in screens
// in a storyboard whose segues record what they would open (the PIN
// authorisation screen is made for real, so what a screen hands it shows),
// and the screen fixture's window and clock.
class SignInScreenTest : public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    port_ = sim_.start();
    KLConfigurationManager::sharedInstance().updateServerConfig(baseUrl(), "");
    namespace ui = platform::ui;
    ui::StoryboardDefinition definition;
    definition.scenes["KLLoginSettingsViewController"] = [] { return std::make_shared<KLLoginSettingsViewController>(); };
    definition.scenes["KLAuthenticationViewController"] = [] { return std::make_shared<KLAuthenticationViewController>(); };
    definition.scenes["KLLoginViewController"] = [] { return std::make_shared<KLLoginViewController>(); };
    auto record = [this](const std::string& identifier, std::shared_ptr<ui::ViewController> source,
                         std::shared_ptr<ui::ViewController> destination) -> std::shared_ptr<ui::StoryboardSegue> {
      return std::make_shared<RecordingSegue>(identifier, std::move(source), std::move(destination), &performed_);
    };
    auto plain = [] { return std::make_shared<ui::ViewController>(); };
    for (const char* identifier : {"showLogin", "showContainerView", "showLoginSettings"}) {
      definition.segues[identifier] = ui::StoryboardDefinition::Segue{plain, {}, ui::SegueKind::custom, record};
    }
    definition.segues["showAuthorize"] = ui::StoryboardDefinition::Segue{
        [] { return std::make_shared<KLAuthenticationViewController>(); }, {}, ui::SegueKind::custom, record};
    ui::Storyboard::registerStoryboard("SignIn", std::move(definition));
  }

  void TearDown() override {
    ScreenTest::TearDown();
    platform::ui::Storyboard::unregisterStoryboard("SignIn");
  }

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  static void setLayout(Layout layout, Direction direction) { setScreenLayout(layout, direction); }

  // The screen as the storyboard makes it, shown in the window.
  template <class T>
  std::shared_ptr<T> showScene(const std::string& identifier, const std::function<void(T&)>& prepare = nullptr) {
    if (!storyboard_) storyboard_ = platform::ui::Storyboard::storyboardWithName("SignIn");
    auto screen = std::dynamic_pointer_cast<T>(storyboard_->instantiateViewControllerWithIdentifier(identifier));
    if (prepare) prepare(*screen);
    return show(screen);
  }

  // Waits (the clock moving on, the workers talking to the simulator) until
  // the condition holds.
  bool waitFor(const std::function<bool()>& condition) { return driver().runUntil(condition, 600); }


  // Signs `pin` in as the PIN screen would, so a profile is stored.
  void signInWithPin(const std::string& pin) {
    ASSERT_TRUE(offMain<bool>([pin] { return KLUserManager::sharedInstance().authorizeUserWithPin(pin, nullptr); }));
  }

  std::vector<std::string> performedSegues() const {
    std::vector<std::string> identifiers;
    for (const auto& segue : performed_) identifiers.push_back(segue.identifier);
    return identifiers;
  }

  // The alert on top, when one shows.
  std::shared_ptr<platform::ui::AlertController> alert() const { return topScreen<platform::ui::AlertController>(); }

  std::shared_ptr<platform::ui::TextField> fieldLabelled(const std::string& label, bool includeHidden = false) {
    return std::dynamic_pointer_cast<platform::ui::TextField>(driver().findByLabel(label, includeHidden));
  }


  sim::Middleware sim_;
  int port_ = 0;
  // Held here: the screens it makes know it only weakly.
  std::shared_ptr<platform::ui::Storyboard> storyboard_;
  std::vector<PerformedSegue> performed_;
};

}  // namespace lumidor::testing
