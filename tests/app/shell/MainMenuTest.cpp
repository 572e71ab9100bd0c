// The main menu in a stand-in for the content controller: which items the
// theme's switches show, where they sit left to right and right to left on
// a phone and a tablet, the first item selected and its screen shown at
// once, taps on items, the avatar (its sign-out question, its picture from
// the middleware and its reload on event 21), the clock's width and the
// insets on a phone with the notch; and the bar's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "middleware/signin/KLOAuth.h"
#include "core/KLThemeManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/dispatch/RunLoop.h"
#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#endif
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "shell/controls/KLDateWithSearchView.h"
#include "core/KLImageHelper.h"
#include "shell/menu/KLMainMenuItem.h"
#include "shell/menu/KLMainMenuItemView.h"
#include "shell/menu/KLMainMenuViewController.h"
#include "sim/Middleware.h"
#include "support/LogCapture.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Dictionary;

// The item view classes in the order of their positions 0 to 9.
const std::vector<std::string> kItemClasses = {
    "KLDashboardMainMenuItemView",  "KLMyTVMainMenuItemView",          "KLChannelsMainMenuItemView",
    "KLEpgMainMenuItemView",        "KLVODBrowseMainMenuItemView",     "KLMyContentMainMenuItemView",
    "KLPromotionsMainMenuItemView", "KLSubscriptionsMainMenuItemView", "KLSettingsMainMenuItemView",
    "KLDebugMainMenuItemView"};
// Their theme switches, in the same order (the debug item's is the configuration's).
const std::vector<std::string> kTabKeys = {"tab-home",      "tab-whats-on",  "tab-channels",
                                           "tab-tv-guide",  "tab-video",     "tab-my-content",
                                           "tab-promotions", "tab-subscriptions", "tab-settings"};

// Stands in for the content controller: makes the menu by its class name,
// holds it in a bar at its top and hands it the ten items in position
// order once loaded, and writes down what the menu asks of it. It has no
// sign-out and no search screen.
class MenuHostDouble : public ui::ViewController, public KLMainMenuViewControllerDelegate {
 public:
  void viewDidLoad() override {
    KLMainMenuViewController::registerClass();
    menu = std::dynamic_pointer_cast<KLMainMenuViewController>(
        ui::ClassRegistry::makeViewController("KLMainMenuViewController"));
    ASSERT_TRUE(menu);
    auto attachable = std::dynamic_pointer_cast<KLMainMenuAttachable>(menu);
    attachable->setMenuDelegate(std::dynamic_pointer_cast<KLMainMenuViewControllerDelegate>(shared_from_this()));
    addChildViewController(menu);
    menu->view()->setFrame(ui::Rect(0, 0, view()->bounds().size.width, KLMainMenuViewController::menuBarHeight()));
    view()->addSubview(menu->view());
    menu->didMoveToParentViewController(shared_from_this());
    std::vector<std::pair<std::string, long>> items;
    for (std::size_t position = 0; position < kItemClasses.size(); ++position) {
      items.emplace_back(kItemClasses[position], static_cast<long>(position));
    }
    attachable->attachMenuItems(items);
  }

  void showContentViewControllerForTarget(const std::string& target, long presentationType) override {
    shown.emplace_back(target, presentationType);
  }

  std::shared_ptr<KLMainMenuViewController> menu;
  std::vector<std::pair<std::string, long>> shown;
  int logouts = 0;
  int searches = 0;
};

// The same with sign-out and the search screen.
class SigningOutMenuHostDouble : public MenuHostDouble {
 public:
  void logoutCurrentUser() override { ++logouts; }
  void presentSearchView() override { ++searches; }
};

class MainMenu : public platform::testing::ScreenTest {
 protected:
  // Each tab switch on or off, the debug switch, and search on or off.
  void setSwitches(const std::vector<bool>& tabs, bool debug) {
    Dictionary theme;
    for (std::size_t i = 0; i < kTabKeys.size(); ++i) theme[kTabKeys[i]] = Any(tabs[i] ? 1 : 0);
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(theme, false);
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"local.TAB_DEBUG_ENABLED", debug}},
                                                                      true);
  }
  void setSearch(bool on) {
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"search-layout", Any(on ? 1 : 0)}}, false);
  }
  void setDevice(bool pad, bool rtl, ui::Size size) {
    auto& device = ui::Device::currentDevice();
    device.setUserInterfaceIdiom(pad ? ui::UserInterfaceIdiom::pad : ui::UserInterfaceIdiom::phone);
    device.setUserInterfaceLayoutDirection(rtl ? ui::UserInterfaceLayoutDirection::rightToLeft
                                               : ui::UserInterfaceLayoutDirection::leftToRight);
    ui::Screen::mainScreen().setBoundsSize(size);
  }
  std::shared_ptr<MenuHostDouble> open(bool signsOut = true) {
    std::shared_ptr<MenuHostDouble> host;
    if (signsOut) {
      host = show<SigningOutMenuHostDouble>();
    } else {
      host = show<MenuHostDouble>();
    }
    driver().settle();
    return host;
  }
  // The item views of the row, left to right.
  static std::vector<std::shared_ptr<KLMainMenuItemView>> row(const KLMainMenuViewController& menu) {
    std::vector<std::shared_ptr<KLMainMenuItemView>> views;
    for (const auto& subview : menu.menuItemsScrollView()->subviews()) {
      if (auto item = std::dynamic_pointer_cast<KLMainMenuItemView>(subview)) views.push_back(item);
    }
    std::sort(views.begin(), views.end(),
              [](const auto& a, const auto& b) { return a->frame().origin.x < b->frame().origin.x; });
    return views;
  }
  static std::vector<std::string> names(const std::vector<std::shared_ptr<KLMainMenuItemView>>& views) {
    std::vector<std::string> out;
    for (const auto& view : views) out.push_back(view->className());
    return out;
  }
  static bool looksSelected(const KLMainMenuItemView& view) {
    auto& theme = KLThemeManager::sharedInstance();
    return view.backgroundColor() == theme.colorFocusBackground() &&
           view.itemLabel()->textColor() == *theme.colorTextSelected() &&
           view.itemImageView()->tintColor() == *theme.colorMenuHeader();
  }
};

