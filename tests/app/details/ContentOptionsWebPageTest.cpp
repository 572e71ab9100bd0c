// The web page screen against the simulated middleware's promotion pages:
// the page loads (10 s at most) and shows, its own button closes the screen
// through the function the screen gives the page, a page that fails leaves
// the screen open to its close button.
#include <gtest/gtest.h>

#include "app/shell/HomeScreenTestSupport.h"
#include "details/KLContentOptionsProgramViewController.h"
#include "details/KLContentOptionsWebViewController.h"
#include "middleware/records/KLProgram.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "sim/Fault.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;

// Runs the web page screen inside the simulated shell. The container double is the screen's
// delegate and records each dismissal, so the tests can tell a closed screen from one left open.
class ContentOptionsWebPage : public testing::ShellScreenTest {
 protected:
  void SetUp() override {
    ShellScreenTest::SetUp();
    // The screen must be registered before open() asks the class registry for it by name.
    KLContentOptionsWebViewController::registerScreen();
  }
  // Made by the routing's name, shown over the recording container.
  std::shared_ptr<KLContentOptionsWebViewController> open(const std::string& path) {
    auto screen = std::dynamic_pointer_cast<KLContentOptionsWebViewController>(
        ui::ClassRegistry::makeViewController("KLContentOptionsWebViewController"));
    EXPECT_TRUE(screen);
    // The address is set before show(): a screen shown without one loads nothing, as the end of
    // the third test checks.
    screen->contentUrl(sim_.baseUrl() + path);
    screen->setDelegate(container);
    return show(screen);
  }
  bool loaded(const KLContentOptionsWebViewController& screen) {
    // An ended load is not the same as a good one, so this is also true for a failed page. The
    // list of loaded addresses must be non-empty too, because a view that has not started yet is
    // not loading either.
    return waitFor([&] { return !screen.webView()->isLoading() && !screen.webView()->loadedURLs().empty(); });
  }
  static bool loaderShown() {
    auto overlay = platform::components::ProgressOverlay::sharedView();
    // The overlay counts as shown when it exists, sits in a view and is not hidden, so one that
    // was never made counts as gone.
    return overlay && overlay->superview() && !overlay->isHidden();
  }
  std::shared_ptr<shelltest::ContainerDouble> container = std::make_shared<shelltest::ContainerDouble>();
};

TEST_F(ContentOptionsWebPage, ThePageShowsAndItsOwnButtonClosesTheScreen) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    // The container is shared by the variants. Without this, a dismissal left from the previous
    // one would satisfy the wait below at once.
    container->dismissed.clear();
    auto screen = open("/pages/football");
    ASSERT_TRUE(loaded(*screen)) << explain("not loaded");
    EXPECT_EQ(screen->webView()->request()->timeoutInterval(), 10);
    EXPECT_EQ(screen->webView()->pageTitle(), "Football all season");
    EXPECT_TRUE(waitFor([] { return !loaderShown(); })) << "the loader goes once the page is in";
    EXPECT_TRUE(driver().findByLabel("content option web view"));
    auto close = std::dynamic_pointer_cast<ui::Button>(driver().findByLabel("close"));
    ASSERT_TRUE(close);
    // The screen's close button is an image without a title, so it is found by its accessibility
    // label.
    EXPECT_EQ(close->currentTitle().value_or(""), "");
    EXPECT_TRUE(close->currentImage());
    driver().settle();
    keepPicture(std::string("content-options-web-page-") + variant.name);

    // The capital matters: "Close" is the page's button, while "close" above is the screen's own.
    ASSERT_TRUE(driver().tap(driver().findByLabel("Close"))) << explain("the page's button");
    ASSERT_TRUE(waitFor([&] { return !container->dismissed.empty(); })) << explain("not closed");
    EXPECT_EQ(container->dismissed.back(), screen);
    EXPECT_FALSE(screen->webView()->delegate()) << "the page no longer reports to a closed screen";
  }
}

TEST_F(ContentOptionsWebPage, AFailedPageLeavesTheScreenOpenToItsCloseButton) {
  // The pattern matches any page name, so the request for /pages/kids loses its connection.
  sim_.addFault("GET", "/pages/{name}", sim::Fault::closedConnection());
  auto screen = open("/pages/kids");
  ASSERT_TRUE(loaded(*screen));
  // No title shows that the load ended without a page.
  EXPECT_FALSE(screen->webView()->pageTitle());
  EXPECT_TRUE(waitFor([] { return !loaderShown(); })) << "the loader goes after a failed page";
  EXPECT_TRUE(container->dismissed.empty()) << "the screen stays open";
  ASSERT_TRUE(driver().tap(screen->closeButton()));
  ASSERT_EQ(container->dismissed.size(), 1u);
}

TEST_F(ContentOptionsWebPage, WithoutADismissingDelegateItDismissesItself) {
  auto host = show(std::make_shared<ui::ViewController>());
  // No delegate is set here, so closing has to take the screen off the host that presents it.
  auto screen = std::make_shared<KLContentOptionsWebViewController>();
  screen->contentUrl(sim_.baseUrl() + "/pages/kids");
  host->presentViewController(screen, false);
  ASSERT_TRUE(loaded(*screen));
  ASSERT_TRUE(waitFor([] { return !loaderShown(); })) << "the loader goes once the page is in";
  // The kids' page closes by a script link.
  ASSERT_TRUE(driver().tap(driver().findByLabel("Back to the app"))) << explain("no link");
  ASSERT_TRUE(waitFor([&] { return !host->presentedViewController(); })) << explain("still shown");

  auto unloaded = show(std::make_shared<KLContentOptionsWebViewController>());
  EXPECT_TRUE(unloaded->webView()->loadedURLs().empty()) << "no address, nothing loaded";
}

TEST(ContentOptionsProgramScreen, KeepsItsOwnCopyOfTheProgramme) {
  auto program = std::make_shared<KLProgram>();
  program->setTitle("News");
  program->setId(platform::base::Any(7));
  auto delegate = std::make_shared<KLBaseViewController>();
  KLContentOptionsProgramViewController screen;
  screen.setupWithProgram(program, delegate);
  // The title is changed after the setup: a screen that kept the caller's object would now read
  // "Changed".
  program->setTitle("Changed");
  ASSERT_TRUE(screen.program());
  EXPECT_NE(screen.program(), program);
  EXPECT_EQ(screen.program()->title(), "News");
  EXPECT_EQ(screen.program()->id().intValue(), 7);
  EXPECT_EQ(screen.actionDelegate(), delegate);
}

}  // namespace
}  // namespace lumidor
