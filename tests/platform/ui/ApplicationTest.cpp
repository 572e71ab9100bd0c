/*
 * Drives the process-wide application object through its life cycle and checks that a delegate
 * call comes before the matching notification. One journal serves as the delegate and is also
 * written to by the notification observers, so a single list shows how the two kinds of entry
 * interleave. The application and the notification center are shared, so what one test sets can
 * reach the next: observers are removed at the end, and the orientation test clears the delegate
 * itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

namespace {

namespace ui = platform::ui;
namespace fn = platform::foundation;

// Writes down every delegate call and every notification, in one list.
struct Journal : ui::ApplicationDelegate {
  std::vector<std::string> entries;
  bool didFinishLaunchingWithOptions(ui::Application&) override {
    entries.push_back("didFinishLaunching");
    return true;
  }
  void applicationDidBecomeActive(ui::Application&) override { entries.push_back("didBecomeActive"); }
  void applicationWillResignActive(ui::Application&) override { entries.push_back("willResignActive"); }
  void applicationDidEnterBackground(ui::Application&) override { entries.push_back("didEnterBackground"); }
  void applicationWillEnterForeground(ui::Application&) override { entries.push_back("willEnterForeground"); }
  void applicationWillTerminate(ui::Application&) override { entries.push_back("willTerminate"); }
};

TEST(ApplicationTest, TransitionsCallTheDelegateThenPostTheNotification) {
  auto journal = std::make_shared<Journal>();
  auto& center = fn::NotificationCenter::defaultCenter();
  // Only the address of this variable matters: it is the key under which the five observers are
  // added and later removed. Its value is not read.
  int observer = 0;
  for (const char* name : {fn::UIApplicationDidBecomeActiveNotification, fn::UIApplicationWillResignActiveNotification,
                           fn::UIApplicationDidEnterBackgroundNotification,
                           fn::UIApplicationWillEnterForegroundNotification,
                           fn::UIApplicationWillTerminateNotification})
    center.addObserver(&observer, name, nullptr,
                       [journal](const fn::Notification& n) { journal->entries.push_back(n.name); });

  auto& app = ui::Application::sharedApplication();
  app.setDelegate(journal);
  // The observers and the delegate must be in place before this call, because launching already
  // makes the application active and produces the first three entries.
  app.launch();
  EXPECT_EQ(app.applicationState(), ui::ApplicationState::active);
  app.enterBackground();
  EXPECT_EQ(app.applicationState(), ui::ApplicationState::background);
  app.enterForeground();
  app.terminate();
  // Must run before the local variable goes out of scope, or the center would keep observers keyed
  // by a dead stack address.
  center.removeObserver(&observer);

  // Four calls give thirteen entries: launch 3, enterBackground 4, enterForeground 4, terminate 2.
  // Launching adds an odd number because no observer is registered for the end of launching.
  EXPECT_EQ(journal->entries, (std::vector<std::string>{
                                  "didFinishLaunching", "didBecomeActive", fn::UIApplicationDidBecomeActiveNotification,
                                  "willResignActive", fn::UIApplicationWillResignActiveNotification,
                                  "didEnterBackground", fn::UIApplicationDidEnterBackgroundNotification,
                                  "willEnterForeground", fn::UIApplicationWillEnterForegroundNotification,
                                  "didBecomeActive", fn::UIApplicationDidBecomeActiveNotification, "willTerminate",
                                  fn::UIApplicationWillTerminateNotification}));
}

TEST(ApplicationTest, WithoutADelegateEveryOrientationIsAllowed) {
  auto& app = ui::Application::sharedApplication();
  app.setDelegate(nullptr);
  EXPECT_EQ(app.supportedInterfaceOrientationsForWindow(nullptr), ui::InterfaceOrientationMaskAll);
}

}  // namespace
