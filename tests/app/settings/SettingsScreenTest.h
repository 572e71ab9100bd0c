#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "settings/KLSettingsViewController.h"
#include "shell/KLBaseViewController.h"
#include "shell/controls/KLCancelButton.h"
#include "shell/controls/KLSaveButton.h"
#include "shell/controls/KLTextField.h"
#include "sim/Middleware.h"
#include "support/OffMain.h"
#include "support/ScreenTest.h"
#include "ScreenLayout.h"

namespace lumidor::testing {

using platform::testing::offMain;


// The shell's content screen as far as settings reach it: it holds the
// settings screen as its child and counts the sign-outs asked of it.
class SettingsHost : public KLBaseViewController {
 public:
  std::shared_ptr<KLSettingsViewController> settings = std::make_shared<KLSettingsViewController>();
  int logoutsAndRemovals = 0;

  void viewDidLoad() override {
    KLBaseViewController::viewDidLoad();
    addChildViewController(settings);
    settings->view()->setFrame(view()->bounds());
    settings->view()->setAutoresizingMask(platform::ui::AutoresizingFlexibleWidth | platform::ui::AutoresizingFlexibleHeight);
    view()->addSubview(settings->view());
    settings->didMoveToParentViewController(std::dynamic_pointer_cast<platform::ui::ViewController>(shared_from_this()));
  }
  std::function<void()> onLogoutAndRemoval;
  void logoutAndRemoveCurrentUser() override {
    ++logoutsAndRemovals;
    if (onLogoutAndRemoval) onLogoutAndRemoval();
  }
};

// The simulated middleware with a household signed in (Marko, the main
// profile, unless a test signs in another), the settings screen in a host
// standing for the shell, the events the screen posts, and the window and
// clock of the screen fixture.
class SettingsScreenTest : public platform::testing::ScreenTest {
 protected:
  static constexpr const char* kMarkoAuthPin = "482915";  // the main profile of household 501
  static constexpr const char* kLanaAuthPin = "735204";   // a child profile of the same household

  void SetUp() override {
    ScreenTest::SetUp();
    port_ = sim_.start();
    KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port_), "");
    for (long event : {1L, 4L, 5L, 20L, 21L, 30L}) {
      KLEventManager::listenForEvent(event, this, [this, event](const platform::foundation::Notification&) {
        std::lock_guard lock(eventsMutex_);
        events_.push_back(event);
      });
    }
  }

  void TearDown() override {
    KLEventManager::removeListener(this);
    ScreenTest::TearDown();
  }

  static void setLayout(Layout layout, Direction direction) { setScreenLayout(layout, direction); }

  void signIn(const std::string& pin = kMarkoAuthPin) {
    ASSERT_TRUE(offMain<bool>([pin] { return KLUserManager::sharedInstance().authorizeUserWithPin(pin, nullptr); }));
  }

  bool waitFor(const std::function<bool()>& condition, double seconds = 600) {
    return driver().runUntil(condition, seconds);
  }

  // The settings screen in its host, opened on About me with its rows shown.
  std::shared_ptr<KLSettingsViewController> showSettings() {
    host_ = show(std::make_shared<SettingsHost>());
    auto settings = host_->settings;
    EXPECT_TRUE(waitFor([&] { return rowCount() > 0 && !platform::components::ProgressOverlay::isVisible(); }))
        << explain("About me never showed");
    return settings;
  }

  std::shared_ptr<KLSettingsViewController> settings() const { return host_ ? host_->settings : nullptr; }
  std::shared_ptr<KLSettingsDetailTableViewController> detail() const {
    return settings() ? settings()->detailTableViewController() : nullptr;
  }
  std::shared_ptr<KLSettingsMenuTableViewController> menu() const {
    return settings() ? settings()->menuTableViewController() : nullptr;
  }
  // The rows of the page shown, once the table shows them (0 while the
  // page is built, or while the table still shows the page before).
  long rowCount() const {
    auto table = detail() ? detail()->tableView() : nullptr;
    if (!table) return 0;
    const long stored = detail()->numberOfRowsInSection(*table, 0);
    return table->numberOfRowsInSection(0) == stored ? stored : 0;
  }
  // The current page's shown sub-item type, 0 for none.
  std::uint64_t currentType() const {
    return detail() && detail()->currentMenuSubItem() ? detail()->currentMenuSubItem()->type() : 0;
  }

  // Taps the menu row with this title.
  void tapMenuRow(const std::string& title) {
    // Brought into view first, as a finger would scroll to it.
    const auto& sections = menu()->menuItems();
    for (std::size_t s = 0; s < sections.size(); ++s) {
      for (std::size_t r = 0; r < sections[s]->items().size(); ++r) {
        if (sections[s]->items()[r]->title() != title) continue;
        menu()->tableView()->scrollToRowAtIndexPath(
            platform::ui::IndexPath::indexPathForRow(static_cast<long>(r), static_cast<long>(s)),
            platform::ui::TableViewScrollPosition::middle, false);
        driver().settle();
      }
    }
    auto row = driver().findByLabel(title);
    ASSERT_TRUE(row) << explain("no menu row " + title);
    ASSERT_TRUE(driver().tap(row)) << explain("menu row " + title + " cannot be tapped");
  }

  // A ResourceChanged push message, posted as the push connection posts it:
  // on its own thread, every listener run there before this returns.
  static void pushResourceChanged(const std::string& resource) {
    auto message = KLBSMessage::initWithDictionary(
        *platform::foundation::JSONSerialization::parse(R"({"id":"m1","type":"ResourceChanged","body":{"resource":")" +
                                                         resource + R"("}})"),
        nullptr);
    ASSERT_TRUE(message);
    ASSERT_TRUE(offMain<bool>([message] {
      KLEventManager::postEvent(KLEventMessagingClientMessageReceived,
                                platform::base::Dictionary{{"eventData", platform::base::Any::object(message)}});
      return true;
    }));
  }

  std::shared_ptr<platform::ui::AlertController> alert() const { return topScreen<platform::ui::AlertController>(); }

  // Types into the alert's text field and presses OK.
  void answerAlert(const std::string& text) {
    auto shown = alert();
    ASSERT_TRUE(shown) << explain("no alert");
    if (!shown->textFields().empty()) shown->textFields().front()->setText(text);
    ASSERT_TRUE(driver().pressAlertButton("OK")) << explain("no OK");
  }

  std::vector<long> events() {
    std::lock_guard lock(eventsMutex_);
    return events_;
  }
  long countOf(long event) {
    auto all = events();
    return std::count(all.begin(), all.end(), event);
  }
  void clearEvents() {
    std::lock_guard lock(eventsMutex_);
    events_.clear();
  }

  std::string overlayStatus() const { return platform::components::ProgressOverlay::sharedView()->status().value_or(""); }

  sim::Middleware sim_;
  int port_ = 0;
  std::shared_ptr<SettingsHost> host_;
  std::mutex eventsMutex_;
  std::vector<long> events_;
};

}  // namespace lumidor::testing