// ---- which items, where ----

TEST_F(MainMenu, ItemsSitInPositionOrderMirroredRightToLeft) {
  const std::vector<bool> all(9, true);
  std::vector<bool> three(9, false);
  three[2] = three[4] = three[8] = true;  // channels, films, settings
  std::vector<bool> noHome = all;
  noHome[0] = false;
  struct Case {
    const char* name;
    bool pad, rtl;
    ui::Size screen;
    std::vector<bool> tabs;
    bool debug;
    std::vector<std::string> leftToRight;  // class names by x
    double firstX;                         // x of the leftmost item
    std::string selected;
  };
  auto reversed = [](std::vector<std::string> v) { return std::vector<std::string>(v.rbegin(), v.rend()); };
  const std::vector<std::string> nine(kItemClasses.begin(), kItemClasses.begin() + 9);
  const std::vector<std::string> threeNames = {"KLChannelsMainMenuItemView", "KLVODBrowseMainMenuItemView",
                                               "KLSettingsMainMenuItemView"};
  const Case cases[] = {
      {"phone, all tabs", false, false, {667, 375}, all, false, nine, 0, "KLDashboardMainMenuItemView"},
      {"phone, all tabs, RTL: overflowing, so from 0", false, true, {667, 375}, all, false, reversed(nine), 0,
       "KLDashboardMainMenuItemView"},
      {"tablet, three", true, false, {800, 600}, three, false, threeNames, 0, "KLChannelsMainMenuItemView"},
      // 800 − 80 avatar − 120 clock = 600 points of row: 600 − 3 × 120 = 240.
      {"tablet, three, RTL", true, true, {800, 600}, three, false, reversed(threeNames), 240,
       "KLChannelsMainMenuItemView"},
      {"phone, three, RTL", false, true, {667, 375}, three, false, reversed(threeNames), 667 - 50 - 84 - 240,
       "KLChannelsMainMenuItemView"},
      {"tablet, no home", true, false, {1024, 768}, noHome,
       false, std::vector<std::string>(kItemClasses.begin() + 1, kItemClasses.begin() + 9), 0,
       "KLMyTVMainMenuItemView"},
      {"phone, debug alone", false, false, {667, 375}, std::vector<bool>(9, false), true,
       {"KLDebugMainMenuItemView"}, 0, "KLDebugMainMenuItemView"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setDevice(c.pad, c.rtl, c.screen);
    setSwitches(c.tabs, c.debug);
    auto host = open();
    auto views = row(*host->menu);
    ASSERT_EQ(names(views), c.leftToRight) << explain("row");
    const double width = c.pad ? 120 : 80;
    const double height = c.pad ? 80 : 50;
    EXPECT_EQ(views.front()->frame().origin.x, c.firstX);
    for (std::size_t i = 0; i < views.size(); ++i) {
      EXPECT_EQ(views[i]->frame(), ui::Rect(c.firstX + static_cast<double>(i) * width, 0, width, height));
      EXPECT_EQ(looksSelected(*views[i]), views[i]->className() == c.selected) << views[i]->className();
    }
    // Indexes count the places in the row from the first placed, the
    // leftmost in both directions.
    for (std::size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i]->index(), 100 + static_cast<long>(i));
    EXPECT_EQ(host->menu->menuItemsScrollView()->contentSize(),
              ui::Size(static_cast<double>(views.size()) * width, height));
    // The first item's screen is shown at once, and only it.
    ASSERT_EQ(host->shown.size(), 1u);
    std::string selectedTarget;
    for (const auto& view : views) {
      if (view->className() == c.selected) selectedTarget = view->targetClassName();
    }
    EXPECT_EQ(host->shown[0].first, selectedTarget);
    EXPECT_EQ(host->shown[0].second, 0);
  }
}

