/*
 * Drives the profile list and its PIN fields against a simulated middleware, with one profile of
 * the household already signed in on the device. The tests follow the focus from the stored last
 * user to the PIN field shown, then through typing and Return to a segue or an alert. Stored
 * values, the configuration and the keyboard setting are shared by the whole process, so they are
 * set before the step that reads them, and some tests put them back. One small fixture exercises
 * the list view alone, and the last tests make loading the profiles fail.
 */
#include "SignInScreenTest.h"

#include "core/KLLocalizationManager.h"
#include "core/KLPersistentStorage.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/net/URLError.h"
#include "sim/Fault.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "settings/KLLoginUsersListView.h"
#include "support/LogCapture.h"

namespace lumidor::testing {
namespace {

namespace ui = platform::ui;
using platform::base::Any;

// Marko (1001, the main profile) is signed in on this device; Lana (1002)
// of the same household is not.
class LoginScreen : public SignInScreenTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: signing in below needs the simulator it provides.
    SignInScreenTest::SetUp();
    signInWithPin("482915");
  }

  // Waits until the list is filled, since the profiles arrive after the screen appears. Tests in
  // which loading fails call showScene directly, because this wait would fail them. EXPECT is used
  // since ASSERT cannot stand in a function that returns a value.
  std::shared_ptr<KLLoginViewController> showScreen() {
    auto screen = showScene<KLLoginViewController>("KLLoginViewController");
    EXPECT_TRUE(waitFor([&] { return !screen->userListView()->userList().empty(); })) << explain("no profiles");
    return screen;
  }

  // A user without a name gives an empty string, so positions still match the list.
  static std::vector<std::string> names(const KLLoginViewController& screen) {
    std::vector<std::string> all;
    for (const auto& user : screen.userListView()->userList()) all.push_back(user->name().value_or(""));
    return all;
  }

  // The PIN field of profile `index`, shown or not.
  static std::shared_ptr<ui::TextField> pinField(const KLLoginViewController& screen, long index) {
    // The list tags each PIN field with a base number plus the profile's index, so field 1 is
    // found at kPinFieldTag + 1. The result is null when there is no such view or it is no text
    // field.
    return std::dynamic_pointer_cast<ui::TextField>(
        screen.userListView()->scrollView()->viewWithTag(KLLoginUsersListView::kPinFieldTag + index));
  }

  // The index of the profile whose PIN field shows; -1 for none.
  static long focused(const KLLoginViewController& screen) {
    // Of two profiles with only the second field shown, the loop returns 1. If both show, the
    // first sets found to 0 and the second returns -2, which matches no expected focus, so a
    // double focus fails the test instead of passing as the first.
    long found = -1;
    for (long i = 0; i < static_cast<long>(screen.userListView()->userList().size()); ++i) {
      // Relies on the list having built a field for each profile it holds; the pointer is not
      // checked.
      if (!pinField(screen, i)->isHidden()) {
        if (found >= 0) return -2;
        found = i;
      }
    }
    return found;
  }
};

TEST_F(LoginScreen, ListsTheProfilesByNameAndAsksTheUnauthorisedToAuthorise) {
  auto screen = showScreen();
  // The order is by name, not by id: Lana (1002) comes before Marko (1001). The other tests count
  // on this, with index 0 for Lana and 1 for Marko.
  EXPECT_EQ(names(*screen), (std::vector<std::string>{"Lana", "Marko"}));
  EXPECT_EQ(pinField(*screen, 0)->placeholder(), std::optional<std::string>("Authorize"));
  EXPECT_EQ(pinField(*screen, 1)->placeholder(), std::optional<std::string>("Enter PIN"));
  EXPECT_FALSE(screen->userListView()->userSelectionView()->isHidden());
  EXPECT_FALSE(platform::components::ProgressOverlay::isVisible());
}

// Which profile is in focus when the list is built, and where the list stands.
struct FocusRow {
  const char* name;
  Any remembered;     // under "Client_loginLastUser"; Null for nothing
  long focus;         // -1: none
  double offset;      // the list's offset
};

