/*
 * Drives KLAppDelegate through the shared Application: launch, background, foreground, termination
 * and a change of the user defaults. The tests read the results from the services the delegate
 * touches, such as the analytics, audio session, crash reporter, cache and record context, and
 * from the events it posts on the bus. The fixture gives each test a new delegate, but the
 * Application and the services are shared instances. Tests that count events start listening after
 * the launch, so that their lists hold just the transitions they provoke.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "root/KLAppDelegate.h"
#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "core/KLPersistentStorage.h"
#include "core/KOLCoreDataStack.h"
#include "middleware/rest/KolURLProtocol.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/net/URLProtocol.h"
#include "platform/records/ManagedObjectContext.h"
#include "platform/services/AnalyticsTracker.h"
#include "platform/services/CrashReporter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "shell/KLMainStoryboard.h"
#include "shell/KLSplashScreenViewController.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
namespace fn = platform::foundation;

// Holds a new delegate, a log capture and the list of events heard. A test that calls listen must
// remove &heard_ before it ends, because the callbacks capture the fixture and TearDown does not
// remove them.
class AppDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KLConfigurationManager::sharedInstance();  // made first, so its own creation lines are not captured
    log_.emplace();
    delegate_ = std::make_shared<KLAppDelegate>();
    ui::Application::sharedApplication().setDelegate(delegate_);
  }
  // Storage writes may still be running when a test body ends, so they are waited for before the
  // next test starts.
  void TearDown() override { KLPersistentStorage::waitForPendingWrites(); }
  // The numbered events heard, in order, as the bus delivers them.
  void listen(std::initializer_list<long> events) {
    // The address of heard_ is the observer identity for each event in the list, so one
    // removeListener(&heard_) drops them all.
    for (long e : events)
      KLEventManager::listenForEvent(e, &heard_, [this](const Notification& n) {
        heard_.push_back(KLEventManager::getTypeForEvent(n));
        // A platform notification carries no event number and reads as 0. Storing -42 keeps it
        // apart from a 42 posted through the bus, which arrives under the same notification name.
        if (heard_.back() == 0) heard_.back() = -42;  // the platform's own did-become-active
      });
  }

  std::optional<platform::testing::LogCapture> log_;
  std::vector<long> heard_;
  std::shared_ptr<KLAppDelegate> delegate_;
};

TEST_F(AppDelegateTest, LaunchRunsEveryStep) {
  ASSERT_TRUE(ui::Application::sharedApplication().launch());

  EXPECT_TRUE(ui::Application::sharedApplication().isStatusBarHidden());
  auto registered = platform::net::URLProtocol::registeredClasses();
  // Looks for the class among those registered rather than expecting it to be alone or in a
  // certain place.
  EXPECT_NE(std::find(registered.begin(), registered.end(), KolURLProtocol::protocolClass()), registered.end());
  EXPECT_TRUE(log_->contains("Loaded InitializationManager."));
  EXPECT_EQ(KLPersistentStorage::sharedInstance().diskCacheAgeLimit(), 172800);

  auto& analytics = platform::services::Analytics::sharedInstance();
  EXPECT_TRUE(analytics.trackUncaughtExceptions());
  EXPECT_EQ(analytics.dispatchInterval(), 120);
  EXPECT_EQ(analytics.logLevel(), platform::services::Analytics::none);
  ASSERT_NE(analytics.defaultTracker(), nullptr);
  EXPECT_EQ(analytics.defaultTracker()->trackingId(), KLConfigurationManager::sharedInstance().ANALYTICS_TRACKING_ID());

  EXPECT_EQ(platform::media::AudioSession::sharedInstance().category(), platform::media::AVAudioSessionCategoryPlayback);
  EXPECT_TRUE(platform::services::CrashReporter::isStarted());
  // The spelling must match the logged text exactly, or this negative check would pass whatever
  // was logged.
  EXPECT_FALSE(log_->contains("Faild to set audio session category for playback."));
}

TEST_F(AppDelegateTest, AudioSessionFailureIsLoggedAndLaunchGoesOn) {
  // Has to be set before launch, because launch is what sets the category.
  platform::media::AudioSession::sharedInstance().setRefusesChangesForTesting(true);
  EXPECT_TRUE(ui::Application::sharedApplication().launch());
  EXPECT_TRUE(log_->contains("Message: Faild to set audio session category for playback."));
  // The crash reporter still starts, so the refusal does not cut the launch short.
  EXPECT_TRUE(platform::services::CrashReporter::isStarted());
}

TEST_F(AppDelegateTest, BackgroundStopsThePushClientAndSavesEachTime) {
  auto& app = ui::Application::sharedApplication();
  app.launch();
  listen({26, 27, 42});
  auto context = delegate_->coreDataStack()->context();

  // Two rounds show that saving happens at each move to the background, not just at the first.
  for (int round = 0; round < 2; ++round) {
    auto meta = context->insertNewObject("ResourceMeta");
    ASSERT_NE(meta, nullptr);
    meta->setValue(platform::base::Any("channels"), "resource");
    // Without a pending change, the check after enterBackground would pass even if nothing had
    // been saved.
    ASSERT_TRUE(context->hasChanges());
    app.enterBackground();
    EXPECT_FALSE(context->hasChanges()) << "round " << round;
  }
  // One 27 per round. Since 26 and 42 are listened for as well, either of them turning up would
  // break the match.
  EXPECT_EQ(heard_, (std::vector<long>{27, 27}));
  KLEventManager::removeListener(&heard_);
}

TEST_F(AppDelegateTest, ForegroundAnnouncesBecomingActiveThenStartsThePushClient) {
  auto& app = ui::Application::sharedApplication();
  app.launch();
  app.enterBackground();
  // Listening starts after enterBackground, so the 27 from that step is not in the list.
  listen({26, 27, 42});
  app.enterForeground();
  // The bus's 42 comes before the platform's own did-become-active.
  EXPECT_EQ(heard_, (std::vector<long>{42, 26, -42}));
  KLEventManager::removeListener(&heard_);
}

TEST_F(AppDelegateTest, TerminationStopsThePushClientAndSaves) {
  auto& app = ui::Application::sharedApplication();
  app.launch();
  listen({27});
  auto context = delegate_->coreDataStack()->context();
  // Leaves an unsaved record, so that the context is clean at the end only if terminate saved it.
  context->insertNewObject("ResourceMeta");
  app.terminate();
  EXPECT_EQ(heard_, (std::vector<long>{27}));
  EXPECT_FALSE(context->hasChanges());
  KLEventManager::removeListener(&heard_);
}

TEST_F(AppDelegateTest, EveryWindowIsLandscapeOnly) {
  // The null window shows that the answer does not depend on a particular window.
  EXPECT_EQ(ui::Application::sharedApplication().supportedInterfaceOrientationsForWindow(nullptr),
            ui::InterfaceOrientationMaskLandscapeLeft | ui::InterfaceOrientationMaskLandscapeRight);
}

TEST_F(AppDelegateTest, FreshStartSwitchEmptiesTheCachesAtTheNextDefaultsChange) {
  auto& defaults = fn::UserDefaults::standard();
  // The switch is on before launch, yet the cache survives launch. It is the next change of the
  // defaults that empties it.
  defaults.setObject(true, "cache_fresh_start_preference");
  auto& cache = KLCacheManager::sharedInstance();
  cache.setObject(platform::base::Any("kept until the switch"), "probe");

  ui::Application::sharedApplication().launch();
  EXPECT_FALSE(cache.objectForKey("probe").isNull()) << "launch itself does not consume the switch";

  // The key has nothing to do with the switch: a change to another setting is enough to have the
  // switch looked at.
  defaults.setObject(7, "some_other_setting");
  EXPECT_TRUE(cache.objectForKey("probe").isNull());
  // The switch is turned off once used, so later changes of the defaults do not empty the cache
  // again.
  EXPECT_FALSE(defaults.boolForKey("cache_fresh_start_preference"));
  EXPECT_TRUE(log_->contains("Message: Will remove all cached data."));
}

TEST_F(AppDelegateTest, WithTheMainStoryboardTheSplashIsTheKeyWindowsRootAfterLaunchAndWithoutItNoWindowIsMade) {
  EXPECT_TRUE(ui::Application::sharedApplication().launch());
  // The delegate from SetUp was made without a storyboard name, so its launch succeeds but leaves
  // window empty.
  EXPECT_FALSE(delegate_->window) << "a delegate made without a storyboard makes no window";

  // Registered before the launch that has to find the storyboard by its name.
  KLMainStoryboard::registerStoryboard();
  auto launched = std::make_shared<KLAppDelegate>(KLMainStoryboard::kName);
  ui::Application::sharedApplication().setDelegate(launched);
  ASSERT_TRUE(ui::Application::sharedApplication().launch());
  ASSERT_TRUE(launched->window);
  EXPECT_EQ(ui::Application::sharedApplication().keyWindow(), launched->window);
  // The cast gives null if the root is another kind of controller, which the next assertion
  // catches.
  auto splash = std::dynamic_pointer_cast<KLSplashScreenViewController>(launched->window->rootViewController());
  ASSERT_TRUE(splash);
  EXPECT_TRUE(splash->storyboard()) << "its segues find their storyboard";
  // The window is still the shared application's key window, so the splash is taken off it before
  // the test ends.
  launched->window->setRootViewController(nullptr);
}

}  // namespace
}  // namespace lumidor