TEST_F(MainMenu, ItemViewsCarryTheirTitlesLabelsIconsAndScreens) {
  setDevice(true, false, {1024, 768});
  setSwitches(std::vector<bool>(9, true), true);
  auto host = open();
  struct Expected {
    const char* title;
    const char* label;
    const char* target;
  };
  const Expected expected[] = {
      {"Home", "menu item dashboard", "KLDashboardViewController"},
      {"My TV", "menu item what's on", "KLMyTVViewController"},
      {"Channels", "menu item channels", "KLChannelsViewController"},
      {"TV guide", "menu item epg", "KLEpgViewController"},
      {"Movies", "menu item video", "KLVODBrowseViewController"},
      {"My content", "menu item my content", "KLMyContentViewController"},
      {"Promotions", "menu item promotions", "KLPromotionsViewController"},
      {"Subscriptions", "menu item subscriptions", "KLSubscriptionsViewController"},
      {"Settings", "menu item settings", "KLSettingsViewController"},
      {"Debug", "menu item debug", "KOLDebugViewController"},
  };
  auto views = row(*host->menu);
  ASSERT_EQ(views.size(), 10u);
  for (std::size_t i = 0; i < views.size(); ++i) {
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(views[i]->itemLabel()->text(), expected[i].title);
    EXPECT_EQ(views[i]->accessibilityLabel(), expected[i].label);
    EXPECT_EQ(views[i]->targetClassName(), expected[i].target);
    EXPECT_EQ(views[i]->targetPresentationType(), 0);
    ASSERT_TRUE(views[i]->itemImageView()->image());
    EXPECT_EQ(views[i]->itemImageView()->image()->renderingMode(), ui::Image::RenderingMode::alwaysTemplate);
    // Icon and title as the tablet's geometry puts them.
    EXPECT_EQ(views[i]->itemImageView()->frame(), ui::Rect(45, 15, 30, 30));
    EXPECT_EQ(views[i]->itemLabel()->frame(), ui::Rect(0, 55, 120, 20));
  }
}

TEST_F(MainMenu, EveryTitleFitsItsItemOnPhoneAndTablet) {
  setSwitches(std::vector<bool>(9, true), true);
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "tablet" : "phone");
    setDevice(pad, false, pad ? ui::Size{1024, 768} : ui::Size{667, 375});
    auto host = open();
    for (const auto& view : row(*host->menu)) {
      const auto& label = view->itemLabel();
      EXPECT_EQ(label->displayedLines(), std::vector<std::string>{*label->text()});
      EXPECT_LE(label->sizeThatFits({1000, 1000}).width, label->frame().size.width) << *label->text();
      EXPECT_LE(label->frame().origin.y + label->frame().size.height, view->bounds().size.height);
    }
  }
}

TEST_F(MainMenu, AnIconKeyWithoutAnImageShowsThePlaceholder) {
  auto view = std::make_shared<KLMainMenuItemView>(ui::Rect(0, 0, 80, 50));
  view->setIcon("noSuchIcon");
  ASSERT_TRUE(view->itemImageView()->image());
  EXPECT_NE(view->itemImageView()->image()->renderingMode(), ui::Image::RenderingMode::alwaysTemplate);
  EXPECT_EQ(view->itemImageView()->image()->size(), ui::imageNamed("AvatarPlaceholder")->size());
  EXPECT_EQ(view->itemImageView()->frame(), ui::Rect(30, 10, 20, 20));  // the phone's geometry
  EXPECT_EQ(view->itemLabel()->frame(), ui::Rect(0, 30, 80, 20));
}

TEST_F(MainMenu, WithEverySwitchOffTheRowStaysEmptyAndNoScreenIsShown) {
  setSwitches(std::vector<bool>(9, false), false);
  auto host = open();
  EXPECT_TRUE(row(*host->menu).empty());
  EXPECT_TRUE(host->shown.empty());
  EXPECT_EQ(host->menu->menuItems().size(), 10u);
  EXPECT_EQ(host->menu->registeredMenuItems().size(), 10u);
  EXPECT_EQ(host->menu->initedMenuItems().size(), 10u);
  EXPECT_EQ(host->menu->menuItemsScrollView()->contentSize(), ui::Size(0, 50));
}

TEST_F(MainMenu, TheRowIsBuiltOnlyWhenTheLastRegisteredItemHasDecided) {
  auto menu = std::make_shared<KLMainMenuViewController>();
  menu->loadViewIfNeeded();
  KLMainMenuItem home("KLDashboardMainMenuItemView", 0, menu);
  KLMainMenuItem tv("KLMyTVMainMenuItemView", 1, menu);
  home.attachToMenu();
  EXPECT_EQ(menu->availableMenuItems().size(), 1u);
  EXPECT_TRUE(row(*menu).empty());
  tv.attachToMenu();
  EXPECT_EQ(names(row(*menu)), (std::vector<std::string>{"KLDashboardMainMenuItemView", "KLMyTVMainMenuItemView"}));
  EXPECT_EQ(menu->availableMenuItemsSorted(), (std::vector<long>{0, 1}));
  // A later item with a position already taken replaces the earlier one.
  EXPECT_EQ(menu->addMenuItem("KLSettingsMainMenuItemView", 1), 1);
  EXPECT_EQ(menu->availableMenuItems().at(1), "KLSettingsMainMenuItemView");
}

