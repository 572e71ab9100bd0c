// The base screen: its background, its fixed answers, the routing that makes
// a screen by nib name and hands it to the container (or forwards the
// request through the content controller), the error alert and the deferred
// dismissal the purchase dialog asks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../support/LogCapture.h"
#include "../../support/ScreenTest.h"
#include "BaseScreenDoubles.h"
#include "core/KLLocalizationManager.h"
#include "platform/dispatch/RunLoop.h"
#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#endif
#include "platform/services/AnalyticsTracker.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "shell/KLBaseViewController.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Array;
using platform::base::Dictionary;
using shelltest::ContainerDouble;
using shelltest::ContentControllerDouble;
using shelltest::RoutedScreenDouble;

// Fixture for the screen tests. SetUp puts recording doubles in the class registry under the nib
// names, so a screen opened by name turns out to be a RoutedScreenDouble, whose nib and list of
// calls can then be compared with what the test expects.
class BaseScreen : public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the doubles are registered only
    // while the test environment around them exists.
    ScreenTest::SetUp();
    shelltest::registerRoutedScreenDoubles();
  }
  void TearDown() override {
    // The registry is shared by the whole process and one test takes a class out of it. Resetting
    // it here keeps such a change from reaching the next test.
    ui::ClassRegistry::reset();
    ScreenTest::TearDown();
  }
  // A screen whose delegate is the container.
  std::shared_ptr<KLBaseViewController> screenOfContainer() {
    // A new container on each call, so the list of presented screens starts empty; the table of
    // routes relies on this when it expects exactly one entry per case. The old container is
    // released here unless a test kept its own pointer.
    container = std::make_shared<ContainerDouble>();
    auto screen = std::make_shared<KLBaseViewController>();
    screen->setDelegate(container);
    return screen;
  }

  // Moves the clock on and runs the main queue's blocks that became due.
  void wait(double seconds) {
    // The clock moves first: a block becomes due only once its time has passed, and draining the
    // queue before that would leave it waiting.
    advance(seconds);
    platform::dispatch::drainMain();
  }

  // Keeps the container alive for the test. A screen does not own its delegate, so without this
  // pointer the container would be gone as soon as screenOfContainer returned. It is null until
  // that helper or the test itself fills it.
  std::shared_ptr<ContainerDouble> container;
};

