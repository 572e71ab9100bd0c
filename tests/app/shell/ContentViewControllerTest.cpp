// The content controller: its menu items, the main screens it shows and
// keeps, the screens they open through it, and sign-out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BaseScreenDoubles.h"
#include "ShellTestSupport.h"
#include "core/KLEventManager.h"
#include "settings/KLSettingsScreens.h"
#include "settings/KOLDebugViewController.h"
#include "middleware/records/KLUser.h"
#include "core/Util.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"
#include "platform/ui/View.h"
#include "shell/KLContainerViewController.h"
#include "shell/KLContentViewController.h"
#include "shell/KLHomeScreens.h"
#include "shell/KLSegueIdentifiers.h"
#include "support/LogCapture.h"

namespace lumidor::testing {
namespace {

namespace ui = platform::ui;
using platform::base::Any;

class ContentViewControllerTest : public ShellScreenTest {
 protected:
  void SetUp() override {
    ShellScreenTest::SetUp();
    // The menu passes screens on by class name, so each double is registered under the name that a
    // test later gives to choose().
    ui::ClassRegistry::registerClass<doubles::KLMainMenuViewController>("KLMainMenuViewController");
    ui::ClassRegistry::registerClass<doubles::KLDashboardViewController>("KLDashboardViewController");
    ui::ClassRegistry::registerClass<doubles::KLMyTVViewController>("KLMyTVViewController");
    shelltest::registerRoutedScreenDoubles();
  }

  // The signed-in app as the sign-in screens open it, its menu items loaded.
  void showApp() {
    // Fills container_, content_ and menu_, which are null until then, so a test calls it before
    // using them. The content controller is taken from the top of the container's stack, which is
    // right only while nothing has been pushed over it.
    auto segue = storyboard_->segueWithIdentifier(kShowContainerViewSegue, nullptr);
    container_ = std::dynamic_pointer_cast<KLContainerViewController>(segue->destinationViewController());
    show(container_);
    ui::flushAnimations();
    advance(0.001);  // the menu items come a moment after the view loads
    content_ = std::dynamic_pointer_cast<KLContentViewController>(container_->currentDetailViewController());
    ASSERT_TRUE(content_);
    menu_ = std::dynamic_pointer_cast<doubles::KLMainMenuViewController>(content_->mainMenuViewController());
    ASSERT_TRUE(menu_);
  }