TEST_F(MainMenu, EachPlacedItemIsLoggedAndTheFillersCoverBothEnds) {
  std::vector<bool> two(9, false);
  two[1] = two[3] = true;
  setSwitches(two, false);
  platform::testing::LogCapture log;
  auto host = open();
  EXPECT_TRUE(log.contains("Menu item KLMyTVMainMenuItemView added to menu."));
  EXPECT_TRUE(log.contains("Menu item KLEpgMainMenuItemView added to menu."));
  std::vector<ui::Rect> fillers;
  for (const auto& subview : host->menu->menuItemsScrollView()->subviews()) {
    if (!std::dynamic_pointer_cast<KLMainMenuItemView>(subview)) {
      EXPECT_EQ(subview->backgroundColor(), KLThemeManager::sharedInstance().colorDeselected());
      fillers.push_back(subview->frame());
    }
  }
  EXPECT_EQ(fillers, (std::vector<ui::Rect>{{-1000, 0, 1000, 50}, {160, 0, 1000, 50}}));
}

// ---- choosing ----

TEST_F(MainMenu, TappingAnItemSelectsItAndShowsItsScreenAgainAndAgain) {
  auto host = open();
  driver().tap(driver().findByLabel("menu item channels"));
  ASSERT_EQ(host->shown.size(), 2u);
  EXPECT_EQ(host->shown.back(), (std::pair<std::string, long>{"KLChannelsViewController", 0}));
  for (const auto& view : row(*host->menu)) {
    EXPECT_EQ(looksSelected(*view), view->className() == "KLChannelsMainMenuItemView") << view->className();
  }
  // The selected item again: still selected, and the content controller is
  // asked again (it notices the screen is shown already).
  driver().tap(driver().findByLabel("menu item channels"));
  ASSERT_EQ(host->shown.size(), 3u);
  EXPECT_EQ(host->shown.back().first, "KLChannelsViewController");
  EXPECT_TRUE(looksSelected(*std::static_pointer_cast<KLMainMenuItemView>(driver().findByLabel("menu item channels"))));
  auto home = std::static_pointer_cast<KLMainMenuItemView>(driver().findByLabel("menu item dashboard"));
  EXPECT_EQ(home->backgroundColor(), KLThemeManager::sharedInstance().colorDeselected());
  EXPECT_EQ(home->itemLabel()->textColor(), *KLThemeManager::sharedInstance().colorText());
}

TEST_F(MainMenu, ChoosingAnItemScrollsItTowardsTheMiddle) {
  // Nine items of 80 on a phone overflow the room of 533 points: the row
  // shows six whole ones.
  auto host = open();
  auto scroll = host->menu->menuItemsScrollView();
  ASSERT_EQ(scroll->frame().size.width, 6 * 80);
  EXPECT_EQ(scroll->contentOffset().x, 0);
  driver().tap(driver().findByLabel("menu item my content"));  // x 400
  driver().runUntil([&] { return !scroll->isScrollAnimating(); });
  // The rectangle starting half the row (three items) left of it is
  // scrolled into view.
  EXPECT_EQ(scroll->contentOffset().x, 400 - 240);
}

// ---- the avatar ----

TEST_F(MainMenu, TheAvatarAsksBeforeSigningOut) {
  auto host = open();
  auto avatar = std::static_pointer_cast<ui::Button>(driver().findByLabel("avatar button"));
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->backgroundColor(), ui::Color::whiteColor());
  EXPECT_EQ(avatar->layer()->cornerRadius(), avatar->frame().size.width / 2);
  EXPECT_TRUE(avatar->clipsToBounds());
  ASSERT_TRUE(avatar->imageForState(ui::ControlStateNormal));
  EXPECT_EQ(avatar->imageForState(ui::ControlStateNormal)->size(), KLImageHelper::getImageForKey("defaultImageAvatar")->size());

  driver().tap(avatar);
  auto alert = topScreen<ui::AlertController>();
  ASSERT_TRUE(alert) << explain("no question");
  EXPECT_EQ(alert->title(), "Sign out");
  EXPECT_EQ(alert->message(), "Do you want to sign out of this profile?");
  driver().pressAlertButton("Cancel");
  driver().settle();
  EXPECT_EQ(host->logouts, 0);

  driver().tap(avatar);
  driver().pressAlertButton("OK");
  driver().settle();
  EXPECT_EQ(host->logouts, 1);
}

TEST_F(MainMenu, ADelegateWithoutSignOutOrSearchIsNotAsked) {
  setSearch(true);
  auto host = open(false);
  driver().tap(driver().findByLabel("avatar button"));
  driver().pressAlertButton("OK");
  driver().settle();
  driver().tap(driver().findByLabel("search button"));
  EXPECT_EQ(host->logouts, 0);
  EXPECT_EQ(host->searches, 0);
}

TEST_F(MainMenu, WithoutAProfileTheDefaultAvatarStaysAndTheMissingProfileIsLogged) {
  platform::testing::LogCapture log;
  auto host = open();
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return log.contains("Could not get user's profile details!"); },
                                               30));
  EXPECT_FALSE(host->menu->userProfileDetails());
}

