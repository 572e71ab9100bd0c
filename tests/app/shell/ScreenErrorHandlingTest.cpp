// What every screen does with a lost token (codes 62 and 401): the profile
// is signed out and removed, and the app goes on with the other stored
// profile (back to the profile list) or with the PIN authorisation screen;
// and the content-option actions every screen answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "../../support/ScreenTest.h"
#include "BaseScreenDoubles.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Error.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/ClassRegistry.h"
#include "shell/KLBaseViewController.h"
#include "sim/Middleware.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::ErrorPtr;
using shelltest::ContainerDouble;
using shelltest::ContentControllerDouble;
using shelltest::RoutedScreenDouble;
using Action = KLContentOptionsViewControllerDelegate::Action;

// A screen that may refuse the segues of the sign-out.
class GuardedScreen : public KLBaseViewController {
 public:
  // Set to false to have the screen refuse each segue it is asked about.
  bool allow = true;
  std::vector<std::string> asked;
  // The identifier is recorded before the answer is given, so a refused segue shows up in the list
  // too.
  bool shouldPerformSegueWithIdentifier(const std::string& identifier, const platform::ui::Sender&) override {
    asked.push_back(identifier);
    return allow;
  }
};

// The fixture signs profiles in against a simulated middleware and wires the screen to doubles.
// The screen's delegate is the content double, whose delegate is the container double, so a
// request from the screen ends up as a counter or a presented screen in the container.
class ScreenErrorHandling : public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    port_ = sim_.start();
    // The port is known only once the simulated server has started, so the configuration has to
    // follow it and come before any sign-in.
    KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port_), "");
    // The listener is registered under this fixture's address and captures it, so TearDown must
    // remove it before the fixture is destroyed. The counter is atomic, which lets the event be
    // counted from whichever thread posts it.
    KLEventManager::listenForEvent(KLEventUserLoggedOut, this, [this](const platform::foundation::Notification&) {
      signOuts_.fetch_add(1);
    });
    shelltest::registerRoutedScreenDoubles();
    container = std::make_shared<ContainerDouble>();
    content = std::make_shared<ContentControllerDouble>();
    content->setDelegate(container);
    screen = std::make_shared<GuardedScreen>();
    screen->setDelegate(content);
  }
  void TearDown() override {
    KLEventManager::removeListener(this);
    platform::ui::ClassRegistry::reset();
    ScreenTest::TearDown();
  }

  static KLUserManager& users() { return KLUserManager::sharedInstance(); }

  // Signs a profile in by its PIN on a worker, as the PIN screen does.
  bool signIn(const std::string& pin) {
    // 0 means still running, 1 signed in and 2 refused. The counter is shared with the worker, so
    // it stays valid even if the wait below gives up before the worker is done.
    auto done = std::make_shared<std::atomic<int>>(0);
    platform::dispatch::global()->async(
        [pin, done] { done->store(KLUserManager::sharedInstance().authorizeUserWithPin(pin, nullptr) ? 1 : 2); });
    // The main queue keeps running during the wait, so work that the sign-in sends there can
    // finish. Blocking the main thread instead could leave both sides waiting for each other.
    EXPECT_TRUE(platform::runMainUntil([done] { return done->load() != 0; }, 60.0));
    return done->load() == 1;
  }
  // Returns 0 when nobody is signed in; the profiles used here have the ids 1001 and 1002.
  std::int64_t currentUserId() {
    auto user = users().getCurrentUser();
    return user ? user->id().intValue() : 0;
  }
  // Runs the main queue until the container was asked something.
  bool containerAsked() {
    // Either outcome ends the wait, so a test that gets the wrong one fails at once on its
    // counters instead of running into the time limit.
    return platform::runMainUntil([this] { return container->logouts + container->authorizeScreens > 0; }, 60.0);
  }

  sim::Middleware sim_;
  int port_ = 0;
  std::atomic<int> signOuts_{0};
  std::shared_ptr<ContainerDouble> container;
  std::shared_ptr<ContentControllerDouble> content;
  std::shared_ptr<GuardedScreen> screen;
};

TEST_F(ScreenErrorHandling, WithTwoProfilesALostTokenActivatesTheOtherAndGoesBackToTheProfileList) {
  ASSERT_TRUE(signIn("482915"));
  ASSERT_TRUE(signIn("735204"));
  // The profile signed in last is the current one. The lost token must therefore remove 1002 and
  // bring back 1001.
  ASSERT_EQ(currentUserId(), 1002);

  screen->handleError(platform::base::Error::make("KLErrorDomain", 401, "Unauthorized"));
  ASSERT_TRUE(containerAsked());
  EXPECT_EQ(container->logouts, 1);
  EXPECT_EQ(container->authorizeScreens, 0);
  EXPECT_EQ(currentUserId(), 1001);
  EXPECT_EQ(users().availableUsers().size(), 1u);
  EXPECT_EQ(signOuts_.load(), 1);
  // The screen is asked about exactly one segue. "showLogin" leads to the profile list and counts
  // as a logout in the container, whereas "showAuthorize" leads to the PIN screen.
  EXPECT_EQ(screen->asked, std::vector<std::string>{"showLogin"});
}