  std::shared_ptr<KLContainerViewController> container_;
  std::shared_ptr<KLContentViewController> content_;
  std::shared_ptr<doubles::KLMainMenuViewController> menu_;
};

TEST_F(ContentViewControllerTest, TheMenuGetsTheTenItemsInPositionOrder) {
  showApp();
  EXPECT_EQ(menu_->delegate(), content_);
  // Each pair is an item's view name and its position, and the comparison covers both the order
  // and the numbers.
  const std::vector<std::pair<std::string, long>> expected = {
      {"KLDashboardMainMenuItemView", 0},  {"KLMyTVMainMenuItemView", 1},      {"KLChannelsMainMenuItemView", 2},
      {"KLEpgMainMenuItemView", 3},        {"KLVODBrowseMainMenuItemView", 4}, {"KLMyContentMainMenuItemView", 5},
      {"KLPromotionsMainMenuItemView", 6}, {"KLSubscriptionsMainMenuItemView", 7},
      {"KLSettingsMainMenuItemView", 8},   {"KLDebugMainMenuItemView", 9}};
  EXPECT_EQ(menu_->items(), expected);
  EXPECT_EQ(content_->menuItemsList(), expected);
  EXPECT_EQ(menu_->view()->superview(), content_->mainMenuView());
  // The added 1 turns a strict comparison into one that lets the areas touch. With a menu ending
  // at 60 and content starting at 60, 60 < 61 holds, while an overlap of a point or more fails.
  EXPECT_LT(content_->mainMenuView()->frame().maxY(), content_->contentView()->frame().minY() + 1)
      << "the content area is under the menu";
}

TEST_F(ContentViewControllerTest, AMainScreenIsMadeOnceShownInTheContentAreaAndReused) {
  showApp();
  platform::testing::LogCapture log;
  menu_->choose("KLDashboardViewController");
  // The screen is held here so that later checks can compare pointers and tell a reused instance
  // from a new one of the same class.
  auto dashboard = content_->currentContentDetailViewController();
  ASSERT_TRUE(dashboard);
  EXPECT_EQ(dashboard->className(), "KLDashboardViewController");
  EXPECT_EQ(dashboard->view()->superview(), content_->contentView());
  EXPECT_EQ(dashboard->view()->frame(), content_->contentView()->bounds());
  EXPECT_EQ(std::dynamic_pointer_cast<KLBaseViewController>(dashboard)->delegate(), content_);

  menu_->choose("KLMyTVViewController");
  auto myTV = content_->currentContentDetailViewController();
  EXPECT_EQ(myTV->className(), "KLMyTVViewController");
  // Leaving the view tree and leaving the parent are separate. The view loses its superview, while
  // the controller stays a child so that it can be shown again.
  EXPECT_FALSE(dashboard->view()->superview()) << "the previous main screen leaves the content area";
  EXPECT_EQ(dashboard->parentViewController(), content_) << "and is kept";

  menu_->choose("KLDashboardViewController");
  EXPECT_EQ(content_->currentContentDetailViewController(), dashboard) << "the same instance";
  EXPECT_EQ(content_->childViewControllers().size(), 3u) << "menu, dashboard, What's On";

  // Choosing the screen already shown only logs a message. The current screen and its place stay
  // as they were.
  menu_->choose("KLDashboardViewController");
  EXPECT_TRUE(log.contains("Target view controller already on stack."));
  EXPECT_EQ(content_->currentContentDetailViewController(), dashboard);

  // No class is registered under this name in the fixture, so the choice is logged and the
  // dashboard stays current instead of giving way to an empty area.
  menu_->choose("KLEpgViewController");  // a later release brings it
  EXPECT_TRUE(log.contains("The screen KLEpgViewController is not there yet."));
  EXPECT_EQ(content_->currentContentDetailViewController(), dashboard);
}

// A main screen that waits shows its loader over the content area only: a
// finger on the menu reaches the menu, one on the content the loader. The
// screen left by the menu takes its loader with it; over a presented
// screen the loader covers the window, as it always did.
class MainScreenLoader : public ContentViewControllerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MainScreenLoader, CoversTheContentAreaLeavesTheMenuInReachAndGoesWithTheScreen) {
  namespace components = platform::components;
  // The parameter is true for the tablet. The device is chosen before the app opens, so that the
  // screens are built for it.
  GetParam() ? useTablet() : usePhone();
  showApp();
  menu_->choose("KLDashboardViewController");
  Util::showLoader();
  // There is one shared overlay, so the same pointer serves again further down, when the loader
  // has moved from the content area to the window.
  auto overlay = components::ProgressOverlay::sharedView();
  EXPECT_EQ(overlay->superview(), content_->contentView());
  EXPECT_EQ(overlay->frame(), content_->contentView()->bounds());
  // Finds what a touch in the middle of a view would reach, by turning that point into window
  // coordinates and hit testing from the window down.
  auto at = [&](const std::shared_ptr<ui::View>& view) {
    return window()->hitTest(view->convertPointToView(view->bounds().mid(), nullptr), nullptr);
  };
  auto menuHit = at(content_->mainMenuView());
  ASSERT_TRUE(menuHit);
  // The hit may be a view nested inside the menu, such as an item, so the check accepts any
  // descendant instead of the menu view itself.
  EXPECT_TRUE(menuHit->isDescendantOfView(content_->mainMenuView().get())) << menuHit->className();
  auto contentHit = at(content_->contentView());
  ASSERT_TRUE(contentHit);
  EXPECT_TRUE(contentHit->isDescendantOfView(overlay.get())) << contentHit->className();
  keepPicture(std::string("main-screen-loader-") + (GetParam() ? "tablet" : "phone"));

  menu_->choose("KLMyTVViewController");
  EXPECT_FALSE(components::ProgressOverlay::isVisible()) << "the left screen's loader went with it";

