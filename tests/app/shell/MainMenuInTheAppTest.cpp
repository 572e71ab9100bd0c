// The main menu in the signed-in app against the simulated middleware, as a
// subscriber moves through it: from home to Subscriptions by the menu, into
// a subscription's details and back; the row shows whole items all along,
// on a phone and a tablet, left to right and right to left.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BaseScreenDoubles.h"
#include "HomeScreenTestSupport.h"
#include "core/KLThemeManager.h"
#include "details/KLContentOptionsSubscriptionViewController.h"
#include "details/KLSubscriptionsViewController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "shell/KLContainerViewController.h"
#include "shell/KLContentViewController.h"
#include "shell/KLSegueIdentifiers.h"
#include "shell/menu/KLMainMenuItemView.h"
#include "shell/menu/KLMainMenuViewController.h"

namespace lumidor::testing {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Dictionary;

class MainMenuInTheApp : public HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    KLMainMenuViewController::registerClass();
    ui::ClassRegistry::registerClass<doubles::KLDashboardViewController>("KLDashboardViewController");
    ui::ClassRegistry::registerClass<doubles::KLMyTVViewController>("KLMyTVViewController");
    KLSubscriptionsViewController::registerScreen();
    KLContentOptionsSubscriptionViewController::registerScreen();
    // Search on gives the wider clock and so a tighter row: on the 667-point phone 667 − 50 avatar
    // − 138 clock leaves 479 points, which is five whole items of 80.
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"search-layout", Any(1)}}, false);
  }

  // The device and the screen are shared objects that keep their values between passes, so all
  // three settings are written each time, and before showApp lays anything out.
  void setDevice(bool pad, bool rtl) {
    auto& device = ui::Device::currentDevice();
    device.setUserInterfaceIdiom(pad ? ui::UserInterfaceIdiom::pad : ui::UserInterfaceIdiom::phone);
    device.setUserInterfaceLayoutDirection(rtl ? ui::UserInterfaceLayoutDirection::rightToLeft
                                               : ui::UserInterfaceLayoutDirection::leftToRight);
    ui::Screen::mainScreen().setBoundsSize(pad ? ui::Size{1024, 768} : ui::Size{667, 375});
  }

  // The signed-in app as the sign-in screens open it, its menu built.
  std::shared_ptr<KLMainMenuViewController> showApp() {
    auto segue = storyboard_->segueWithIdentifier(kShowContainerViewSegue, nullptr);
    auto container = std::dynamic_pointer_cast<KLContainerViewController>(segue->destinationViewController());
    show(container);
    ui::flushAnimations();
    advance(0.001);  // the menu items come a moment after the view loads
    auto content = std::dynamic_pointer_cast<KLContentViewController>(container->currentDetailViewController());
    // A null result here, or from the cast below, stops the test at its check of the menu.
    if (!content) return nullptr;
    return std::dynamic_pointer_cast<KLMainMenuViewController>(content->mainMenuViewController());
  }

  // Covers both kinds of movement, an animated scroll after a choice and the glide after a drag;
  // false means the row was still moving when the wait ended.
  bool atRest(const ui::ScrollView& list) {
    return driver().runUntil([&] { return !list.isScrollAnimating() && !list.isDecelerating(); });
  }

  // Whole items from the row's left edge, none cut at either end.
  void expectWholeItems(const KLMainMenuViewController& menu, const std::string& when) {
    const auto& list = *menu.menuItemsScrollView();
    // The bounds' origin is the scroll offset, so this rectangle can be compared directly with the
    // item frames.
    const ui::Rect shown = list.bounds();
    std::vector<ui::Rect> inView;
    for (const auto& subview : list.subviews()) {
      auto item = std::dynamic_pointer_cast<KLMainMenuItemView>(subview);
      // The row also holds plain filler views beyond both ends, which are not items and must not
      // be measured.
      if (!item) continue;
      const ui::Rect frame = item->frame();
      // An item that merely touches an edge counts as out of view: with 80 to 480 shown, the item
      // at 0 to 80 is skipped, while one at 60 to 140 is kept and fails as cut.
      if (frame.maxX() <= shown.minX() + 0.001 || frame.minX() >= shown.maxX() - 0.001) continue;
      EXPECT_TRUE(shown.containsRect(frame)) << explain(item->className() + " is cut " + when);
      inView.push_back(frame);
    }
    // Also guards front() and back() below, which need at least one item.
    ASSERT_FALSE(inView.empty()) << when;
    // Subview order need not follow x, and right to left it may run the other way.
    std::sort(inView.begin(), inView.end(), [](const auto& a, const auto& b) { return a.minX() < b.minX(); });
    // Catches a gap before the first item, which the check for cut items would let through.
    EXPECT_EQ(inView.front().minX(), shown.minX()) << explain("the first item shown does not start the row " + when);
    EXPECT_LE(inView.back().maxX(), shown.maxX()) << when;
  }
};

TEST_F(MainMenuInTheApp, FromASubscriptionsDetailsBackToSubscriptionsTheRowShowsWholeItems) {
  for (const bool pad : {false, true}) {
    for (const bool rtl : {false, true}) {
      const std::string name = std::string(pad ? "tablet" : "phone") + (rtl ? "-rtl" : "-ltr");
      SCOPED_TRACE(name);
      setDevice(pad, rtl);
      auto menu = showApp();
      ASSERT_TRUE(menu);
      auto list = menu->menuItemsScrollView();
      auto item = driver().findByLabel("menu item subscriptions", true);
      ASSERT_TRUE(item);
      // Dragged into view as a thumb does, then chosen.
      const double end = std::max(0.0, list->contentSize().width - list->bounds().size.width);
      if (!list->bounds().containsRect(item->frame())) {
        // The clamp keeps the target within the scrollable range: nine items of 80 in a 400-point
        // row end at offset 320, so an item at 560 is dragged to 320 and shows whole there.
        driver().dragScrollView(list, {std::clamp(item->frame().minX(), 0.0, end), 0});
        ASSERT_TRUE(atRest(*list));
      }
      expectWholeItems(*menu, "after the drag");
      ASSERT_TRUE(driver().tap(item)) << explain("Subscriptions cannot be reached");
      ASSERT_TRUE(waitFor([&] { return driver().findByLabel("Lumidor Osnovni") != nullptr; })) << explain("no tile");
      // Choosing an item can scroll the row by itself, so it has to come to rest again before it
      // is measured.
      ASSERT_TRUE(atRest(*list));
      expectWholeItems(*menu, "in Subscriptions");
      ASSERT_TRUE(driver().tap(driver().findByLabel("Lumidor Osnovni")));
      ASSERT_TRUE(waitFor([&] { return driver().findByLabel("subscription poster") != nullptr; })) << explain("no details");
      driver().settle();
      ASSERT_TRUE(driver().tap(driver().findByLabel("close"))) << explain("no close");
      ASSERT_TRUE(driver().runUntil([&] { return driver().findByLabel("subscription poster") == nullptr; }))
          << explain("the details stayed");
      // The menu and list are still the ones found at the start, so this measures the same row
      // after the details have gone.
      ASSERT_TRUE(atRest(*list));
      expectWholeItems(*menu, "back from the details");
      keepPicture("menu-back-from-subscription-" + name);
    }
  }
}

}  // namespace
}  // namespace lumidor::testing