// With no other profile left to activate, the same sign-out ends with no current user and an empty
// list of profiles.
TEST_F(ScreenErrorHandling, WithOneProfileALostTokenOpensThePinScreen) {
  ASSERT_TRUE(signIn("482915"));
  screen->handleError(platform::base::Error::make("KLErrorDomain", 62, "Token not found"));
  ASSERT_TRUE(containerAsked());
  EXPECT_EQ(container->authorizeScreens, 1);
  EXPECT_EQ(container->logouts, 0);
  EXPECT_FALSE(users().getCurrentUser());
  EXPECT_TRUE(users().availableUsers().empty());
  EXPECT_EQ(signOuts_.load(), 1);
  EXPECT_EQ(screen->asked, std::vector<std::string>{"showAuthorize"});
}

TEST_F(ScreenErrorHandling, OnlyALostTokenSignsOut) {
  ASSERT_TRUE(signIn("482915"));
  for (long code : {403L, 400L, 500L, 20011L, 0L}) {
    SCOPED_TRACE(code);
    screen->handleError(platform::base::Error::make("NSURLErrorDomain", code, "failure"));
  }
  // A null error is accepted and starts nothing.
  screen->handleError(nullptr);
  EXPECT_EQ(currentUserId(), 1001);
  // Then a lost token: had any of the above begun a sign-out, this one would
  // find nobody to remove, or there would be two.
  screen->handleError(platform::base::Error::make("KLErrorDomain", 62, "Token not found"));
  ASSERT_TRUE(containerAsked());
  // The single event belongs to the last error: the five other codes and the null error before it
  // added none.
  EXPECT_EQ(signOuts_.load(), 1);
  EXPECT_EQ(container->authorizeScreens, 1);
}

// The error reaches a screen lying over the first one, and its sign-out has to arrive at the same
// container. With two profiles the result is the same as from the screen below: one logout, and
// 1001 becomes current.
TEST_F(ScreenErrorHandling, ALostTokenOverAnOptionsScreenSignsOutThroughTheContainer) {
  ASSERT_TRUE(signIn("482915"));
  ASSERT_TRUE(signIn("735204"));
  // The options screen is opened by the container, which becomes its delegate.
  screen->showOptionsViewForProgram(Any(7), screen, {});
  auto options = container->lastPresented();
  ASSERT_TRUE(options);
  options->setDelegate(container);

  options->handleError(platform::base::Error::make("KLErrorDomain", 401, "Unauthorized"));
  ASSERT_TRUE(containerAsked());
  EXPECT_EQ(container->logouts, 1);
  EXPECT_EQ(currentUserId(), 1001);
}

TEST_F(ScreenErrorHandling, AScreenThatRefusesTheSegueStaysButTheProfileIsGone) {
  ASSERT_TRUE(signIn("482915"));
  ASSERT_TRUE(signIn("735204"));
  screen->allow = false;
  screen->handleError(platform::base::Error::make("KLErrorDomain", 401, "Unauthorized"));
  // The wait is for the question, not for the container, because a refused segue never gets there.
  ASSERT_TRUE(platform::runMainUntil([this] { return !screen->asked.empty(); }, 60.0));
  EXPECT_EQ(screen->asked, std::vector<std::string>{"showLogin"});
  EXPECT_EQ(container->logouts, 0);
  // The other profile is already active when the screen is asked, so refusing the segue does not
  // undo the removal.
  EXPECT_EQ(currentUserId(), 1001);
}