  // A screen presented over the main screens: its loader covers the window.
  auto presented = std::make_shared<ui::ViewController>();
  // Presented from the content controller but not one of its main screens, so the loader can no
  // longer be confined to the content area.
  content_->presentViewController(presented, false);
  ui::flushAnimations();
  Util::showLoader();
  EXPECT_EQ(overlay->superview(), window());
  // Takes the shared overlay down again, so that it is not left showing when the test ends.
  Util::hideLoader();
  ui::flushAnimations();
}

INSTANTIATE_TEST_SUITE_P(PhoneAndTablet, MainScreenLoader, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "tablet" : "phone"; });

TEST_F(ContentViewControllerTest, TheDebugItemOpensTheDebugScreen) {
  // The debug screen is not among the fixture's doubles. Its class has to be registered before the
  // menu chooses it, or the choice ends in the "not there yet" message.
  registerSettingsScreens();
  showApp();
  platform::testing::LogCapture log;
  menu_->choose("KOLDebugViewController");
  auto debug = std::dynamic_pointer_cast<KOLDebugViewController>(content_->currentContentDetailViewController());
  ASSERT_TRUE(debug) << "not there yet: " << log.contains("not there yet");
  EXPECT_EQ(debug->view()->superview(), content_->contentView());
  EXPECT_TRUE(debug->debugTableViewController());
}

TEST_F(ContentViewControllerTest, OnlyPresentationTypeZeroShowsAScreen) {
  showApp();
  platform::testing::LogCapture log;
  // Three calls but two messages: one of the types does nothing without logging it. None of the
  // three may set a current main screen.
  for (long type : {1L, 2L, 3L}) content_->showContentViewControllerForTarget("KLDashboardViewController", type);
  EXPECT_FALSE(content_->currentContentDetailViewController());
  EXPECT_EQ(log.count("NOT IMPLEMENTED!"), 2u);
}

TEST_F(ContentViewControllerTest, AMainScreensRequestToOpenAScreenReachesTheContainer) {
  showApp();
  menu_->choose("KLDashboardViewController");
  auto dashboard = std::dynamic_pointer_cast<KLBaseViewController>(content_->currentContentDetailViewController());
  // The request travels up through the delegates, from the dashboard to the content controller and
  // on to the container, which pushes the player. The 7 must arrive unchanged as the player's
  // program id.
  dashboard->showLivePlayerWithProgramId(Any(7));
  ui::flushAnimations();
  auto player = std::dynamic_pointer_cast<shelltest::RoutedScreenDouble>(container_->currentDetailViewController());
  ASSERT_TRUE(player) << explain("the player did not open over the app");
  EXPECT_EQ(player->nib, "KLLivePlayerViewController~iPhone");
  EXPECT_EQ(player->calls, std::vector<std::string>{"setProgramId 7"});
  EXPECT_EQ(player->delegate(), container_);

  // Search opens over everything, with the content controller as its delegate.
  player->hideOptionsView();
  ui::flushAnimations();
  content_->presentSearchView();
  ui::flushAnimations();
  auto search = std::dynamic_pointer_cast<shelltest::RoutedScreenDouble>(container_->currentDetailViewController());
  ASSERT_TRUE(search);
  EXPECT_EQ(search->nib, "KLContentSearchViewController~iPhone");
}

TEST_F(ContentViewControllerTest, ASearchHitsFilmPlaysAsAFilmAndItsTrailerAsATrailer) {
  showApp();
  content_->contentOptionActionWatchWithMovieId(Any(42));
  ui::flushAnimations();
  auto film = std::dynamic_pointer_cast<shelltest::RoutedScreenDouble>(container_->currentDetailViewController());
  ASSERT_TRUE(film);
  // The id is the same in both halves of the test. Just the second number tells them apart: 5 for
  // the film, 6 for the trailer.
  EXPECT_EQ(film->calls, std::vector<std::string>{"setContentId 42 5"});
  film->hideOptionsView();
  ui::flushAnimations();
  content_->contentOptionActionWatchTrailerWithMovieId(Any(42));
  ui::flushAnimations();
  auto trailer = std::dynamic_pointer_cast<shelltest::RoutedScreenDouble>(container_->currentDetailViewController());
  ASSERT_TRUE(trailer);
  EXPECT_EQ(trailer->calls, std::vector<std::string>{"setContentId 42 6"});
}

