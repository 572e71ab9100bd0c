/*
 * These tests cover how a registered storyboard makes its scenes and how the kinds of segue carry
 * a controller to its destination. The fixture registers one storyboard, "Main", before each test
 * and resets the registry afterwards. The controllers it builds write to one shared journal, so a
 * test can compare the order of segue calls with the order of view and containment calls. Taking
 * the journal also empties it, which is how a test drops entries from its own preparation before
 * the step it checks.
 */
#include <gtest/gtest.h>

#include "ControllerJournal.h"
#include "platform/base/Exception.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::testing::ControllerJournal;
using platform::testing::RecordingController;
using platform::testing::showInWindow;
using Entries = std::vector<std::string>;

// A screen that writes down what its segues asked.
class Screen : public RecordingController {
 public:
  using RecordingController::RecordingController;
  // The answer given when a triggered segue asks for permission; false stops the segue before it
  // is prepared.
  bool allow = true;
  // The last controller a segue prepared. Each new segue overwrites it, so compare it before
  // performing the next one.
  std::shared_ptr<ui::ViewController> destination;
  bool shouldPerformSegueWithIdentifier(const std::string& identifier, const ui::Sender&) override {
    log("should " + identifier);
    return allow;
  }
  void prepareForSegue(ui::StoryboardSegue& segue, const ui::Sender& sender) override {
    destination = segue.destinationViewController();
    // The pointer form of any_cast gives null when the sender is empty or holds another type, so
    // {} logs just the identifier. The sender must be a real std::string: a bare literal would be
    // stored as a const char* and go unlogged.
    auto text = std::any_cast<std::string>(&sender);
    log("prepare " + segue.identifier() + (text ? " " + *text : ""));
  }
};

// A custom segue: says so, then presents without animation (as a fade segue does).
class FadeSegue : public ui::StoryboardSegue {
 public:
  using StoryboardSegue::StoryboardSegue;
  // Static because the storyboard builds the segue itself and the test holds no pointer to it. The
  // count outlives a test, so set it to zero before relying on it.
  static inline int performed = 0;
  void perform() override {
    ++performed;
    sourceViewController()->presentViewController(destinationViewController(), false);
  }
};

struct StoryboardTest : ::testing::Test {
  std::shared_ptr<ControllerJournal> journal = std::make_shared<ControllerJournal>();

  void SetUp() override {
    // The factories outlive this call inside the registry, so they capture a shared copy of the
    // journal rather than the fixture.
    auto j = journal;
    ui::StoryboardDefinition main;
    main.initial = [j] { return std::make_shared<Screen>(j, "Splash"); };
    main.scenes["Login"] = [j] { return std::make_shared<Screen>(j, "Login"); };
    main.scenes["Container"] = [j] { return std::make_shared<Screen>(j, "Container"); };
    // This destination is a name looked up among the scenes above; the other segues bring a
    // factory of their own.
    main.segues["showLogin"] = {.destinationIdentifier = "Login", .kind = ui::SegueKind::modal};
    main.segues["showDetail"] = {.destination = [j] { return std::make_shared<Screen>(j, "Detail"); },
                                 .kind = ui::SegueKind::show};
    main.segues["fade"] = {.destination = [j] { return std::make_shared<Screen>(j, "Faded"); },
                           .kind = ui::SegueKind::custom,
                           .makeSegue = [](const std::string& id, auto source, auto destination) {
                             // The identifier, source and destination are passed straight on, so
                             // FadeSegue can reach both controllers in its perform().
                             return std::make_shared<FadeSegue>(id, source, destination);
                           }};
    main.segues["showContainerView"] = {.destination = [j] { return std::make_shared<Screen>(j, "Embedded"); },
                                        .kind = ui::SegueKind::embed};
    // Embed segues are listed by scene because nobody performs them by hand: loading the scene's
    // view sets them off.
    main.embedSeguesByScene["Container"] = {"showContainerView"};
    ui::Storyboard::registerStoryboard("Main", main);
  }
  // The registry is shared by the whole process, so without this "Main" would still be registered
  // in the next test.
  void TearDown() override { ui::Storyboard::reset(); }
};

TEST_F(StoryboardTest, InstantiatesTheInitialAndNamedScenesThatKnowTheirStoryboard) {
  auto board = ui::Storyboard::storyboardWithName("Main");
  auto splash = std::dynamic_pointer_cast<Screen>(board->instantiateInitialViewController());
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->name(), "Splash");
  // The controller holds the very storyboard object it came from, which is what later lets it find
  // segues by identifier.
  EXPECT_EQ(splash->storyboard(), board);
  auto login = std::dynamic_pointer_cast<Screen>(board->instantiateViewControllerWithIdentifier("Login"));
  EXPECT_EQ(login->name(), "Login");
}