// The menu against the simulated middleware, signed in as profile 1001
// with a picture address of its own.
class MainMenuAvatar : public MainMenu {
 protected:
  void SetUp() override {
    MainMenu::SetUp();
    port_ = sim_.start();
    KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port_), "");
    auto access = sim_.signIn(1001);
    user_ = std::make_shared<KLUser>(Any(1001), Any(1));
    user_->setAccessToken(std::make_shared<KLOAuthToken>(access.key, access.secret));
  }
  void signInWithAvatar(std::optional<std::string> url) {
    user_->setAvatarUrl(std::move(url));
    KLUserManager::sharedInstance().activateUser(user_);
  }
  std::size_t avatarRequests(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : sim_.requests()) count += request.path == path ? 1 : 0;
    return count;
  }
  // Waits for the picture loads started so far to come back.
  static bool waitForLoads(std::uint64_t count) {
    return platform::dispatch::runMainUntil([&] { return KLImageHelper::loadsFinished() >= count; }, 30);
  }
  static ui::Size avatarSize(const KLMainMenuViewController& menu) {
    return menu.avatarButton()->imageForState(ui::ControlStateNormal)->size();
  }

  sim::Middleware sim_;
  int port_ = 0;
  std::shared_ptr<KLUser> user_;
};

TEST_F(MainMenuAvatar, TheProfilesPictureReplacesTheDefaultAndEvent21ReloadsIt) {
  signInWithAvatar("/images/avatars/7.png");
  const ui::Size defaultSize = KLImageHelper::getImageForKey("defaultImageAvatar")->size();
  auto host = open();
  ASSERT_TRUE(waitForLoads(1));
  EXPECT_EQ(host->menu->userProfileDetails(), user_);
  EXPECT_EQ(avatarRequests("/images/avatars/7.png"), 1u);
  EXPECT_NE(avatarSize(*host->menu), defaultSize);

  // The profile's data changed: event 21 has the menu load the picture anew.
  user_->setAvatarUrl("/images/avatars/8.png");
  KLEventManager::postEvent(KLEventMenuAvatarUpdate);
  ASSERT_TRUE(waitForLoads(2));
  EXPECT_EQ(avatarRequests("/images/avatars/8.png"), 1u);
}

TEST_F(MainMenuAvatar, NoEmptyOrNullAddressLeavesTheDefaultAvatar) {
  const ui::Size defaultSize = KLImageHelper::getImageForKey("defaultImageAvatar")->size();
  for (std::optional<std::string> url : {std::optional<std::string>("null"), std::optional<std::string>(""),
                                         std::optional<std::string>()}) {
    SCOPED_TRACE(url ? "\"" + *url + "\"" : "none");
    signInWithAvatar(url);
    auto host = open();
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return host->menu->userProfileDetails() != nullptr; }, 30));
    EXPECT_EQ(avatarSize(*host->menu), defaultSize);
  }
  for (const auto& request : sim_.requests()) EXPECT_EQ(request.path.rfind("/images/", 0), std::string::npos);
}

// ---- the clock in the bar ----

TEST_F(MainMenu, TheClockTakesItsOwnWidthUnlessItShowsTheSearchButton) {
  struct Case {
    bool pad, search;
    double width;
  };
  const Case cases[] = {{true, false, 120}, {false, false, 84}, {true, true, 200}, {false, true, 138}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pad ? "tablet" : "phone") + (c.search ? ", search" : ""));
    setDevice(c.pad, false, c.pad ? ui::Size{1024, 768} : ui::Size{667, 375});
    setSearch(c.search);
    auto host = open();
    auto clock = host->menu->dateWithSearchView();
    EXPECT_EQ(clock->viewMode(), c.search ? 1 : 0);
    const double screenWidth = c.pad ? 1024 : 667;
    EXPECT_EQ(clock->frame(), ui::Rect(screenWidth - c.width, 0, c.width, c.pad ? 80 : 50));
    if (!c.search) {
      // One constraint fixes its width, as the visual format writes it.
      ASSERT_EQ(clock->constraints().size(), 1u);
      EXPECT_EQ(clock->constraints()[0]->firstAttribute(), ui::LayoutAttribute::width);
      EXPECT_EQ(clock->constraints()[0]->constant(), c.width);
    }
    // The row shows the whole items its room holds.
    const double item = c.pad ? 120 : 80;
    EXPECT_EQ(host->menu->menuItemsScrollView()->frame().size.width,
              std::floor((screenWidth - (c.pad ? 80 : 50) - c.width) / item) * item);
  }
}

TEST_F(MainMenu, TheSearchButtonOpensTheSearchScreen) {
  setSearch(true);
  auto host = open();
  driver().tap(driver().findByLabel("search button"));
  EXPECT_EQ(host->searches, 1);
}