TEST_F(ContentViewControllerTest, SignOutSignsTheProfileOutDropsTheMainScreensAndOpensTheProfileList) {
  // Signing in comes before the app opens, so that there is a current profile to sign out.
  ASSERT_TRUE(signIn("482915"));
  showApp();
  menu_->choose("KLDashboardViewController");
  content_->logoutCurrentUser();
  driver().settle();
  ui::flushAnimations();
  EXPECT_EQ(topName(), "KLLoginViewController") << explain("no profile list");
  // Signing out keeps the profile as the current user and only clears its signed-in state, so a
  // null user here would be a failure.
  auto user = users().getCurrentUser();
  ASSERT_TRUE(user);
  EXPECT_FALSE(user->isLoggedIn());
  EXPECT_TRUE(content_->menuItemsList().empty());
  EXPECT_FALSE(content_->currentContentDetailViewController());
  // The dashboard was a kept child until now. Sign-out has to remove it from the parent too, not
  // merely from the content area.
  EXPECT_EQ(content_->childViewControllers().size(), 1u) << "the menu alone";
}

struct Removal {
  const char* name;
  std::vector<const char*> pins;  // signed in in this order; the last is the active one
  const char* destination;
  // The id of the profile expected to be active once the current one has been removed.
  long activeAfter;  // 0: none
};
void PrintTo(const Removal& r, std::ostream* os) { *os << r.name; }

class ProfileRemoval : public ContentViewControllerTest, public ::testing::WithParamInterface<Removal> {};

TEST_P(ProfileRemoval, LeadsToTheNextProfileOrToAuthorisation) {
  for (const char* pin : GetParam().pins) ASSERT_TRUE(signIn(pin));
  showApp();
  std::vector<long> events;
  // Registered after the sign-ins and just before the removal. The fixture's address is the key by
  // which the listener is taken off again.
  KLEventManager::listenForEvent(KLEventUserLoggedOut, this,
                                 [&](const platform::foundation::Notification&) { events.push_back(22); });
  content_->logoutAndRemoveCurrentUser();
  // The removal does not finish within the call, so the test waits for the destination to come on
  // top before it looks at anything else.
  EXPECT_TRUE(waitFor([this] { return topName() == GetParam().destination; })) << explain(GetParam().name);
  // The listener holds the local list by reference, so it must be removed before the test returns.
  KLEventManager::removeListener(this);
  // The 22 is written by the listener above, so this checks that the event came exactly once.
  EXPECT_EQ(events, std::vector<long>{22});
  auto active = users().getCurrentUser();
  // No active profile counts as 0, which lets one comparison serve both rows. In the second row
  // 482915 signed in last and is removed, leaving the profile of 735204, with id 1002.
  EXPECT_EQ(active ? active->id().intValue() : 0, GetParam().activeAfter);
  if (active) {
    EXPECT_TRUE(active->isLoggedIn());
  }
  // Unlike a plain sign-out, which empties this list, removing the profile must leave it filled.
  EXPECT_FALSE(content_->menuItemsList().empty()) << "the menu items stay on this path";
}

INSTANTIATE_TEST_SUITE_P(Shell, ProfileRemoval,
                         ::testing::Values(Removal{"the only profile", {"482915"}, "KLAuthenticationViewController", 0},
                                           Removal{"one of two", {"735204", "482915"}, "KLLoginViewController", 1002}),
                         [](const ::testing::TestParamInfo<Removal>& info) {
                           // The row names contain spaces, which GoogleTest does not allow in a
                           // test name, so the suffix is derived from activeAfter: 0 gives
                           // TheOnlyProfile and 1002 gives OneOfTwo. A third row would need a
                           // suffix of its own.
                           return std::string(info.param.activeAfter ? "OneOfTwo" : "TheOnlyProfile");
                         });

}  // namespace
}  // namespace lumidor::testing
