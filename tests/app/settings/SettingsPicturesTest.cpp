// The settings screen as a person sees it, on a phone and a tablet, left to
// right and right to left: the menu beside the detail table (on the
// trailing side in right-to-left), the pages, the picker (a popover on a
// tablet, the blurred popup on a phone), the PIN-change view and the
// parental unlock screen. LUMIDOR_SCREEN_PICTURES=DIR keeps each picture
// there; LUMIDOR_UPDATE_DOC_PICTURES=1 refreshes the one docs/UI.md shows.
#ifdef LUMIDOR_TESTS_DRAW
#include "SettingsScreenTest.h"

#include <cstdlib>

#include "app/shell/BaseScreenDoubles.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/PopoverPresentationController.h"
#include "settings/KLParentalControlViewController.h"
#include "settings/KLSettingsDetailCells.h"
#include "support/SourceTree.h"

namespace lumidor::testing {
namespace {

namespace ui = platform::ui;

// One parameter of the suite: each test below runs once for every pairing of layout and direction
// listed at the end of the file.
struct SettingsPictureRow {
  Layout layout;
  Direction direction;
};

// Gives "phone-ltr", "tablet-rtl" and so on. The same text ends the picture names and, without its
// dash, names the test runs, so two rows must not give the same suffix.
std::string suffixOf(const SettingsPictureRow& row) {
  return std::string(row.layout == Layout::phone ? "phone" : "tablet") + (row.direction == Direction::ltr ? "-ltr" : "-rtl");
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing run would print the parameter as raw bytes.
void PrintTo(const SettingsPictureRow& row, std::ostream* os) { *os << suffixOf(row); }

class SettingsPictures : public SettingsScreenTest, public ::testing::WithParamInterface<SettingsPictureRow> {
 protected:
  // The base SetUp comes first because it starts the simulated middleware and points the
  // configuration at its port, which signIn needs. The layout is set before a test shows its first
  // screen.
  void SetUp() override {
    SettingsScreenTest::SetUp();
    setLayout(GetParam().layout, GetParam().direction);
    signIn();
  }
  // Frames of views with different parents can be compared only in one coordinate system, here the
  // window's.
  ui::Rect inWindow(const ui::View& view) const { return view.convertRectToView(view.bounds(), nullptr); }
  // The page and the run both go into the name, as in "settings-devices-phone-rtl", so the four
  // runs don't overwrite each other's pictures.
  void keep(const std::string& page) { keepPicture("settings-" + page + "-" + suffixOf(GetParam())); }
  // The type alone is not enough: rowCount stays 0 until the table agrees with the page's data,
  // and a progress overlay would still cover the picture. It returns void because ASSERT_TRUE
  // needs that, and a failed wait ends this helper, not the test that called it.
  void waitForPage(std::uint64_t type) {
    ASSERT_TRUE(waitFor([&] {
      return currentType() == type && rowCount() > 0 && !platform::components::ProgressOverlay::isVisible();
    })) << explain("page never showed");
  }
};

// One walk through the pages in a fixed order. Each picture is taken after a wait for its page,
// picker, alert or popup, and the picker must be closed again before the next menu row is tapped.
TEST_P(SettingsPictures, EveryPageShowsBesideTheMenu) {
  const bool rtl = GetParam().direction == Direction::rtl;
  const bool pad = GetParam().layout == Layout::tablet;
  showSettings();
  const ui::Rect menuFrame = inWindow(*menu()->tableView());
  const ui::Rect detailFrame = inWindow(*detail()->tableView());
  EXPECT_EQ(menuFrame.size.width, pad ? 280 : 160);
  EXPECT_FALSE(menuFrame.intersects(detailFrame)) << explain("menu and detail overlap");
  EXPECT_TRUE(window()->bounds().containsRect(menuFrame));
  EXPECT_TRUE(window()->bounds().containsRect(detailFrame));
  // Comparing with !rtl covers both directions in one line: the menu must start further left than
  // the table in left-to-right, and must not in right-to-left.
  EXPECT_EQ(menuFrame.origin.x < detailFrame.origin.x, !rtl) << explain("the menu is on the wrong side");
  // The text of every row is drawn inside its cell.
  auto picture = platform::render::Renderer().render(*window());
  for (const auto& cell : driver().findAll<KLSettingsDetailGenericTableViewCell>()) {
    const ui::Rect label = inWindow(*cell->itemLabel());
    // Rows scrolled wholly or partly out of the window, and rows without a caption, have no full
    // text to look for.
    if (!window()->bounds().containsRect(label) || !cell->itemLabel()->text()) continue;
    // The point just inside the label's corner is taken as the background colour, against which
    // inkIn then measures the text.
    const auto background = picture.colorAt(ui::Point(label.origin.x + 1, label.origin.y + 1));
    ASSERT_TRUE(background);
    EXPECT_GT(picture.inkIn(label, *background), 20) << explain("no text for " + *cell->itemLabel()->text());
    // Rows that show no entry field keep it hidden, and its frame then says nothing about the
    // layout.
    if (!cell->itemTextField()->isHidden()) {
      EXPECT_FALSE(label.intersects(inWindow(*cell->itemTextField()))) << explain("caption over the field");
    }
  }
  keep("about-me");
  // An unset variable gives null and an empty one fails *update, so both leave the file alone. Of
  // the four runs the left-to-right tablet alone writes it, from the picture rendered above before
  // any row was tapped.
  if (const char* update = std::getenv("LUMIDOR_UPDATE_DOC_PICTURES");
      update && *update && pad && !rtl) {
    ASSERT_TRUE(picture.writePNG(lumidor_test::sourcePath("docs/settings-screen.png")));
  }

  tapMenuRow("Preferences");
  waitForPage(KLSettingsMenuSubItemTypeDefaults);
  ASSERT_TRUE(driver().tap(driver().findByLabel("Reminder time")));
  // The picker's existence doesn't prove that it is shown. On a tablet it must have a presenting
  // controller, on a phone the settings screen must hold a popup.
  ASSERT_TRUE(waitFor([this, pad] {
    auto picker = detail()->pickerViewController();
    return picker && picker->pickerView() && (pad ? picker->presentingViewController() != nullptr : settings()->popupView() != nullptr);
  })) << explain("no picker");
  keep("defaults-picker");
  if (pad) {
    // The popover keeps off the screen's edges; its arrow points at the row.
    const ui::Rect popover = inWindow(*detail()->pickerViewController()->view());
    constexpr double margin = ui::PopoverPresentationController::kEdgeMargin;
    EXPECT_TRUE(window()->bounds().insetBy(margin, margin).containsRect(popover)) << explain("popover at the edge");
    const ui::Rect row = inWindow(*driver().findByLabel("Reminder time"));
    // Both heights are in window coordinates; the arrow may miss the middle of the row by 2 points
    // at most.
    EXPECT_NEAR(detail()->popoverViewController()->arrowTip().y, row.midY(), 2);
  }
  // The picker is closed the way it was opened: a presented popover is dismissed, the phone's
  // popup is hidden by the settings screen.
  if (pad) {
    detail()->pickerViewController()->dismissViewControllerAnimated(false);
  } else {
    settings()->hidePopup();
  }
  driver().settle();

  tapMenuRow("All programmes");
  waitForPage(KLSettingsMenuSubItemTypeChannelCategory);
  keep("channel-category");

  tapMenuRow("Manage devices");
  waitForPage(KLSettingsMenuSubItemTypeDevicesManage);
  keep("devices");

  tapMenuRow("System information");
  waitForPage(KLSettingsMenuSubItemTypeSystemInfo);
  keep("system-info");

  // This profile's page opens after its PIN is given, so the alert is pictured first and answered
  // afterwards.
  tapMenuRow("Lana");
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  keep("parental-pin-alert");
  answerAlert("4321");
  waitForPage(KLSettingsMenuSubItemTypeUser);
  keep("profile");

  tapMenuRow("Change parental PIN");
  // The PIN is asked again here, although it has just opened the profile's page.
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  answerAlert("4321");
  // Unlike the picker, the PIN view is expected in the settings screen's popup on both layouts, so
  // there is no tablet branch.
  ASSERT_TRUE(waitFor([this] { return settings()->popupView() != nullptr; })) << explain("no PIN view");
  const ui::Rect pinFrame = inWindow(*settings()->popupView());
  EXPECT_TRUE(window()->bounds().containsRect(pinFrame));
  // The lock 5 points in from the view's left edge, in both directions.
  auto pinView = detail()->pinViewController();
  ASSERT_TRUE(pinView);
  const ui::Rect lock = inWindow(*pinView->lockImageView());
  EXPECT_EQ(lock.origin.x - pinFrame.origin.x, 5) << explain("the lock left its corner");
  EXPECT_TRUE(pinFrame.containsRect(lock));
  keep("pin-change");
}

TEST_P(SettingsPictures, TheUnlockScreenFitsItsWindow) {
  // Held by the test until its end, so the delegate outlives every use the screen makes of it
  // here.
  auto container = std::make_shared<shelltest::ContainerDouble>();
  auto screen = std::make_shared<KLParentalControlViewController>();
  screen->setDelegate(container);
  show(screen);
  // The element type is spelled out so that labels, fields and buttons fit in one list as plain
  // views.
  for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
           screen->parentalTitleLabel(), screen->parentalPinTextField(), screen->parentalHelpLabel(),
           screen->unlockButton(), screen->cancelButton()}) {
    EXPECT_TRUE(window()->bounds().containsRect(inWindow(*v))) << explain(v->className() + " is cut");
  }
  const bool rtl = GetParam().direction == Direction::rtl;
  EXPECT_EQ(inWindow(*screen->cancelButton()).origin.x < inWindow(*screen->unlockButton()).origin.x, !rtl);
  keep("parental-unlock");
}

// A profile's parental PIN: its alert stays above the on-screen keyboard
// with OK and Cancel in sight, the digits show as typed, and a wrong PIN is
// said long enough to be read once the alert has gone.
TEST_P(SettingsPictures, AProfilesPinAlertStaysAboveTheKeyboardAndAWrongPinIsSaidToBeRead) {
  showSettings();
  tapMenuRow("Lana");
  // Waits for the keyboard as well as the alert, since its frame is the limit the buttons are
  // measured against.
  ASSERT_TRUE(waitFor([this] { return alert() && ui::Keyboard::isShown(); })) << explain("no PIN alert with its keyboard");
  auto field = alert()->textFields().front();
  // Typed through the driver, where answerAlert would set the text directly, so the digits arrive
  // as a user's would.
  ASSERT_TRUE(driver().typeText(field, "1111"));
  EXPECT_EQ(field->text(), "1111");
  EXPECT_FALSE(field->isSecureTextEntry()) << "typed in the clear";
  // Lets running movement finish before the frames are read.
  driver().settle();
  const double keyboardTop = ui::Keyboard::frame().minY();
  for (const char* title : {"OK", "Cancel"}) {
    auto button = driver().findByLabel(title);
    ASSERT_TRUE(button) << explain(std::string("no ") + title);
    const ui::Rect frame = inWindow(*button);
    // Half a point of slack: with the keyboard's top at 500, a button may end at 500.5.
    EXPECT_LE(frame.maxY(), keyboardTop + 0.5) << explain(std::string(title) + " lies under the keyboard");
    EXPECT_GE(frame.minY(), 0) << explain(std::string(title) + " is above the screen");
  }
  keep("profile-pin");
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  ASSERT_TRUE(waitFor([this] { return overlayStatus() == "The PIN is not correct."; })) << explain("no error");
  keep("profile-pin-wrong");
  // After 3.5 seconds on the test's clock the message must still stand; the wait below then gives
  // it 10 more to go away.
  advance(3.5);
  EXPECT_TRUE(platform::components::ProgressOverlay::isVisible()) << explain("the reason went before it could be read");
  EXPECT_EQ(overlayStatus(), "The PIN is not correct.");
  ASSERT_TRUE(waitFor([] { return !platform::components::ProgressOverlay::isVisible(); }, 10));
  // The wrong PIN opened nothing: the page from before the tap is still the current one.
  EXPECT_EQ(currentType(), KLSettingsMenuSubItemTypeAboutMe);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SettingsPictures,
                         ::testing::Values(SettingsPictureRow{Layout::phone, Direction::ltr}, SettingsPictureRow{Layout::phone, Direction::rtl},
                                           SettingsPictureRow{Layout::tablet, Direction::ltr},
                                           SettingsPictureRow{Layout::tablet, Direction::rtl}),
                         [](const auto& info) {
                           // GoogleTest takes no dashes in test names, so "phone-ltr" becomes
                           // "phoneltr".
                           std::string name = suffixOf(info.param);
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace
}  // namespace lumidor::testing
#endif