TEST_F(MainMenu, APhoneWithTheNotchKeepsAvatarAndClock40PointsFromTheEdges) {
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "RTL" : "LTR");
    setDevice(false, rtl, {812, 375});
    ui::Screen::mainScreen().setNativeBoundsSize(ui::Size{1125, 2436});
    auto host = open();
    auto menu = host->menu;
    const double avatarX = rtl ? 812 - 40 - 50 : 40;
    const double clockX = rtl ? 40 : 812 - 40 - 84;
    EXPECT_EQ(menu->avatarView()->frame(), ui::Rect(avatarX, 0, 50, 50));
    EXPECT_EQ(menu->dateWithSearchView()->frame(), ui::Rect(clockX, 0, 84, 50));
    // 598 points of room: seven whole items.
    EXPECT_EQ(menu->menuItemsScrollView()->frame().size.width, 7 * 80);
    int tied = 0;
    for (const auto& constraint : menu->view()->constraints()) {
      if (constraint->firstItem() == menu->avatarView() && constraint->firstAttribute() == ui::LayoutAttribute::leading) {
        EXPECT_EQ(constraint->constant(), 40);
        ++tied;
      }
      if (constraint->firstItem() == menu->dateWithSearchView() &&
          constraint->firstAttribute() == ui::LayoutAttribute::trailing) {
        EXPECT_EQ(constraint->constant(), -40);
        ++tied;
      }
    }
    EXPECT_EQ(tied, 2);
  }
}

#ifdef LUMIDOR_TESTS_DRAW
// A window narrower than a phone's: the row ends where the clock begins and
// scrolls under nothing; a quick flick back to its start comes to rest with
// Home in its place, no gap before it.
TEST_F(MainMenu, ANarrowWindowKeepsTheRowClearOfTheClockAndAFlickBackRestsOnHome) {
  for (const double width : {480.0, 568.0, 600.0}) {
    SCOPED_TRACE(width);
    setDevice(false, false, {width, 320});
    setSearch(true);
    auto host = open();
    auto list = host->menu->menuItemsScrollView();
    const ui::Rect clock = host->menu->dateWithSearchView()->frame();
    EXPECT_LE(list->frame().maxX(), clock.minX() + 0.001) << explain("the row runs under the clock");
    EXPECT_EQ(clock.maxX(), width);
    for (const auto& subview : host->menu->dateWithSearchView()->subviews()) {
      EXPECT_LE(subview->frame().maxX(), clock.width() + 0.001) << explain("the clock draws past its frame");
      EXPECT_GE(subview->frame().minX(), -0.001) << explain("the clock draws over the row");
    }
    keepPicture("menu-narrow-" + std::to_string(int(width)));
    const double end = list->contentSize().width - list->bounds().size.width;
    ASSERT_GT(end, 0);
    driver().dragScrollView(list, {end, 0});
    driver().runUntil([&] { return !list->isDecelerating() && !list->isScrollAnimating(); });
    driver().dragScrollView(list, {0, 0}, {-3000, 0});
    driver().runUntil([&] { return !list->isDecelerating() && !list->isScrollAnimating(); }, 10);
    EXPECT_EQ(list->contentOffset().x, 0) << explain("the flick came to rest away from the start");
    auto items = row(*host->menu);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front()->className(), "KLDashboardMainMenuItemView");
    EXPECT_EQ(items.front()->frame().minX(), 0);
    EXPECT_FALSE(items.front()->isHidden());
    auto picture = platform::render::Renderer().render(*window());
    const ui::Rect home = items.front()->convertRectToView(items.front()->itemLabel()->frame(), nullptr);
    EXPECT_GT(picture.inkIn(home, *KLThemeManager::sharedInstance().colorDeselected()), 20)
        << explain("Home is not drawn after the flick");
    keepPicture("menu-flicked-" + std::to_string(int(width)));
  }
}
#endif

// A row scrolled to its end and then given room for every item (the window
// made wider) shows them all from its start: it kept its offset, the first
// items hidden and a gap before the clock.
TEST_F(MainMenu, AWiderWindowBringsTheRowBackWithinItsRoom) {
  setDevice(false, false, {667, 375});
  setSearch(true);
  auto host = open();
  auto list = host->menu->menuItemsScrollView();
  const double end = list->contentSize().width - list->bounds().size.width;
  ASSERT_GT(end, 0);
  driver().dragScrollView(list, {end, 0});
  driver().runUntil([&] { return !list->isDecelerating() && !list->isScrollAnimating(); });
  ASSERT_GT(list->contentOffset().x, 0);
  for (const ui::Size size : {ui::Size(800, 375), ui::Size(1024, 768)}) {
    SCOPED_TRACE(size.width);
    ui::Window::resizeScreen(size);
    driver().settle();
    const double room = std::max(0.0, list->contentSize().width - list->bounds().size.width);
    EXPECT_LE(list->contentOffset().x, room + 0.001) << explain("the row kept an offset past its end");
  }
  EXPECT_EQ(list->contentOffset().x, 0) << explain("every item fits, yet the row starts past Home");
}