TEST_F(ScreenErrorHandling, WithNobodySignedInThereIsNothingToRemove) {
  platform::testing::LogCapture log;
  screen->logoutAndRemoveCurrentUser();
  // The removal of no profile fails, and says so as an error.
  ASSERT_TRUE(platform::runMainUntil([&] { return log.contains("Failed to remove User with id: (null)."); }, 60.0));
  // A sign-out event or a segue could still come after the logged failure. Time is moved on and
  // the queue drained so that it would be counted before the zeros below are checked.
  advance(1);
  platform::dispatch::drainMain();
  EXPECT_EQ(signOuts_.load(), 0);
  EXPECT_EQ(container->logouts + container->authorizeScreens, 0);

  ErrorPtr error;
  // Called directly with no stored profile: it returns false and fills in the error through the
  // pointer.
  EXPECT_FALSE(screen->p_activateNewUserError(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);
  EXPECT_EQ(error->localizedDescription(), "No users availalbe to activate.");
}

// Which screen each action opens, and how.
struct ActionCase {
  // The act member runs one action on the screen, nib names the screen it must open, and calls
  // lists the set-up calls that screen must receive, in order and with none besides.
  const char* name;
  std::function<void(KLBaseViewController&)> act;
  std::string nib;
  std::vector<std::string> calls;
};

// The last number in the recorded calls tells the film from its trailer: 5 for the film and 6 for
// the trailer, whether the content is given by id or as an object.
TEST_F(ScreenErrorHandling, ContentOptionActionsOpenTheFilmPlayerVariantsAndPurchase) {
  // One of the lambdas below captures this by reference, so it has to live as long as the table.
  Dictionary userData{{"key", "castControlsShow"}};
  const std::vector<ActionCase> cases = {
      {"watch film", [](auto& s) { s.contentOptionActionWatchWithMovieId(Any(77)); }, "KLMoviePlayerViewController",
       {"setContentId 77 5"}},
      {"watch trailer", [](auto& s) { s.contentOptionActionWatchTrailerWithMovieId(Any(77)); },
       "KLMoviePlayerViewController", {"setContentId 77 6"}},
      {"watch content", [&](auto& s) { s.contentOptionActionWatchWithContent(Any("film"), userData); },
       "KLMoviePlayerViewController", {"setContent film 5", "setUserData castControlsShow"}},
      {"watch content's trailer", [](auto& s) { s.contentOptionActionWatchTrailerWithContent(Any("film")); },
       "KLMoviePlayerViewController", {"setContent film 6"}},
      {"variants", [](auto& s) { s.contentOptionActionShowMediaVariants(nullptr); },
       "KLContentVariantsViewController", {"setActionDelegate", "setVariantsProvider"}},
      {"purchase", [](auto& s) { s.contentOptionActionShowPurchaseScreen(Any("prod"), nullptr); },
       "KLContentOptionsPurchaseMovieViewController",
       {"setDissmissVCDelegate", "setPurchaseActionDelegate", "setupControllerWith prod"}},
  };
  // The idiom is fixed before the first action, so the table holds the screen names expected on a
  // tablet.
  platform::ui::Device::currentDevice().setUserInterfaceIdiom(platform::ui::UserInterfaceIdiom::pad);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = container->presented.size();
    c.act(*screen);
    // Exactly one screen more must have been presented. Without this check, lastPresented could
    // still be the screen of the case before.
    ASSERT_EQ(container->presented.size(), before + 1);
    EXPECT_EQ(container->lastPresented()->nib, c.nib);
    EXPECT_EQ(container->lastPresented()->calls, c.calls);
  }
  // The variants screen calls back the screen that asked for it.
  screen->contentOptionActionShowMediaVariants(nullptr);
  // The double holds its delegate weakly, so it is locked first and compared with the screen as
  // that same delegate type.
  EXPECT_EQ(container->lastPresented()->actionDelegate.lock(),
            std::static_pointer_cast<KLContentOptionsViewControllerDelegate>(screen));
}

// A plain screen accepts this action, as the next test shows, but it opens nothing for it.
TEST_F(ScreenErrorHandling, VariantsForContentChangeNothingOnAPlainScreen) {
  screen->contentOptionActionShowVariantsForContent(Any("film"));
  EXPECT_TRUE(container->presented.empty());
}

// The answer depends on the action alone. A plain screen says yes to the film, trailer, variants
// and purchase actions, and no to those about recordings, live channels, programmes and the
// parental lock.
TEST_F(ScreenErrorHandling, AScreenAnswersOnlyTheActionsItHandles) {
  for (auto action : {Action::watchWithContent, Action::watchTrailerWithContent, Action::watchWithMovieId,
                      Action::watchTrailerWithMovieId, Action::showMediaVariants, Action::showVariantsForContent,
                      Action::showPurchaseScreen}) {
    EXPECT_TRUE(screen->respondsToAction(action));
  }
  for (auto action : {Action::watchWithRecordingUid, Action::watchLiveWithChannelId,
                      Action::playFromStartWithProgramId, Action::switchToChannelWithChannelId,
                      Action::parentalLocked, Action::parentalUnLocked}) {
    EXPECT_FALSE(screen->respondsToAction(action));
  }
}

}  // namespace
}  // namespace lumidor