TEST_F(StoryboardTest, UnknownNamesAndIdentifiersRaiseWithThePlatformsMessages) {
  auto board = ui::Storyboard::storyboardWithName("Main");
  try {
    board->instantiateViewControllerWithIdentifier("Nope");
    // Without this line a call that returned normally would skip the catch block and the test
    // would pass.
    FAIL() << "no exception";
  } catch (const platform::base::Exception& e) {
    EXPECT_EQ(e.name(), "NSInvalidArgumentException");
    EXPECT_STREQ(e.what(), "Storyboard (<Storyboard: Main>) doesn't contain a view controller with identifier 'Nope'");
  }
  EXPECT_THROW(ui::Storyboard::storyboardWithName("Missing"), platform::base::Exception);
  auto splash = board->instantiateInitialViewController();
  try {
    splash->performSegueWithIdentifier("noSuchSegue", {});
    FAIL() << "no exception";
  } catch (const platform::base::Exception& e) {
    // The message names the receiver by its class, Screen, not by its journal name, Splash.
    EXPECT_STREQ(e.what(), "Receiver (<Screen>) has no segue with identifier 'noSuchSegue'");
  }
}

TEST_F(StoryboardTest, ModalSeguePreparesThenPresentsTheDestination) {
  auto board = ui::Storyboard::storyboardWithName("Main");
  auto splash = std::dynamic_pointer_cast<Screen>(board->instantiateInitialViewController());
  auto window = showInWindow(splash);
  // Showing the window has already logged Splash's loading and appearance; dropping those makes
  // entries[0] the segue's first call.
  journal->take();
  splash->performSegueWithIdentifier("showLogin", std::string("from code"));
  auto entries = journal->take();
  // The presentation logs more than these two entries, so the test fixes the start and leaves the
  // rest open. The assertion also guards the indexing below.
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0], "Splash.prepare showLogin from code");  // no shouldPerform for a segue in code
  EXPECT_EQ(entries[1], "Login.viewDidLoad");
  EXPECT_EQ(splash->presentedViewController(), splash->destination);
  EXPECT_EQ(splash->destination->storyboard(), board);
}

TEST_F(StoryboardTest, TriggeredSegueAsksShouldPerformFirst) {
  auto board = ui::Storyboard::storyboardWithName("Main");
  auto splash = std::dynamic_pointer_cast<Screen>(board->instantiateInitialViewController());
  auto window = showInWindow(splash);
  journal->take();
  splash->allow = false;
  EXPECT_FALSE(splash->triggerSegueWithIdentifier("showLogin", {}));
  // The question is the sole entry: after a refusal there is no prepare call and Login's view is
  // not loaded.
  EXPECT_EQ(journal->take(), (Entries{"Splash.should showLogin"}));
  EXPECT_EQ(splash->presentedViewController(), nullptr);
}

TEST_F(StoryboardTest, ShowSeguePushesOnTheNavigationControllerAndCustomSegueRunsItsOwnPerform) {
  auto board = ui::Storyboard::storyboardWithName("Main");
  auto splash = std::dynamic_pointer_cast<Screen>(board->instantiateInitialViewController());
  auto nav = ui::NavigationController::initWithRootViewController(splash);
  auto window = showInWindow(nav);
  splash->performSegueWithIdentifier("showDetail", {});
  EXPECT_EQ(nav->topViewController(), splash->destination);

  // The counter may hold a value from an earlier run, so it starts from zero here.
  FadeSegue::performed = 0;
  splash->performSegueWithIdentifier("fade", {});
  EXPECT_EQ(FadeSegue::performed, 1);
  // The segue presents from Splash, yet the navigation controller around it reports the
  // presentation. By now splash->destination is the Faded screen, since the second prepare
  // replaced Detail.
  EXPECT_EQ(nav->presentedViewController(), splash->destination);
}

TEST_F(StoryboardTest, EmbedSeguesRunWhenTheSceneLoadsItsViewBeforeViewDidLoad) {
  auto board = ui::Storyboard::storyboardWithName("Main");
  auto container = std::dynamic_pointer_cast<Screen>(board->instantiateViewControllerWithIdentifier("Container"));
  container->loadViewIfNeeded();
  // The child is prepared, joined and loaded before the container's own viewDidLoad, so that
  // method can already count on it. Making the scene logged nothing, hence no take() beforehand.
  EXPECT_EQ(journal->take(), (Entries{"Container.prepare showContainerView", "Embedded.willMoveTo",
                                      "Embedded.viewDidLoad", "Embedded.didMoveTo", "Container.viewDidLoad"}));
  ASSERT_EQ(container->childViewControllers().size(), 1u);
  EXPECT_EQ(container->childViewControllers()[0]->view()->superview(), container->view());
}

}  // namespace