// Small windows, both directions: Movies chosen in a wide window that is
// then made smaller, or chosen in the small window after the row was
// dragged to it, shows whole, and no item of the row is cut by the clock
// or the avatar.
TEST_F(MainMenu, InASmallWindowTheChosenItemShowsWholeAndNoItemIsCut) {
  const ui::Size sizes[] = {{480, 320}, {568, 320}, {667, 375}};
  for (const bool rtl : {false, true}) {
    for (const bool resized : {true, false}) {
      for (const ui::Size size : sizes) {
        const std::string name = std::string(rtl ? "rtl-" : "ltr-") + (resized ? "resized-" : "opened-") +
                                 std::to_string(int(size.width));
        SCOPED_TRACE(name);
        setDevice(false, rtl, resized ? ui::Size{1024, 375} : size);
        setSearch(true);
        auto host = open();
        auto list = host->menu->menuItemsScrollView();
        std::shared_ptr<KLMainMenuItemView> movies;
        for (const auto& item : row(*host->menu))
          if (item->className() == "KLVODBrowseMainMenuItemView") movies = item;
        ASSERT_TRUE(movies);
        if (!resized) {
          const double end = list->contentSize().width - list->bounds().size.width;
          driver().dragScrollView(list, {std::clamp(movies->frame().minX(), 0.0, end), 0});
          driver().runUntil([&] { return !list->isDecelerating() && !list->isScrollAnimating(); });
        }
        ASSERT_TRUE(driver().tap(movies)) << explain("Movies cannot be reached");
        driver().runUntil([&] { return !list->isScrollAnimating(); });
        if (resized) driver().resizeWindow(size);
        ASSERT_TRUE(looksSelected(*movies));
        const ui::Rect shown = list->bounds();
        EXPECT_TRUE(shown.containsRect(movies->frame())) << explain("Movies is not wholly in view");
        for (const auto& item : row(*host->menu)) {
          const ui::Rect frame = item->frame();
          if (frame.maxX() <= shown.minX() || frame.minX() >= shown.maxX()) continue;
          EXPECT_TRUE(shown.containsRect(frame)) << explain(item->className() + " is cut");
        }
        const ui::Rect clock = host->menu->dateWithSearchView()->frame();
        if (rtl) {
          EXPECT_GE(list->frame().minX(), clock.maxX() - 0.001) << explain("the row runs under the clock");
        } else {
          EXPECT_LE(list->frame().maxX(), clock.minX() + 0.001) << explain("the row runs under the clock");
        }
        keepPicture("menu-small-" + name);
      }
    }
  }
}

// What the row shows is whole items from its left edge: none cut at either
// end of the row.
void expectWholeItems(const ui::ScrollView& list, const std::vector<std::shared_ptr<KLMainMenuItemView>>& items,
                      const std::string& when) {
  const ui::Rect shown = list.bounds();
  std::vector<ui::Rect> inView;
  for (const auto& item : items) {
    const ui::Rect frame = item->frame();
    if (frame.maxX() <= shown.minX() + 0.001 || frame.minX() >= shown.maxX() - 0.001) continue;
    EXPECT_TRUE(shown.containsRect(frame)) << item->className() << " is cut " << when << " (offset "
                                           << list.contentOffset().x << ")";
    inView.push_back(frame);
  }
  ASSERT_FALSE(inView.empty()) << when;
  EXPECT_EQ(inView.front().minX(), shown.minX()) << "the first item shown does not start the row " << when;
  EXPECT_LE(inView.back().maxX(), shown.maxX()) << when;
}

// Right to left, a row first laid out wider than its items starts them at
// its leading (right) end; narrowed, they move with it, so every item can
// still be scrolled into view whole, the home item at the far end too.
TEST_F(MainMenu, RightToLeftARowNarrowedAfterAWideStartReachesEveryItem) {
  setDevice(false, true, {1600, 375});
  setSearch(true);
  auto host = open();
  auto list = host->menu->menuItemsScrollView();
  ASSERT_GT(list->bounds().size.width, list->contentSize().width) << explain("the wide row is not wider than its items");
  driver().resizeWindow({667, 375});
  driver().settle();
  ASSERT_LT(list->bounds().size.width, list->contentSize().width) << explain("the narrowed row still holds every item");
  for (const auto& item : row(*host->menu)) {
    const ui::Rect frame = item->frame();
    EXPECT_GE(frame.minX(), -0.001) << explain(item->className() + " lies before the row's content");
    EXPECT_LE(frame.maxX(), list->contentSize().width + 0.001) << explain(item->className() + " lies past the row's end");
  }
  list->setContentOffset({list->contentSize().width - list->bounds().size.width, 0}, false);
  expectWholeItems(*list, row(*host->menu), "at the row's far end");
  keepPicture("menu-rtl-narrowed-after-wide");
}