TEST_F(BaseScreen, ShowsTheThemesBackgroundPictureBehindItsViews) {
  useTablet();
  auto screen = std::make_shared<KLBaseViewController>();
  screen->loadViewIfNeeded();
  auto root = screen->view();
  // Fatal on purpose, as front() on an empty list is undefined. The first subview is the one drawn
  // rearmost, which is what puts the picture behind everything added later.
  ASSERT_FALSE(root->subviews().empty());
  auto background = std::dynamic_pointer_cast<ui::ImageView>(root->subviews().front());
  ASSERT_TRUE(background);
  EXPECT_EQ(background, screen->backgroundImageView());
  EXPECT_TRUE(background->image()) << "the theme's background picture";
  EXPECT_EQ(background->frame(), root->bounds());
  // Both flexible sizes together let the picture follow its parent when the bounds change, so the
  // equality of frame and bounds checked above can survive a resize.
  EXPECT_EQ(background->autoresizingMask(), ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  EXPECT_TRUE(screen->helpItems().empty());
}

TEST_F(BaseScreen, ASeeThroughScreenIsHalfTransparentBlack) {
  auto screen = std::make_shared<KLBaseViewController>();
  // Set before the view loads, because the background is decided while the view is being built. In
  // this mode no image view is made at all, and the root view's own colour does the dimming.
  screen->setWithBackgroundImage(false);
  screen->loadViewIfNeeded();
  EXPECT_FALSE(screen->backgroundImageView());
  EXPECT_TRUE(screen->view()->subviews().empty());
  EXPECT_EQ(screen->view()->backgroundColor(), ui::Color::colorWithRed(0, 0, 0, 0.5));
}

TEST_F(BaseScreen, IsLandscapeOnlyWithoutAStatusBar) {
  KLBaseViewController screen;
  // The mask covers both landscape directions. Together with shouldAutorotate being true, the
  // screen may turn from one landscape side to the other but never to portrait.
  EXPECT_EQ(screen.supportedInterfaceOrientations(), ui::InterfaceOrientationMaskLandscape);
  EXPECT_TRUE(screen.prefersStatusBarHidden());
  EXPECT_TRUE(screen.shouldAutorotate());
}

TEST_F(BaseScreen, SendsItsScreenNameEachTimeItAppears) {
  auto& analytics = platform::services::Analytics::sharedInstance();
  // The tracker is created before the screen is shown, so that there is one to receive the hit
  // when the screen appears.
  analytics.trackerWithTrackingId("UA-test");
  auto screen = std::make_shared<KLBaseViewController>();
  screen->setScreenName("Promotions");
  show(screen);
  int views = 0;
  for (const auto& hit : analytics.hits()) {
    // The condition adds 1 or 0. Filtering by kind and by name keeps other hits from disturbing
    // the count, and one appearance must give exactly one matching hit.
    views += hit.kind == platform::services::AnalyticsHit::Kind::screenView && hit.screenName == "Promotions";
  }
  EXPECT_EQ(views, 1);
}

// What each opening operation makes, on which idiom, and how it is set up.
struct RouteCase {
  const char* name;
  // Decides whether usePhone or useTablet runs before the screen is opened.
  bool phone;
  // Performs the one request under test on a screen whose delegate is the container.
  std::function<void(KLBaseViewController&)> open;
  std::string nib;
  // The full record of calls in the order they were made. A missing, extra or swapped call fails
  // the case, and an empty list means the new screen must not be configured at all.
  std::vector<std::string> calls;
};

TEST_F(BaseScreen, MakesEachScreenFromItsNibAndHandsItToTheContainer) {
  // Shared by several cases and captured by reference in their lambdas, which is sound because the
  // lambdas run in this function, while both are still alive.
  Dictionary userData{{"key", "castControlsShow"}};
  // Three items, so that a recorded item count can be recognised: film options are opened with
  // type 2 and these items, and the double notes "setContent film nil 2 3", the type followed by
  // the count.
  Array items{Any(1), Any(2), Any(3)};
  // The phone suffix is no general rule, so each row spells out its nib. Programme options have
  // the same nib on both idioms. When opened by content id, types 1, 3 and 4 share the programme
  // screen, type 2 gets the plain options nib even on a phone, and only type 5 adds ~iPhone there.
  const std::vector<RouteCase> cases = {
      {"live player, phone", true, [](auto& s) { s.showLivePlayerWithProgramId(Any(42)); },
       "KLLivePlayerViewController~iPhone", {"setProgramId 42"}},
      {"live player, tablet", false, [](auto& s) { s.showLivePlayerWithProgramId(Any(42)); },
       "KLLivePlayerViewController", {"setProgramId 42"}},
      {"live player without a programme", true, [](auto& s) { s.showLivePlayer(); },
       "KLLivePlayerViewController~iPhone", {}},
      {"live player with user data", false, [&](auto& s) { s.showLivePlayerWithUserData(userData); },
       "KLLivePlayerViewController", {"setUserData castControlsShow"}},
      {"programme options, phone", true, [&](auto& s) { s.showOptionsViewForProgram(Any(7), nullptr, items); },
       "KLContentOptionsProgramViewController", {"setActionDelegate", "setProgram 7 nil 1 0"}},
      {"programme options, tablet", false, [&](auto& s) { s.showOptionsViewForProgram(Any(7), nullptr, items); },
       "KLContentOptionsProgramViewController", {"setActionDelegate", "setProgram 7 nil 1 0"}},
      {"film options, phone", true,
       [&](auto& s) { s.showOptionsViewForContent(Any("film"), 2, nullptr, items, true); },
       "KLContentOptionsMovieViewController~iPhone",
       {"setActionDelegate", "setContent film nil 2 3", "setIsMediaPlaying 1"}},
      {"other content options, tablet", false,
       [&](auto& s) { s.showOptionsViewForContent(Any("item"), 3, nullptr, items, false); },
       "KLContentOptionsViewController", {"setActionDelegate", "setContent item nil 3 3", "setIsMediaPlaying 0"}},
      {"options by id, type 1", true, [](auto& s) { s.showOptionsViewForContentId(Any(5), Any("u5"), 1, nullptr); },
       "KLContentOptionsProgramViewController", {"setActionDelegate", "setContentId 5 u5 1"}},
      {"options by id, type 2 on a phone", true,
       [](auto& s) { s.showOptionsViewForContentId(Any(5), Any("u5"), 2, nullptr); },
       "KLContentOptionsViewController", {"setActionDelegate", "setContentId 5 u5 2"}},
      {"options by id, type 3", false, [](auto& s) { s.showOptionsViewForContentId(Any(5), Any("u5"), 3, nullptr); },
       "KLContentOptionsProgramViewController", {"setActionDelegate", "setContentId 5 u5 3"}},
      {"options by id, type 4", true, [](auto& s) { s.showOptionsViewForContentId(Any(5), Any("u5"), 4, nullptr); },
       "KLContentOptionsProgramViewController", {"setActionDelegate", "setContentId 5 u5 4"}},
      {"options by id, type 5 on a phone", true,
       [](auto& s) { s.showOptionsViewForContentId(Any(5), Any("u5"), 5, nullptr); },
       "KLContentOptionsViewController~iPhone", {"setActionDelegate", "setContentId 5 u5 5"}},
      {"options by id, type 5 on a tablet", false,
       [](auto& s) { s.showOptionsViewForContentId(Any(5), Any("u5"), 5, nullptr); },
       "KLContentOptionsViewController", {"setActionDelegate", "setContentId 5 u5 5"}},
      {"subscription options", true, [&](auto& s) { s.showOptionsViewForSubscription(Any("sub"), nullptr, items); },
       "KLContentOptionsSubscriptionViewController", {"setupWithSubscription sub 3"}},
      {"product options", true, [&](auto& s) { s.showOptionsViewForProduct(Any("prod"), 9, nullptr, items); },
       "KLContentOptionsProductViewController", {"setupWithProduct prod 3"}},
      {"web page", true, [](auto& s) { s.showOptionsWebViewForContentUrl("https://example.test/p", 6); },
       "KLContentOptionsWebViewController", {"contentUrl https://example.test/p"}},
      {"advertisement", true, [](auto& s) { s.showAdvertisingViewWithAd(Any(3), nullptr, nullptr); },
       "KOLAdvertisingViewController", {"setAd 3", "setPlayerView nil", "setAdDelegate"}},
      {"variants", true, [](auto& s) { s.showMediaVariants(nullptr, nullptr); }, "KLContentVariantsViewController",
       {"setActionDelegate", "setVariantsProvider"}},
      {"film with user data, phone", true,
       [&](auto& s) { s.showMoviePlayerWithContent(Any("film"), 5, userData); }, "KLMoviePlayerViewController~iPhone",
       {"setContent film 5", "setUserData castControlsShow"}},
      {"trailer, tablet", false, [](auto& s) { s.showMoviePlayerWithContent(Any("film"), 6); },
       "KLMoviePlayerViewController", {"setContent film 6"}},
      {"recording by uid", true, [](auto& s) { s.showMoviePlayerWithContentUid(Any("r1"), 4); },
       "KLMoviePlayerViewController~iPhone", {"setContentUid r1 4"}},
      {"film by id", false, [](auto& s) { s.showMoviePlayerWithMovieId(Any(77), 5); }, "KLMoviePlayerViewController",
       {"setContentId 77 5"}},
      {"search, phone", true, [](auto& s) { s.showSearchViewWithSearchDelegate(nullptr); },
       "KLContentSearchViewController~iPhone", {"setSearchDelegate"}},
      {"parental PIN, tablet", false, [](auto& s) { s.showParentalControlViewControllerWithParentalDelegate(nullptr); },
       "KLParentalControlViewController", {"setParentalDelegate"}},
      {"purchase", true, [](auto& s) { s.showPurchaseViewControllerForProduct(Any("prod"), nullptr); },
       "KLContentOptionsPurchaseMovieViewController",
       {"setDissmissVCDelegate", "setPurchaseActionDelegate", "setupControllerWith prod"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The idiom must be set before the request, since the nib name is worked out during the call.
    c.phone ? usePhone() : useTablet();
    auto screen = screenOfContainer();
    c.open(*screen);
    // Fatal, so that a route that opened nothing, or opened two screens, stops here and is not
    // judged by the wrong double below.
    ASSERT_EQ(container->presented.size(), 1u);
    auto made = container->lastPresented();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->nib, c.nib);
    EXPECT_EQ(made->calls, c.calls);
  }
}

TEST_F(BaseScreen, OpenedScreensGetWhatTheyAreToCallBack) {
  auto screen = screenOfContainer();
  screen->showAdvertisingViewWithAd(Any(1), nullptr, nullptr);
  // The double derives its answer from the base screen, so this shows that the router switched the
  // background off before handing the advertisement over.
  EXPECT_FALSE(container->lastPresented()->withBackgroundImage()) << "the advertisement is see-through";

  screen->showPurchaseViewControllerForProduct(Any("prod"), nullptr);
  // The opening screen makes itself the one that closes the purchase dialog;
  // dismissBaseViewController is where that request later arrives. The cast brings both sides to
  // the same protocol pointer type for the comparison, and lock() is needed because the double
  // holds the delegate weakly.
  EXPECT_EQ(container->lastPresented()->dismissDelegate.lock(),
            std::dynamic_pointer_cast<KLDismissBaseVCProtocol>(screen));

  // Kept in a local so that it is still alive when the weak action delegate is locked below. It is
  // a different object from the opening screen, which proves that the delegate passed in is used
  // and not the screen itself.
  auto options = std::make_shared<KLBaseViewController>();
  screen->showOptionsViewForProgram(Any(1), options, {});
  EXPECT_EQ(container->lastPresented()->actionDelegate.lock(),
            std::dynamic_pointer_cast<KLContentOptionsViewControllerDelegate>(options));
}

TEST_F(BaseScreen, AMainScreensRequestGoesThroughTheContentControllerToTheContainer) {
  usePhone();
  container = std::make_shared<ContainerDouble>();
  auto content = std::make_shared<ContentControllerDouble>();
  // Builds the chain screen, content controller, container. The content controller does not
  // present screens itself, so the request has to travel one step further before anything opens.
  content->setDelegate(container);
  auto screen = std::make_shared<KLBaseViewController>();
  screen->setDelegate(content);

  screen->showLivePlayerWithProgramId(Any(42));
  ASSERT_EQ(container->presented.size(), 1u);
  EXPECT_EQ(container->lastPresented()->nib, "KLLivePlayerViewController~iPhone");
  // The programme id comes through the extra step unchanged, and the nib above is the same one a
  // direct request would give on a phone.
  EXPECT_EQ(container->lastPresented()->calls, std::vector<std::string>{"setProgramId 42"});

  // The flag of the options screen is not forwarded.
  screen->showOptionsViewForContent(Any("film"), 2, nullptr, {}, true);
  // The request passed true for the media flag, yet the double below records 0, because the
  // forwarded call carries no such flag and the new screen gets the default.
  EXPECT_EQ(container->lastPresented()->nib, "KLContentOptionsMovieViewController~iPhone");
  EXPECT_EQ(container->lastPresented()->calls.back(), "setIsMediaPlaying 0");

  screen->showOptionsViewForProgram(Any(7), nullptr, {Any(1)});
  EXPECT_EQ(container->lastPresented()->nib, "KLContentOptionsProgramViewController");
  // Three requests, three screens: forwarding neither loses a request nor presents it twice.
  EXPECT_EQ(container->presented.size(), 3u);
}

TEST_F(BaseScreen, SearchOpensOnlyFromAScreenOfTheContainer) {
  container = std::make_shared<ContainerDouble>();
  auto content = std::make_shared<ContentControllerDouble>();
  content->setDelegate(container);
  auto screen = std::make_shared<KLBaseViewController>();
  screen->setDelegate(content);
  // Search differs from the routes above: with a content controller as delegate the request stops
  // at the screen and is not passed on.
  screen->showSearchViewWithSearchDelegate(nullptr);
  EXPECT_TRUE(container->presented.empty());

  // The same request made on the content controller works, since its own delegate is the
  // container.
  content->showSearchViewWithSearchDelegate(nullptr);
  ASSERT_EQ(container->presented.size(), 1u);
  EXPECT_EQ(container->lastPresented()->view()->autoresizingMask(),
            ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
}

TEST_F(BaseScreen, RequestsWithNobodyToAnswerAreDropped) {
  // With no delegate at all, opening and hiding must both return quietly. The calls cover a player
  // without arguments, one with an id, and the dismissal.
  auto alone = std::make_shared<KLBaseViewController>();
  alone->showLivePlayer();
  alone->showMoviePlayerWithMovieId(Any(1), 5);
  alone->hideOptionsView();

  // A delegate that neither presents nor forwards.
  auto deaf = std::make_shared<KLBaseViewController>();
  // The delegate here is a plain base screen that has no delegate of its own, so the request ends
  // there.
  auto screen = std::make_shared<KLBaseViewController>();
  screen->setDelegate(deaf);
  screen->showLivePlayer();
  screen->showParentalControlViewControllerWithParentalDelegate(nullptr);
  screen->hideOptionsView();
  // Nothing can be observed from outside; reaching this line without a crash is the result.
  SUCCEED();
}

TEST_F(BaseScreen, AScreenNotBuiltYetIsLoggedAndNothingOpens) {
  // SetUp has just registered this double, so removing it leaves exactly one nib without a class.
  // TearDown's reset clears the change.
  ui::ClassRegistry::unregisterClass("KLLivePlayerViewController~iPhone");
  usePhone();
  // Capturing starts before the request, so the line written during the lookup is caught.
  platform::testing::LogCapture log;
  auto screen = screenOfContainer();
  screen->showLivePlayer();
  EXPECT_TRUE(container->presented.empty());
  // The message carries the complete nib with its suffix, which tells the missing phone screen
  // apart from the tablet one.
  EXPECT_TRUE(log.contains("Screen KLLivePlayerViewController~iPhone is not there yet"));
}

TEST_F(BaseScreen, ThePhoneSuffixIsChosenOnEveryCall) {
  auto screen = screenOfContainer();
  usePhone();
  screen->showMoviePlayerWithMovieId(Any(1), 5);
  // The idiom changes between two identical requests on the same screen. A suffix remembered from
  // the first call would give the phone nib twice.
  useTablet();
  screen->showMoviePlayerWithMovieId(Any(1), 5);
  ASSERT_EQ(container->presented.size(), 2u);
  EXPECT_EQ(std::dynamic_pointer_cast<RoutedScreenDouble>(container->presented[0])->nib,
            "KLMoviePlayerViewController~iPhone");
  EXPECT_EQ(std::dynamic_pointer_cast<RoutedScreenDouble>(container->presented[1])->nib,
            "KLMoviePlayerViewController");
}

TEST_F(BaseScreen, HidingAskTheContainerToDismissThisScreen) {
  auto screen = screenOfContainer();
  screen->hideOptionsView();
  ASSERT_EQ(container->dismissed.size(), 1u);
  // The screen passes itself as the one to dismiss, so the container knows which of its presented
  // screens to close.
  EXPECT_EQ(container->dismissed.front(), screen);
}

TEST_F(BaseScreen, ThePurchaseDialogIsDismissedAfterAFewTenthsOfASecond) {
  auto screen = screenOfContainer();
  auto dialog = std::make_shared<KLBaseViewController>();
  screen->dismissBaseViewController(dialog);
  // The two waits bracket the delay: nothing may happen by 0.29 seconds, and by 0.31 seconds in
  // total the dismissal must have run.
  wait(0.29);
  EXPECT_TRUE(container->dismissed.empty());
  wait(0.02);
  ASSERT_EQ(container->dismissed.size(), 1u);
  // The dialog handed in is dismissed, not the screen that received the request.
  EXPECT_EQ(container->dismissed.front(), dialog);
}

TEST_F(BaseScreen, ADelayedDismissalGoesToTheDelegateOfThatMoment) {
  auto screen = screenOfContainer();
  auto dialog = std::make_shared<KLBaseViewController>();
  screen->dismissBaseViewController(dialog);
  // A second owner is taken and then released, so the container is destroyed only at
  // first.reset(), with the dismissal already queued. The block then finds no delegate and has to
  // do nothing.
  auto first = container;
  container.reset();  // the container goes away before the dismissal fires
  first.reset();
  wait(0.5);
  // The screen's link to the container has expired by itself; nobody set it to null.
  EXPECT_FALSE(screen->delegate());

  auto second = std::make_shared<ContainerDouble>();
  screen->setDelegate(second);
  screen->dismissBaseViewController(dialog);
  // The delegate is replaced while the dismissal is pending. The second container stays alive, so
  // its empty list shows it was passed over and not merely gone. The first request ran out in the
  // earlier wait, which is why the third container gets one dismissal and not two.
  auto third = std::make_shared<ContainerDouble>();
  screen->setDelegate(third);
  wait(0.5);
  EXPECT_TRUE(second->dismissed.empty());
  EXPECT_EQ(third->dismissed.size(), 1u);
}

TEST_F(BaseScreen, NoDismissalWithADelegateThatCannotDismiss) {
  auto content = std::make_shared<ContentControllerDouble>();
  auto screen = std::make_shared<KLBaseViewController>();
  screen->setDelegate(content);
  // The ability to dismiss is checked when the request is made, and no block is queued if the
  // delegate lacks it. The delegate is then read again when a queued block fires, as the test
  // before this one shows.
  screen->dismissBaseViewController(screen);
  container = std::make_shared<ContainerDouble>();
  screen->setDelegate(container);  // too late: the request was dropped
  wait(0.5);
  EXPECT_TRUE(container->dismissed.empty());
}

TEST_F(BaseScreen, TheErrorAlertHasTheGeneralTitleAndOnlyOK) {
  // The screen is put on the window first, because an alert needs a visible screen to be presented
  // from.
  auto screen = show<KLBaseViewController>();
  screen->showErrorAlert("Could not load the programme.");
  // Presentation takes time, so the driver settles before the topmost screen is asked for, and
  // again after OK is pressed.
  driver().settle();
  auto alert = topScreen<ui::AlertController>();
  ASSERT_TRUE(alert) << explain("no alert");
  auto& texts = KLLocalizationManager::sharedInstance();
  // Title and button are looked up by their keys instead of being written out, so the test holds
  // in whatever language the texts are loaded.
  EXPECT_EQ(alert->title(), texts.getLocalisationForKey("RAZIV_GENERAL_ERROR_DIALOG_TITLE", std::nullopt));
  EXPECT_EQ(alert->message(), "Could not load the programme.");
  ASSERT_EQ(alert->actions().size(), 1u);
  driver().pressAlertButton(texts.getLocalisationForKey("RAZIV_OK", std::nullopt));
  driver().settle();
  EXPECT_FALSE(topScreen<ui::AlertController>());
}

#ifdef LUMIDOR_TESTS_DRAW
// The error alert as the user sees it over the screen's background, on both
// idioms and in both directions: its title, its message and OK all drawn.
TEST_F(BaseScreen, TheErrorAlertsPictureShowsTitleMessageAndOK) {
  for (const Variant& c : kVariants) {
    SCOPED_TRACE(c.name);
    use(c);
    auto screen = show<KLBaseViewController>();
    screen->showErrorAlert("The programme could not be loaded. Please try again later.");
    driver().settle();
    ASSERT_TRUE(topScreen<ui::AlertController>()) << explain("no alert");
    keepPicture("alert-" + std::string(c.name));
    auto picture = platform::render::Renderer().render(*window());
    // A light box in the middle with dark text on it, over the dark theme
    // background.
    const auto bounds = window()->bounds();
    const ui::Point middle{bounds.size.width / 2, bounds.size.height / 2};
    // Sampled 120 points left of the centre. The colour found there serves both as the proof of a
    // light box and as the ground against which the ink is measured below.
    auto box = picture.colorAt({middle.x - 120, middle.y});
    auto corner = picture.colorAt({4, 4});
    ASSERT_TRUE(box && corner);
    // The three channels sum to at most 3, so above 2.7 means an average over 0.9, nearly white.
    // The corner's limit of 0.6 means an average under 0.2, nearly black.
    EXPECT_GT(box->red + box->green + box->blue, 2.7);
    EXPECT_LT(corner->red + corner->green + corner->blue, 0.6);
    // The area is 260 by 160 points and reaches from 90 above the middle to 70 below it. Whatever
    // differs from the box colour counts as ink, so a box without its texts would fail.
    EXPECT_GT(picture.inkIn({middle.x - 130, middle.y - 90, 260, 160}, *box), 400) << "title, message and OK";
    // The theme's background picture fills the screen behind the alert.
    EXPECT_EQ(screen->backgroundImageView()->frame(), screen->view()->bounds());
    driver().pressAlertButton("OK");
    driver().settle();
  }
}
#endif

}  // namespace
}  // namespace lumidor