void PrintTo(const FocusRow& row, std::ostream* os) { *os << row.name; }

class LoginScreenFocus : public LoginScreen, public ::testing::WithParamInterface<FocusRow> {};

TEST_P(LoginScreenFocus, FallsOnTheRememberedProfile) {
  const FocusRow& row = GetParam();
  // Stored before the screen is shown, because the focus is chosen while the list is built. A Null
  // row leaves the storage alone, so that nothing is remembered.
  if (!row.remembered.isNull()) KLPersistentStorage::setObject(row.remembered, KLLoginUsersListView::kLastUserKey);
  auto screen = showScreen();
  EXPECT_EQ(focused(*screen), row.focus) << explain("focus");
  EXPECT_EQ(screen->userListView()->scrollView()->contentOffset().y, row.offset);
  // With no profile in focus there is no avatar to look up.
  if (row.focus >= 0) {
    auto avatar = screen->userListView()->scrollView()->viewWithTag(KLLoginUsersListView::kAvatarTag + row.focus);
    EXPECT_EQ(avatar->alpha(), 1.0);
  }
}

// One profile takes 140 points of scrolling, so focus 1 stands at offset 140 and focus 0 at 0.
// With nothing stored the signed-in Marko is chosen. The id 4711 belongs to nobody in the list,
// and then no profile gets the focus: the list does not fall back to the active one and stays at
// 0.
INSTANTIATE_TEST_SUITE_P(
    Remembered, LoginScreenFocus,
    ::testing::Values(FocusRow{"NothingRememberedFocusesTheActiveProfile", Any(), 1, 140},
                      FocusRow{"RememberedFirstProfile", Any(1002), 0, 0},
                      FocusRow{"RememberedSecondProfile", Any(1001), 1, 140},
                      FocusRow{"RememberedProfileIsGone", Any(4711), -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginScreen, TheProfilePinSignsInAndIsRemembered) {
  auto screen = showScreen();
  // A field's label is the profile's name followed by the placeholder, which is why the one for
  // Lana reads "Lana Authorize".
  auto field = fieldLabelled("Marko Enter PIN");
  ASSERT_TRUE(field) << explain("no PIN field for Marko");
  ASSERT_TRUE(driver().typeText(field, "1234"));
  // The list moved up out of the keyboard's way while the PIN is typed.
  EXPECT_LT(screen->userListView()->scrollView()->frame().origin.y, 375 / 2.0 - 70);
  ASSERT_TRUE(driver().pressReturn());
  ASSERT_TRUE(waitFor([this] { return !performedSegues().empty(); })) << explain("no segue");
  EXPECT_EQ(performedSegues(), std::vector<std::string>{"showContainerView"});
  EXPECT_EQ(KLPersistentStorage::getObjectForKey(KLLoginUsersListView::kLastUserKey).intValue(), 1001);
  EXPECT_EQ(KLUserManager::sharedInstance().getCurrentUser()->id().intValue(), 1001);
}

// At a computer's keyboard (no on-screen keyboard) the PIN field shown is
// the one typed into, without a click, and nothing moves: there is no
// keyboard to make room for, and the next profile stays whole.
TEST_F(LoginScreen, WithoutAnOnScreenKeyboardThePinShownTakesTypingAndTheListStays) {
  // Set before the screen is shown, since the field takes the typing as soon as it appears.
  ui::Keyboard::setOnScreenKeyboardAvailable(false);
  auto screen = showScreen();
  auto list = screen->userListView()->scrollView();
  const double restY = list->frame().origin.y;
  const long shown = focused(*screen);
  ASSERT_GE(shown, 0);
  auto field = pinField(*screen, shown);
  EXPECT_TRUE(field->isFirstResponder()) << explain("the PIN field shown does not take the typing");
  EXPECT_EQ(list->frame().origin.y, restY) << explain("the list jumped up");
  // Goes straight into the field, with no tap before it, which is the behaviour being tested.
  ASSERT_TRUE(field->insertText("1234"));
  EXPECT_EQ(field->text(), "1234");
  EXPECT_EQ(list->frame().origin.y, restY);
  // The setting is global, so it is put back for the tests that follow.
  ui::Keyboard::setOnScreenKeyboardAvailable(true);
}

// A resized window lays the profiles out again: the panel and the strip
// reach the new bottom, the logo, the bar and the profile in it stay in the
// middle of the new height, the bar and the PIN field end inside the new
// width, and the PIN typed so far stays.
TEST_F(LoginScreen, AResizedWindowKeepsTheProfileInTheMiddleAndItsPinFieldWhole) {
  ui::Keyboard::setOnScreenKeyboardAvailable(false);
  auto screen = showScreen();
  const long shown = focused(*screen);
  ASSERT_GE(shown, 0);
  auto field = pinField(*screen, shown);
  // Only part of a PIN, so that the layout changes happen in the middle of typing.
  ASSERT_TRUE(field->insertText("12"));
  auto list = screen->userListView();
  // The views have different parents, so their own frames cannot be compared. This brings them all
  // into the window's coordinates, where the bottom edge equals the window's height.
  auto inWindow = [](const ui::View& view) { return view.convertRectToView(view.bounds(), nullptr); };
  // The window gets smaller, then larger, then in between, so both directions of resizing are
  // covered. The middle moves to 160, 220 and 187.5 in turn.
  for (const ui::Size size : {ui::Size{480, 320}, ui::Size{690, 440}, ui::Size{667, 375}}) {
    SCOPED_TRACE(size.width);
    driver().resizeWindow(size);
    // The new layout has to be finished before positions are measured.
    driver().settle();
    EXPECT_DOUBLE_EQ(inWindow(*screen->transparencyView()).maxY(), size.height) << explain("the panel stops short");
    EXPECT_DOUBLE_EQ(inWindow(*list->transparencyView()).maxY(), size.height) << explain("the strip stops short");
    EXPECT_DOUBLE_EQ(inWindow(*screen->mainLogoImageView()).midY(), size.height / 2) << explain("the logo moved off");
    const ui::Rect bar = inWindow(*list->userSelectionView());
    EXPECT_DOUBLE_EQ(bar.midY(), size.height / 2) << explain("the bar left the middle");
    EXPECT_LE(bar.maxX(), size.width) << explain("the bar runs past the edge");
    const ui::Rect pin = inWindow(*field);
    EXPECT_DOUBLE_EQ(pin.midY(), bar.midY()) << explain("the profile left the bar");
    EXPECT_LE(pin.maxX(), bar.maxX()) << explain("the PIN field runs past the bar");
    EXPECT_EQ(field->text(), "12");
    EXPECT_TRUE(field->isFirstResponder()) << explain("the PIN field no longer takes the typing");
    keepPicture("login-resized-" + std::to_string(static_cast<int>(size.width)));
  }
  ui::Keyboard::setOnScreenKeyboardAvailable(true);
}

TEST_F(LoginScreen, AWrongPinAlwaysSaysTheSameAndTheProfileIsStillRemembered) {
  platform::testing::LogCapture log;
  // Lana is stored first, so finding 1001 at the end shows that the failed attempt itself changed
  // the remembered profile.
  KLPersistentStorage::setObject(Any(1002), KLLoginUsersListView::kLastUserKey);
  showScreen();
  // With Lana remembered the list opens at offset 0. Dragging to 140 brings Marko into focus, so
  // that his PIN field shows and can be typed into.
  driver().dragScrollView(std::dynamic_pointer_cast<ui::ScrollView>(driver().findByClassName("ScrollView")),
                          ui::Point(0, 140));
  ASSERT_TRUE(driver().typeText(fieldLabelled("Marko Enter PIN"), "9999")) << explain("no PIN field for Marko");
  ASSERT_TRUE(driver().pressReturn());
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no alert");
  EXPECT_EQ(alert()->message().value_or(""), "The PIN is not correct.");
  EXPECT_TRUE(performedSegues().empty());
  EXPECT_TRUE(log.contains("Could not login user with id 1001!"));
  EXPECT_EQ(KLPersistentStorage::getObjectForKey(KLLoginUsersListView::kLastUserKey).intValue(), 1001);
}

// Only the middleware's refusal is a wrong PIN: a check that got no verdict
// says why in the user's words and the PIN typed stays.
TEST_F(LoginScreen, APinTheMiddlewareCouldNotCheckIsNotCalledWrong) {
  auto screen = showScreen();
  // Kept because the stalled case lowers this shared setting; the end of the test restores it.
  const auto timeout = static_cast<int>(KLConfigurationManager::sharedInstance().REQUEST_TIMEOUT());
  struct Case {
    const char* name;
    std::function<void()> fault;
    std::string text;
  };
  // The order matters: the last case stops the simulator for good, so a case placed after it would
  // find no middleware to answer. The faults use everyTime() so that a repeated request meets the
  // same failure.
  const Case cases[] = {
      {"server error", [this] { sim_.addFault("GET", "VALIDATE_ACCESS_URL", sim::Fault::withStatus(500).everyTime()); },
       KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_GENERAL_ERROR", std::nullopt)},
      {"stalled",
       [this] {
         // The timeout of 1 runs out long before the answer, which is held back for 60 seconds, so
         // the screen reports a timeout and the test need not wait a minute.
         KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
             platform::base::Dictionary{{"local.REQUEST_TIMEOUT", 1}}, true);
         sim_.addFault("GET", "VALIDATE_ACCESS_URL", sim::Fault::delayed(std::chrono::seconds(60)).everyTime());
       },
       platform::net::urlErrorDescription(platform::net::kURLErrorTimedOut)},
      // The middleware dies after the list was shown.
      {"gone", [this] { sim_.stop(); }, platform::net::urlErrorDescription(platform::net::kURLErrorCannotConnectToHost)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fault set with everyTime() would otherwise still act in the next round.
    sim_.clearFaults();
    c.fault();
    auto field = fieldLabelled("Marko Enter PIN");
    ASSERT_TRUE(field) << explain("no PIN field for Marko");
    // The PIN from the previous round is still in the field, as the check below demands, so it is
    // emptied before typing again.
    field->setText(std::string());
    ASSERT_TRUE(driver().typeText(field, "1234"));
    ASSERT_TRUE(driver().pressReturn());
    ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no alert");
    EXPECT_EQ(alert()->message().value_or(""), c.text);
    EXPECT_EQ(field->text(), "1234");
    keepPicture(std::string("login-pin-not-checked-") + c.name);
    EXPECT_TRUE(performedSegues().empty());
    // The old alert must be gone before the next round, or that round's wait would end at once on
    // the previous message.
    screen->dismissViewControllerAnimated(false);
    ASSERT_TRUE(waitFor([this] { return alert() == nullptr; }));
  }
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.REQUEST_TIMEOUT", timeout}}, true);
}

TEST_F(LoginScreen, AnEmptyPinAsksForIt) {
  showScreen();
  ASSERT_TRUE(driver().typeText(fieldLabelled("Marko Enter PIN"), ""));
  ASSERT_TRUE(driver().pressReturn());
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no alert");
  EXPECT_EQ(alert()->message().value_or(""), "Please enter your PIN.");
  EXPECT_TRUE(sim_.requestsTo("PIN_VALIDATION_URL").empty());
}

TEST_F(LoginScreen, ScrollingMovesTheFocusAndAnUnauthorisedProfileGoesToAuthorisation) {
  auto screen = showScreen();
  auto list = screen->userListView()->scrollView();
  // The list opens on Marko, the active profile; offset 0 is Lana's place.
  driver().dragScrollView(list, ui::Point(0, 0));
  // The focus follows the scrolling with some delay, so it is polled.
  ASSERT_TRUE(waitFor([&] { return focused(*screen) == 0; })) << explain("Lana not in focus");

  ASSERT_TRUE(driver().tap(fieldLabelled("Lana Authorize"))) << explain("no field for Lana");
  // For a profile without authorisation the field acts as a button: the tap leads away and must
  // not start editing.
  EXPECT_FALSE(pinField(*screen, 0)->isEditing());
  // The recorded segue is read directly here, because the destination is needed as well as the
  // identifier.
  ASSERT_EQ(performed_.size(), 1u);
  EXPECT_EQ(performed_[0].identifier, "showAuthorize");
  auto authorisation = std::dynamic_pointer_cast<KLAuthenticationViewController>(performed_[0].destination);
  ASSERT_TRUE(authorisation);
  // This id tells the authorisation screen whom it is for, and there a non-null id brings up
  // Cancel.
  EXPECT_EQ(authorisation->targetUserId().intValue(), 1002);
  EXPECT_TRUE(screen->selectedProfileId().isNull());
}

// The list on its own: with no remembered and no active profile the first
// profile has the focus; an empty list shows the bar and no focus.
class LoginUsersList : public platform::testing::ScreenTest {};

TEST_F(LoginUsersList, FocusesTheFirstProfileWhenNothingIsKnownAndNothingWhenEmpty) {
  auto holder = show<ui::ViewController>();
  auto list = std::make_shared<KLLoginUsersListView>(ui::Rect(200, 0, 440, 375));
  holder->view()->addSubview(list);
  list->setup();
  list->setUserList({std::make_shared<KLUser>(Any(1), Any(1)), std::make_shared<KLUser>(Any(2), Any(1))});
  driver().settle();
  // Looks the field up anew on each call, so after the list is emptied it gives null and not a
  // field kept from before.
  auto field = [&](long i) { return list->scrollView()->viewWithTag(KLLoginUsersListView::kPinFieldTag + i); };
  EXPECT_FALSE(field(0)->isHidden());
  EXPECT_TRUE(field(1)->isHidden());

  // Replacing a filled list must also remove the old rows, which the content height of 0 and the
  // missing field confirm.
  list->setUserList({});
  EXPECT_FALSE(list->userSelectionView()->isHidden());
  EXPECT_EQ(list->scrollView()->contentSize().height, 0);
  EXPECT_FALSE(field(0));
}

// How the profile list fails, and where the user is left.
TEST_F(LoginScreen, ARevokedAuthorisationLeadsToAuthorisingTheDeviceAgain) {
  // A 401 is treated apart from other errors: the user is taken to authorise the device, with no
  // alert in between.
  sim_.addFault("GET", "PROFILES_URL", sim::Fault::withStatus(401));
  auto screen = showScene<KLLoginViewController>("KLLoginViewController");
  ASSERT_TRUE(waitFor([this] { return !performedSegues().empty(); })) << explain("left on an empty list");
  EXPECT_EQ(performedSegues(), std::vector<std::string>{"showAuthorize"});
  EXPECT_FALSE(alert());
}

TEST_F(LoginScreen, AnotherErrorShowsItsTextAndAMissingListItsOwn) {
  sim_.addFault("GET", "PROFILES_URL", sim::Fault::withErrorBody(503, 10000, "Down for maintenance"));
  auto screen = showScene<KLLoginViewController>("KLLoginViewController");
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no alert");
  // The alert shows a fixed sentence; the message in the answer's body does not appear.
  EXPECT_EQ(alert()->message().value_or(""), "Failed to fetch userProfileList!");
  EXPECT_TRUE(performedSegues().empty());
  // The first alert is closed so that the one checked next can only come from showUsers.
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  driver().settle();
  // Called directly to reach the case of a missing list, which has a text different from that of a
  // failed request.
  screen->showUsers(std::nullopt, nullptr);
  ASSERT_TRUE(alert()) << explain("no alert for a missing list");
  EXPECT_EQ(alert()->message().value_or(""), "The list of profiles could not be loaded.");
}

}  // namespace
}  // namespace lumidor::testing