// The desktop's wheel over the row, sideways or a plain one, moves it a
// whole item a notch, either way, and it rests on whole items; on a phone and
// a tablet, both directions.
TEST_F(MainMenu, AWheelOverTheRowMovesItByWholeItems) {
  struct Case {
    bool plain, pad, rtl;
  };
  std::vector<Case> cases;
  for (const bool plain : {false, true}) {
    for (const bool pad : {false, true}) {
      for (const bool rtl : {false, true}) cases.push_back({plain, pad, rtl});
    }
  }
  for (const auto& [plain, pad, rtl] : cases) {
    SCOPED_TRACE(std::string(plain ? "plain wheel, " : "sideways wheel, ") + (pad ? "tablet" : "phone") +
                 (rtl ? " rtl" : " ltr"));
    setDevice(pad, rtl, pad ? ui::Size{1024, 768} : ui::Size{667, 375});
    setSearch(true);
    auto host = open();
    auto list = host->menu->menuItemsScrollView();
    const double item = KLMainMenuItemView::itemWidth();
    const double end = list->contentSize().width - list->bounds().size.width;
    ASSERT_GT(end, item);
    const ui::Point over = list->convertPointToView(list->bounds().mid(), nullptr);
    // Towards the row's end, notch by notch, then back to its start.
    for (const int notch : {1, -1}) {
      for (int turn = 0; turn < 12; ++turn) {
        const double before = list->contentOffset().x;
        // A notch right, or a plain wheel's towards the person, moves the row on.
        const bool moved = plain ? window()->turnWheel(over, 0, -notch) : window()->turnWheel(over, -notch, 0);
        driver().runUntil([&] { return !list->isScrollAnimating() && !list->isDecelerating(); });
        const std::string when = "after " + std::to_string(turn + 1) + " notches " + (notch > 0 ? "on" : "back");
        expectWholeItems(*list, row(*host->menu), when);
        if (!moved) break;
        EXPECT_GE(std::abs(list->contentOffset().x - before), item - 0.001) << "a notch did not move an item " << when;
      }
      EXPECT_EQ(list->contentOffset().x, notch > 0 ? end : 0);
    }
  }
}

// ---- the bar's picture ----

#ifdef LUMIDOR_TESTS_DRAW
TEST_F(MainMenu, ItsPictureOnPhoneAndTabletLeftToRightAndRightToLeft) {
  struct Case {
    const char* name;
    bool pad, rtl;
  };
  const Case cases[] = {{"phone-ltr", false, false}, {"phone-rtl", false, true},
                        {"tablet-ltr", true, false}, {"tablet-rtl", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setDevice(c.pad, c.rtl, c.pad ? ui::Size{1024, 768} : ui::Size{667, 375});
    setSearch(c.pad);  // the search button on the tablet, the clock alone on the phone
    auto host = open();
    ASSERT_TRUE(driver().findByLabel("menu item channels")) << explain("no channels item");
    driver().tap(driver().findByLabel("menu item channels"));
    driver().runUntil([&] { return !host->menu->menuItemsScrollView()->isScrollAnimating(); });
    keepPicture(std::string("menu-") + c.name);
    auto picture = platform::render::Renderer().render(*window());
    auto& theme = KLThemeManager::sharedInstance();
    auto inWindow = [&](const std::shared_ptr<ui::View>& view) {
      return view->convertRectToView(view->bounds(), window().get());
    };
    // The selected item on its focus colour with its orange title.
    auto channels = std::static_pointer_cast<KLMainMenuItemView>(driver().findByLabel("menu item channels"));
    ui::Rect item = inWindow(channels);
    EXPECT_EQ(picture.colorAt({item.origin.x + 3, item.origin.y + 3}), theme.colorFocusBackground());
    EXPECT_GT(picture.inkIn(inWindow(channels->itemLabel()), *theme.colorFocusBackground()), 20);
    EXPECT_GT(picture.inkIn(inWindow(channels->itemImageView()), *theme.colorFocusBackground()), 20);
    // A deselected one on the bar's colour, its icon and title drawn.
    auto settings = std::static_pointer_cast<KLMainMenuItemView>(driver().findByLabel("menu item dashboard"));
    ASSERT_TRUE(settings);
    ui::Rect other = inWindow(settings);
    {
      EXPECT_EQ(picture.colorAt({other.origin.x + 3, other.origin.y + 3}), theme.colorDeselected());
      EXPECT_GT(picture.inkIn(inWindow(settings->itemLabel()), *theme.colorDeselected()), 20);
    }
    // The avatar: a white circle on the leading side.
    auto avatar = inWindow(host->menu->avatarButton());
    EXPECT_EQ(picture.colorAt({avatar.origin.x + 2, avatar.origin.y + 2}), theme.colorDeselected());  // cut off
    const double bar = KLMainMenuViewController::menuBarHeight();
    if (c.rtl) {
      EXPECT_GE(avatar.origin.x, window()->bounds().size.width - bar);
    } else {
      EXPECT_LE(avatar.origin.x + avatar.size.width, bar);
    }
    // The clock's hour on the trailing side.
    auto clock = host->menu->dateWithSearchView();
    EXPECT_GT(picture.inkIn(inWindow(clock->hourLabel()), *theme.colorDeselected()), 50);
    EXPECT_GT(picture.inkIn(inWindow(clock->dateLabel()), *theme.colorDeselected()), 20);
    if (c.pad) {
      auto search = inWindow(clock->searchButton());
      EXPECT_EQ(picture.colorAt({search.origin.x + search.size.width / 2, search.origin.y + 4}), theme.colorSearch());
    }
  }
}
#endif

}  // namespace
}  // namespace lumidor
