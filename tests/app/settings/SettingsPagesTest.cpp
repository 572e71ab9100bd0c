#include "SettingsScreenTest.h"
#include <filesystem>
#include <fstream>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLThemeManager.h"
#include "shell/help/KLHelpSettings.h"
#include "core/KLLocalizationManager.h"
#include "core/KLPersistentStorage.h"
#include "core/KLUserStorage.h"
#include "middleware/signin/KLUsersPersistedData.h"
#include "platform/net/URLError.h"
#include "platform/components/BlurView.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Switch.h"
#include "settings/KLSettingsDetailCells.h"
#include "sim/Catalogue.h"
#include "sim/Fault.h"
#include "support/FullDisk.h"
#include "support/LogCapture.h"
#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#endif

namespace lumidor::testing {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Dictionary;

class SettingsPages : public SettingsScreenTest {
 protected:
  void SetUp() override {
    SettingsScreenTest::SetUp();
    signIn();
  }

  // The generic cell of the row with this title on the page shown.
  std::shared_ptr<KLSettingsDetailGenericTableViewCell> rowCell(const std::string& title) {
    return std::dynamic_pointer_cast<KLSettingsDetailGenericTableViewCell>(driver().findByLabel(title));
  }
  std::size_t saves() {
    std::size_t count = 0;
    for (const auto& r : sim_.requestsTo("PROFILES_URL/{profileId}")) count += r.method == "PUT" && r.query.find("pin") == std::string::npos;
    return count;
  }
  std::string lastSaved(const std::string& param) {
    for (auto requests = sim_.requestsTo("PROFILES_URL/{profileId}"); !requests.empty(); requests.pop_back()) {
      const auto& r = requests.back();
      if (r.method != "PUT") continue;
      auto params = r.queryParams();
      auto it = params.find(param);
      return it == params.end() ? std::string("(none)") : it->second;
    }
    return "(no save)";
  }
  void waitForPage(std::uint64_t type) {
    ASSERT_TRUE(waitFor([&] { return currentType() == type && rowCount() > 0 && !platform::components::ProgressOverlay::isVisible(); }))
        << explain("page " + std::to_string(type) + " never showed");
  }
  std::shared_ptr<ui::PickerView> wheel() {
    auto picker = detail()->pickerViewController();
    return picker ? picker->pickerView() : nullptr;
  }
  // Closes the phone's popup as the user does: a tap on the blurred backdrop.
  void tapBackdrop() {
    ASSERT_TRUE(settings()->blurView());
    ASSERT_TRUE(driver().tapAt(settings()->blurView(), ui::Point(10, 10))) << explain("no backdrop");
    driver().settle();
  }
};

TEST_F(SettingsPages, AnEditIsSavedOnceWhenTheUserLeavesTheRowAndTheAppGoingAwaySavesItToo) {
  showSettings();
  auto nickname = rowCell("Nickname");
  ASSERT_TRUE(nickname) << explain("no nickname row");
  nickname->itemTextField()->setText(std::string());
  ASSERT_TRUE(driver().typeText(nickname->itemTextField(), "mare"));
  driver().pressReturn();
  ASSERT_TRUE(waitFor([] { return KLUserManager::sharedInstance().getCurrentUser()->nickname().value_or("") == "mare"; }))
      << explain("the nickname did not change");
  EXPECT_TRUE(detail()->currentMenuSubItem()->shouldUpdate());
  EXPECT_EQ(saves(), 0u);

  clearEvents();
  tapMenuRow("Preferences");
  ASSERT_TRUE(waitFor([this] { return saves() == 1 && countOf(21) == 1; })) << explain("not saved");
  EXPECT_EQ(lastSaved("nickname"), "mare");
  EXPECT_EQ(countOf(30), 1);
  waitForPage(KLSettingsMenuSubItemTypeDefaults);

  // A switch on the defaults page, then the app goes to the background:
  // saved once, and leaving the row afterwards sends nothing again.
  auto subtitles = rowCell("Automatic subtitles");
  ASSERT_TRUE(subtitles) << explain("no subtitles row");
  ASSERT_TRUE(driver().tap(subtitles->itemSwitch()));
  driver().settle();
  KLEventManager::postEvent(KLEventApplicationDidEnterBackground);
  ASSERT_TRUE(waitFor([this] { return saves() == 2; })) << explain("background did not save");
  EXPECT_EQ(lastSaved("auto_sub"), "true");
  tapMenuRow("About me");
  waitForPage(KLSettingsMenuSubItemTypeAboutMe);
  advance(2);
  EXPECT_EQ(saves(), 2u);
}

// Another device changed the profile: once the user manager has the fresh
// record, the push message rebuilds the page shown from it, on the main queue.
TEST_F(SettingsPages, APushedProfileChangeRebuildsThePageShown) {
  showSettings();
  ASSERT_TRUE(rowCell("Nickname")) << explain("no nickname row");
  const std::string before = rowCell("Nickname")->itemTextField()->text();
  ASSERT_NE(before, "elsewhere");
  sim_.catalogue().updateProfile(1001, [](nlohmann::json& p) { p["nickname"] = "elsewhere"; });
  KLUserManager::sharedInstance().refetchUserInfo();
  ASSERT_TRUE(waitFor([] { return KLUserManager::sharedInstance().getCurrentUser()->nickname().value_or("") == "elsewhere"; }));
  EXPECT_EQ(rowCell("Nickname")->itemTextField()->text(), before);  // a page is built once, then shown from memory

  platform::testing::LogCapture log;
  pushResourceChanged("USER_INFO");
  ASSERT_TRUE(waitFor([this] {
    auto cell = rowCell("Nickname");
    return cell && cell->itemTextField()->text() == "elsewhere";
  })) << explain("the page was not rebuilt");
  EXPECT_TRUE(log.contains("Refreshing current View"));
  EXPECT_EQ(currentType(), KLSettingsMenuSubItemTypeAboutMe);
  // A message about something else leaves the page alone.
  pushResourceChanged("RECORDINGS");
  driver().settle();
  EXPECT_EQ(log.count("Refreshing current View"), 1u);
}

// A pushed profile change while a profile's PIN prompt is open never shows
// that profile's page: only what the user already unlocked is rebuilt.
TEST_F(SettingsPages, APushedProfileChangeNeverOpensAProfilePageWithoutItsPin) {
  showSettings();
  tapMenuRow("Lana");
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no parental PIN alert");
  platform::testing::LogCapture log;
  pushResourceChanged("USER_INFO");
  ASSERT_TRUE(waitFor([&] { return log.contains("Not rebuilding a profile's page whose PIN was not given"); }))
      << explain("the push was not heard");
  driver().settle();
  EXPECT_FALSE(detail()->pageForKey(detail()->getItemKey())) << explain("the profile's page was built without its PIN");
  ASSERT_TRUE(alert()) << explain("the prompt went");

  answerAlert("4321");
  waitForPage(KLSettingsMenuSubItemTypeUser);
  // Unlocked, its page is rebuilt by the next push as any other.
  pushResourceChanged("USER_INFO");
  ASSERT_TRUE(waitFor([&] { return log.count("Refreshing current View") >= 2; }));
  waitForPage(KLSettingsMenuSubItemTypeUser);
}

#ifdef LUMIDOR_TESTS_DRAW
// The date of birth's popup shows the date on wheels a person turns: it was
// an empty white box that took no touch. A tap on the year below the one
// chosen turns that wheel on a year, and the row says so.
TEST_F(SettingsPages, TheDateOfBirthShowsItsWheelsAndATapTurnsThem) {
  setLayout(Layout::phone, Direction::ltr);
  showSettings();
  ASSERT_EQ(rowCell("Date of birth")->itemTextField()->text(), "March 17, 1984");
  ASSERT_TRUE(driver().tap(driver().findByLabel("Date of birth"))) << explain("no date row");
  std::shared_ptr<ui::DatePicker> picker;
  ASSERT_TRUE(waitFor([&] {
    auto controller = detail()->pickerViewController();
    picker = controller ? controller->datePicker() : nullptr;
    return picker && !picker->isHidden() && settings()->popupView();
  })) << explain("no date picker");
  driver().settle();
  const ui::Rect frame = picker->convertRectToView(picker->bounds(), nullptr);
  auto picture = platform::render::Renderer().render(*window());
  // The month, the day and the year of the selection: dark text on white.
  for (const double column : {1.0, 3.0, 5.0}) {
    const ui::Rect cell(frame.minX() + frame.width() * column / 6 - 40, frame.midY() - 12, 80, 24);
    EXPECT_GT(picture.inkIn(cell, ui::Color::whiteColor()), 40) << explain("nothing shown in column " + std::to_string(column));
  }
  keepPicture("settings-date-of-birth-phone-ltr");
  ASSERT_TRUE(driver().tapAt(picker, ui::Point(frame.width() * 5 / 6, frame.height() / 2 + ui::PickerView::kDefaultRowHeight)));
  ASSERT_TRUE(waitFor([&] { return rowCell("Date of birth")->itemTextField()->text() == "March 17, 1985"; }))
      << explain("the year did not turn");
  tapBackdrop();
  tapMenuRow("Preferences");
  ASSERT_TRUE(waitFor([this] { return saves() == 1; })) << explain("the date was not saved");
}
#endif

// In the desktop window: Escape closes the popup in front (the PIN view
// brings the page before back, as its backdrop does), and a resize keeps the
// popup centred in the new size.
TEST_F(SettingsPages, EscapeClosesThePopupAndAResizeKeepsItCentred) {
  setLayout(Layout::phone, Direction::ltr);
  showSettings();
  ASSERT_TRUE(driver().tap(driver().findByLabel("Avatar"))) << explain("no avatar row");
  ASSERT_TRUE(waitFor([this] { return wheel() && settings()->popupView(); })) << explain("no avatar picker");
  driver().settle();
  ui::Window::resizeScreen({480, 320});
  driver().settle();
  const ui::Rect bounds = settings()->view()->bounds();
  ASSERT_EQ(bounds.size.width, 480) << explain("the screen kept its size");
  const ui::Rect popup = settings()->popupView()->frame();
  EXPECT_NEAR(popup.midX(), bounds.midX(), 0.5) << explain("the picker stayed where it was");
  EXPECT_NEAR(popup.midY(), bounds.midY(), 0.5);
  EXPECT_TRUE(driver().window()->pressEscapeKey()) << explain("Escape was not taken");
  ASSERT_TRUE(waitFor([this] { return !settings()->popupView(); })) << explain("the picker stayed");

  tapMenuRow("Change PIN");
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no PIN alert");
  answerAlert("1234");
  ASSERT_TRUE(waitFor([this] { return settings()->popupView() != nullptr; })) << explain("no PIN view");
  driver().settle();
  EXPECT_TRUE(driver().window()->pressEscapeKey()) << explain("Escape was not taken");
  ASSERT_TRUE(waitFor([this] { return !settings()->popupView(); })) << explain("the PIN view stayed");
  waitForPage(KLSettingsMenuSubItemTypeAboutMe);
}

TEST_F(SettingsPages, TheReminderAndTheAvatarChosenOnAPhoneAreKeptByTheMiddleware) {
  setLayout(Layout::phone, Direction::ltr);
  showSettings();
  // The avatar: its choices are fetched on the first tap.
  ASSERT_TRUE(driver().tap(driver().findByLabel("Avatar"))) << explain("no avatar row");
  ASSERT_TRUE(waitFor([this] { return wheel() && settings()->popupView(); })) << explain("no avatar picker");
  EXPECT_EQ(sim_.requestsTo("AVATARS_URL").size(), 1u);
  ASSERT_GE(wheel()->numberOfRowsInComponent(0), 2);
  wheel()->spinToRow(1, 0);
  ASSERT_TRUE(waitFor([this] { return detail()->currentMenuSubItem()->shouldUpdate(); }));
  const Any avatarId = KLUserManager::sharedInstance().getCurrentUser()->avatarId();
  ASSERT_FALSE(avatarId.isNull());
  tapBackdrop();
  EXPECT_FALSE(settings()->popupView());

  tapMenuRow("Preferences");
  ASSERT_TRUE(waitFor([this] { return saves() == 1; })) << explain("the avatar was not saved");
  EXPECT_EQ(lastSaved("id_avatar"), std::to_string(avatarId.intValue()));
  waitForPage(KLSettingsMenuSubItemTypeDefaults);
  ASSERT_TRUE(driver().tap(driver().findByLabel("Reminder time"))) << explain("no reminder row");
  ASSERT_TRUE(waitFor([this] { return wheel() && !wheel()->isHidden() && settings()->popupView(); }));
  wheel()->spinToRow(10, 0);
  ASSERT_TRUE(waitFor([this] { return KLUserManager::sharedInstance().getCurrentUser()->autoReminderTime() == 10; }));
  EXPECT_EQ(rowCell("Reminder time")->itemTextField()->text(), "10 min");
  tapBackdrop();
  tapMenuRow("About me");
  ASSERT_TRUE(waitFor([this] { return saves() == 2; })) << explain("the reminder was not saved");
  EXPECT_EQ(lastSaved("auto_reminder_time"), "10");

  // What the middleware answers next time is what was saved.
  ASSERT_TRUE(waitFor([this] { return (*sim_.catalogue().profile(1001))["autoReminderTime"].get<long long>() == 10; }));
  const auto stored = sim_.catalogue().profile(1001);
  EXPECT_EQ((*stored)["autoReminderTime"].get<long long>(), 10);
  EXPECT_EQ((*stored)["idAvatar"].get<long long>(), avatarId.intValue());
}

// A wheel's choice reaches the profile a turn after the wheel stops; a
// person who leaves the page at once still has it saved as the page is
// left, never only at the session's end, and the page they went on to is
// not marked for a change it never had.
TEST_F(SettingsPages, AChoiceThatLandsAfterItsPageWasLeftIsSavedThen) {
  setLayout(Layout::phone, Direction::ltr);
  showSettings();
  tapMenuRow("Preferences");
  waitForPage(KLSettingsMenuSubItemTypeDefaults);
  ASSERT_TRUE(driver().tap(driver().findByLabel("Reminder time"))) << explain("no reminder row");
  ASSERT_TRUE(waitFor([this] { return wheel() && !wheel()->isHidden() && settings()->popupView(); }));
  wheel()->spinToRow(3, 0);
  tapBackdrop();
  tapMenuRow("About me");
  ASSERT_TRUE(waitFor([this] { return saves() == 1; }, 30)) << explain("the choice was not saved as its page was left");
  EXPECT_EQ(lastSaved("auto_reminder_time"), "3");
  waitForPage(KLSettingsMenuSubItemTypeAboutMe);
  EXPECT_FALSE(detail()->currentMenuSubItem()->shouldUpdate()) << "About me was marked for the reminder's change";
  ASSERT_TRUE(waitFor([this] { return (*sim_.catalogue().profile(1001))["autoReminderTime"].get<long long>() == 3; }));
}

// A language chosen on the Preferences page: the notice says it applies at
// the next start, the code is kept on the device for the profile, and
// nothing is marked for saving on the middleware.
TEST_F(SettingsPages, AChosenLanguageIsKeptOnTheDeviceWithANoticeAndNothingToSave) {
  setLayout(Layout::phone, Direction::ltr);
  showSettings();
  tapMenuRow("Preferences");
  waitForPage(KLSettingsMenuSubItemTypeDefaults);
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  const auto before = user->languageIsoCode();
  ASSERT_TRUE(driver().tap(driver().findByLabel("Language"))) << explain("no language row");
  ASSERT_TRUE(waitFor([this] { return wheel() && !wheel()->isHidden() && settings()->popupView(); })) << explain("no wheel");
  ASSERT_GE(wheel()->numberOfRowsInComponent(0), 2);
  const long row = wheel()->selectedRowInComponent(0) == 0 ? 1 : 0;
  wheel()->spinToRow(row, 0);
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no notice");
  EXPECT_EQ(alert()->title(), "Notice");
  EXPECT_EQ(alert()->message(), KLLocalizationManager::sharedInstance().getLocalisationForKey(
                                    "RAZIV_SETTINGS_ITEM_SYSTEM_INFO_NOTIFICATION_CHANGE_LANG", std::nullopt));
  const auto after = user->languageIsoCode();
  EXPECT_TRUE(after && !after->empty());
  EXPECT_NE(after, before) << "the chosen code is not kept";
  EXPECT_FALSE(detail()->currentMenuSubItem()->shouldUpdate()) << "a language is nothing to save";
  ASSERT_TRUE(driver().pressAlertButton("OK"));
}

// Personal data turned off: the name reads only, and nickname, e-mail,
// address, date of birth, gender, telephone and message are not shown.
TEST_F(SettingsPages, WithoutPersonalDataTheNameReadsOnlyAndThePersonalRowsGo) {
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.PERSONAL_DATA_VISIBLE", false}}, true);
  ASSERT_FALSE(KLConfigurationManager::sharedInstance().PERSONAL_DATA_VISIBLE());
  showSettings();
  waitForPage(KLSettingsMenuSubItemTypeAboutMe);
  const auto* page = detail()->pageForKey(std::to_string(KLSettingsMenuSubItemTypeAboutMe));
  ASSERT_TRUE(page);
  ASSERT_FALSE(page->items.empty());
  EXPECT_EQ(page->items[0]->type(), 1u);
  EXPECT_FALSE(page->items[0]->editable()) << "the name can be edited";
  for (const auto& item : page->items) {
    EXPECT_TRUE(item->type() < 2 || item->type() > 9 || item->type() == 6) << "row " << item->type() << " shown";
  }
  EXPECT_TRUE(rowCell("Avatar")) << explain("the avatar went too");
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.PERSONAL_DATA_VISIBLE", true}}, true);
}

// Event 20 as the cells post it, and what it changes.
struct EditRow {
  const char* name;
  Any type;
  const char* value;
  std::function<std::string(const KLUser&)> read;
  const char* expected;
  bool marks;
};

void PrintTo(const EditRow& row, std::ostream* os) { *os << row.name; }

class SettingsEdits : public SettingsPages, public ::testing::WithParamInterface<EditRow> {};

TEST_P(SettingsEdits, ChangeTheProfileAndMarkTheRow) {
  const EditRow& row = GetParam();
  showSettings();
  detail()->currentMenuSubItem()->setShouldUpdate(false);
  KLEventManager::postEvent(KLEventSettingsDidUpdateDetailItem, Dictionary{{"value", row.value}, {"type", row.type}});
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  waitFor([&] { return row.read(*user) == row.expected; }, 3);
  EXPECT_EQ(row.read(*user), row.expected);
  EXPECT_EQ(detail()->currentMenuSubItem()->shouldUpdate(), row.marks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsEdits,
    ::testing::Values(
        EditRow{"Nickname", Any(2), "mare", [](const KLUser& u) { return u.nickname().value_or("-"); }, "mare", true},
        EditRow{"NicknameCleared", Any(2), "", [](const KLUser& u) { return u.nickname().value_or("-"); }, "", true},
        EditRow{"NameNeverCleared", Any(1), "", [](const KLUser& u) { return u.name().value_or("-"); }, "Marko", false},
        EditRow{"GenderFemale", Any(7), "Female", [](const KLUser& u) { return std::to_string(u.gender()); }, "2", true},
        EditRow{"GenderMale", Any(7), "Male", [](const KLUser& u) { return std::to_string(u.gender()); }, "1", true},
        EditRow{"TvRecommendOff", Any(10), "off", [](const KLUser& u) { return u.tvRecommend() ? "on" : "off"; }, "off", true},
        EditRow{"AutoAudioOn", Any(16), "on", [](const KLUser& u) { return u.autoAudio() ? "on" : "off"; }, "on", true},
        EditRow{"NextProgramInfo", Any(14), "on",
                [](const KLUser& u) {
                  return std::string(u.isNextProgramInfoEnabled() ? "on" : "off") +
                         (KLUserStorage::getNextProgramInfoEnabledFlagForUserId(u.id()) ? "/kept" : "/lost");
                },
                "on/kept", true},
        EditRow{"AnotherString", Any("something"), "x", [](const KLUser& u) { return u.nickname().value_or("-"); }, "marko", true},
        EditRow{"NoType", Any(), "x", [](const KLUser& u) { return u.nickname().value_or("-"); }, "marko", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsPages, ChangingThePinAsksTheOldOneAndChecksBothEntries) {
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      Dictionary{{"user.MIN_PIN_SIZE", 4}, {"user.MAX_PIN_SIZE", 8}}, true);
  showSettings();
  // A wrong PIN brings About me back with the error.
  tapMenuRow("Change PIN");
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no PIN alert");
  EXPECT_TRUE(alert()->textFields().front()->isSecureTextEntry());
  answerAlert("0000");
  ASSERT_TRUE(waitFor([this] { return overlayStatus() == "The PIN is not correct."; })) << explain("no error");
  EXPECT_EQ(currentType(), KLSettingsMenuSubItemTypeAboutMe);
  ASSERT_TRUE(waitFor([] { return !platform::components::ProgressOverlay::isVisible(); }));

  tapMenuRow("Change PIN");
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  answerAlert("1234");
  ASSERT_TRUE(waitFor([this] { return settings()->popupView() != nullptr; })) << explain("no PIN view");
  auto pinView = detail()->pinViewController();
  auto first = pinView->firstPinTextField();
  auto second = pinView->secondPinTextField();
  auto enter = [&](const std::shared_ptr<ui::TextField>& field, const std::string& pin) {
    field->setText(pin);
    field->becomeFirstResponder();
    driver().pressReturn();
    driver().settle();
  };
  // 3 and 9 characters: the length message names the bounds; the field empties.
  enter(first, "123");
  EXPECT_EQ(overlayStatus(), "The PIN must have from 4 to 8 digits.");
  EXPECT_EQ(first->text(), "");
  enter(first, "123456789");
  EXPECT_EQ(first->text(), "");
  EXPECT_FALSE(first->isHidden());
  // 4 passes; a retype that differs goes back to the first entry.
  enter(first, "2468");
  EXPECT_TRUE(first->isHidden());
  EXPECT_FALSE(second->isHidden());
  enter(second, "1357");
  EXPECT_EQ(overlayStatus(), "The PINs do not match.");
  EXPECT_FALSE(first->isHidden());
  EXPECT_TRUE(second->isHidden());
  // 8 characters twice: the popup closes at once, the PIN is sent.
  enter(first, "24682468");
  enter(second, "24682468");
  EXPECT_FALSE(settings()->popupView());
  ASSERT_TRUE(waitFor([this] { return overlayStatus() == "The PIN was changed."; })) << explain("no success");
  const auto stored = sim_.catalogue().profile(1001);
  EXPECT_EQ((*stored)["_systemPin"].get<std::string>(), "24682468");
}

// The length message comes from a downloaded file: its directives are
// filled with the two bounds, never read as a format of their own.
TEST(SettingsPinLengthText, FillsOnlyTheNumberDirectives) {
  struct Row {
    const char* text;
    const char* expected;
  };
  const Row rows[] = {
      {"From %ld to %ld digits.", "From 4 to 8 digits."},
      {"%2$ld-%1$ld", "8-4"},
      {"%@ %@", "4 8"},
      {"%s %n %x %ld %ld %ld", "%s %n %x 4 8 %ld"},
      {"100%% of %d", "100% of 4"},
      {"ends with %", "ends with %"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(KLSettingsPinViewController::lengthErrorText(row.text, 4, 8), row.expected) << row.text;
  }
}

// A PIN check the middleware does not answer is no wrong PIN: the page
// behind it stays closed and the failure is said as it is, on the PIN
// alert's road and on the profile page's own.
TEST_F(SettingsPages, APinCheckTheMiddlewareFailsSaysSoAndNotThatThePinIsWrong) {
  showSettings();
  sim_.addFault("GET", "VALIDATE_ACCESS_URL", sim::Fault::withStatus(500).everyTime());
  auto& texts = KLLocalizationManager::sharedInstance();
  const std::string wrong = texts.getLocalisationForKey("RAZIV_SETTINGS_ITEM_SECURITY_PIN_VALIDATION_ERROR", std::nullopt);
  for (const char* row : {"Change PIN", "Lana"}) {
    SCOPED_TRACE(row);
    tapMenuRow(row);
    ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no PIN alert");
    // The row asked for is the page while its PIN is checked; the failure
    // may be back before the alert has gone, so this is looked at first.
    ASSERT_NE(currentType(), KLSettingsMenuSubItemTypeAboutMe);
    answerAlert("1234");
    // The server's failure, or the request's time running out on a slow
    // machine: either is said as it is.
    ASSERT_TRUE(waitFor([&] { return currentType() == KLSettingsMenuSubItemTypeAboutMe && !overlayStatus().empty(); }))
        << explain("the failure was not said");
    EXPECT_NE(overlayStatus(), wrong);
    ASSERT_TRUE(waitFor([] { return !platform::components::ProgressOverlay::isVisible(); }));
  }
}

TEST_F(SettingsPages, AProfilePageAsksTheParentalPinAndSavesTheHiddenChannels) {
  showSettings();
  tapMenuRow("Lana");
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no parental PIN alert");
  EXPECT_FALSE(alert()->textFields().front()->isSecureTextEntry()) << "typed in the clear";
  EXPECT_EQ(alert()->textFields().front()->placeholder().value_or(""), "");
  answerAlert("1111");
  ASSERT_TRUE(waitFor([this] { return overlayStatus() == "The PIN is not correct."; })) << explain("no error");
  EXPECT_EQ(currentType(), KLSettingsMenuSubItemTypeAboutMe);
  ASSERT_TRUE(waitFor([] { return !platform::components::ProgressOverlay::isVisible(); }));

  tapMenuRow("Lana");
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  answerAlert("4321");
  waitForPage(KLSettingsMenuSubItemTypeUser);
  auto rows = detail()->getDetailsItemsForMenuSubItem(detail()->currentMenuSubItem());
  ASSERT_TRUE(rows);
  ASSERT_GE(rows->size(), 4u);
  // Deletable: the delete row, the age, the caption, then the channels.
  EXPECT_EQ((*rows)[0]->type(), KLSettingsDetailsItemTypeUserDelete);
  EXPECT_EQ((*rows)[1]->inputText(), "12");
  EXPECT_EQ((*rows)[2]->type(), KLSettingsDetailsItemTypeCaption);
  auto channelRow = (*rows)[3];
  EXPECT_EQ(channelRow->selectedIndex(), 0);
  // The first channel is hidden by its switch; leaving the page saves it.
  auto cell = std::dynamic_pointer_cast<KLSettingsDetailChannelTableViewCell>(
      detail()->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(3, 0)));
  ASSERT_TRUE(cell) << explain("no channel row");
  ASSERT_TRUE(driver().tap(cell->parentalHiddenSwitch()));
  EXPECT_EQ(channelRow->selectedIndex(), 1);
  clearEvents();
  tapMenuRow("About me");
  ASSERT_TRUE(waitFor([this] { return countOf(4) == 1; })) << explain("not saved");
  auto posts = sim_.requestsTo("USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}");
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.back().method, "POST");
  const auto form = posts.back().formParams();
  const auto list = form.find("list");
  ASSERT_NE(list, form.end());
  EXPECT_EQ(list->second, std::to_string(channelRow->itemId().intValue()));
  const auto stored = sim_.catalogue().profile(1002);
  EXPECT_EQ((*stored)["ageRating"].get<long long>(), 12);
}

// A profile's PIN prompt answered wrong brings About me back: the menu's
// current row follows it, so an edit made there is saved when the user
// moves on, as any other.
TEST_F(SettingsPages, AnEditAfterAWrongPinPromptIsSavedWhenTheUserMovesOn) {
  showSettings();
  tapMenuRow("Lana");
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no parental PIN alert");
  answerAlert("1111");
  ASSERT_TRUE(waitFor([this] { return overlayStatus() == "The PIN is not correct."; })) << explain("no error");
  ASSERT_TRUE(waitFor([] { return !platform::components::ProgressOverlay::isVisible(); }));
  waitForPage(KLSettingsMenuSubItemTypeAboutMe);

  auto nickname = rowCell("Nickname");
  ASSERT_TRUE(nickname) << explain("no nickname row");
  nickname->itemTextField()->setText(std::string());
  ASSERT_TRUE(driver().typeText(nickname->itemTextField(), "mare"));
  driver().pressReturn();
  ASSERT_TRUE(waitFor([] { return KLUserManager::sharedInstance().getCurrentUser()->nickname().value_or("") == "mare"; }))
      << explain("the nickname did not change");
  tapMenuRow("Preferences");
  ASSERT_TRUE(waitFor([this] { return saves() == 1; })) << explain("the edit was not saved");
  EXPECT_EQ(lastSaved("nickname"), "mare");
}

// The disk is full: a choice kept on the device that could not be written
// says so, the app goes on with it, and what was saved before stays.
TEST_F(SettingsPages, ASettingThatCouldNotBeSavedOnAFullDiskSaysSo) {
  showSettings();
  tapMenuRow("Preferences");
  waitForPage(KLSettingsMenuSubItemTypeDefaults);
  auto next = rowCell("Next programme information");
  ASSERT_TRUE(next) << explain("no next-programme row");
  const bool before = next->itemSwitch()->isOn();
  KLUserStorage::persistNextProgramInfoEnabled(before, Any(1001));
  KLPersistentStorage::waitForPendingWrites();

  platform::testing::FullDisk full;
  ASSERT_TRUE(full.isFull());
  ASSERT_TRUE(driver().tap(next->itemSwitch()));
  KLPersistentStorage::waitForPendingWrites();
  const bool shown = waitFor([this] { return alert() != nullptr; });
  full.release();
  ASSERT_TRUE(shown) << explain("the failure was not said");
  // Said as a person can act on it, never by the store file's name.
  EXPECT_EQ(alert()->message().value_or(""),
            KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_SETTINGS_SAVE_ERROR_NO_SPACE", std::nullopt))
      << explain("");
  // The app goes on with the choice; the disk keeps what was saved before.
  EXPECT_EQ(KLUserManager::sharedInstance().getCurrentUser()->isNextProgramInfoEnabled(), !before);
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  KLPersistentStorage::resetForTesting();
  EXPECT_EQ(KLUserStorage::getNextProgramInfoEnabledFlagForUserId(Any(1001)), before);
}

// A reminder time whose save fails, as the middleware fails it: the user is
// told why, and the page shows (and the next start finds) what the middleware
// holds; one that was applied before its answer was lost is simply kept.
struct FailedSave {
  const char* name;
  sim::Fault fault;
  bool applied;
  bool stalls;
};

void PrintTo(const FailedSave& row, std::ostream* os) { *os << row.name; }

class SettingsFailedSaves : public SettingsPages, public ::testing::WithParamInterface<FailedSave> {
 protected:
  void TearDown() override {
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"local.REQUEST_TIMEOUT", 120}}, true);
    SettingsPages::TearDown();
  }
  std::size_t readBacks() {
    std::size_t count = 0;
    for (const auto& r : sim_.requestsTo("PROFILES_URL/{profileId}")) count += r.method == "GET";
    return count;
  }
};

TEST_P(SettingsFailedSaves, TheUserIsToldAndThePageShowsWhatTheMiddlewareHolds) {
  const FailedSave& row = GetParam();
  setLayout(Layout::phone, Direction::ltr);
  // A stalled answer ends at the request's own time-out, shortened here.
  if (row.stalls) {
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"local.REQUEST_TIMEOUT", 1}}, true);
  }
  showSettings();
  tapMenuRow("Preferences");
  waitForPage(KLSettingsMenuSubItemTypeDefaults);
  ASSERT_EQ(rowCell("Reminder time")->itemTextField()->text(), "5 min");
  ASSERT_TRUE(driver().tap(driver().findByLabel("Reminder time"))) << explain("no reminder row");
  ASSERT_TRUE(waitFor([this] { return wheel() && !wheel()->isHidden() && settings()->popupView(); }));
  wheel()->spinToRow(1, 0);
  ASSERT_TRUE(waitFor([this] { return rowCell("Reminder time")->itemTextField()->text() == "1 min"; }));
  tapBackdrop();

  sim_.addFault("PUT", "PROFILES_URL/{profileId}", row.fault);
  const std::size_t readBefore = readBacks();
  clearEvents();
  tapMenuRow("About me");
  ASSERT_TRUE(waitFor([this] { return saves() == 1 && countOf(21) == 1; })) << explain("the save never ended");
  EXPECT_EQ(lastSaved("auto_reminder_time"), "1");
  EXPECT_EQ(readBacks(), readBefore + 1) << "what the middleware holds is read back";
  const long held = (*sim_.catalogue().profile(1001))["autoReminderTime"].get<long long>();
  EXPECT_EQ(held, row.applied ? 1 : 5);
  const std::string shown = row.applied ? "1 min" : "5 min";
  if (row.applied) {
    driver().settle();
    EXPECT_FALSE(alert()) << explain("a change the middleware holds was called unsaved");
  } else {
    ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("the failure was not said");
    const std::string reason =
        row.stalls ? platform::net::urlErrorDescription(platform::net::kURLErrorTimedOut)
                   : KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_GENERAL_ERROR", std::nullopt);
    EXPECT_EQ(alert()->message().value_or(""), "Your changes could not be saved. " + reason);
    keepPicture(std::string("settings-save-failed-") + row.name);
    ASSERT_TRUE(driver().pressAlertButton("OK"));
  }
  EXPECT_EQ(KLUserManager::sharedInstance().getCurrentUser()->autoReminderTime(), held);
  tapMenuRow("Preferences");
  waitForPage(KLSettingsMenuSubItemTypeDefaults);
  EXPECT_EQ(rowCell("Reminder time")->itemTextField()->text(), shown);

  // As after a restart: the profile kept on the device is what the middleware holds.
  KLPersistentStorage::resetForTesting();
  const auto stored =
      KLPersistentStorage::getRecordForKey<KLUsersPersistedData>(KLUserManager::sharedInstance().accessTokenKey());
  ASSERT_TRUE(stored && stored->getAuthorizedUserById(Any(1001)));
  EXPECT_EQ(stored->getAuthorizedUserById(Any(1001))->autoReminderTime(), held);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFailedSaves,
    ::testing::Values(FailedSave{"ServerError", sim::Fault::withStatus(500), false, false},
                      FailedSave{"Stalled", sim::Fault::delayed(std::chrono::seconds(120)), false, true},
                      FailedSave{"AppliedThenServerError", sim::Fault::withStatus(500).afterCarryingOut(), true, false},
                      FailedSave{"AppliedThenStalled", sim::Fault::delayed(std::chrono::seconds(120)).afterCarryingOut(),
                                 true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither saved nor read back: the values last saved stand, and the user is told.
TEST_F(SettingsPages, ASaveThatCannotBeReadBackKeepsWhatWasLastSaved) {
  setLayout(Layout::tablet, Direction::rtl);
  showSettings();
  tapMenuRow("Preferences");
  waitForPage(KLSettingsMenuSubItemTypeDefaults);
  auto subtitles = rowCell("Automatic subtitles");
  ASSERT_TRUE(subtitles) << explain("no subtitles row");
  const bool before = subtitles->itemSwitch()->isOn();
  ASSERT_TRUE(driver().tap(subtitles->itemSwitch()));
  ASSERT_TRUE(waitFor([&] { return KLUserManager::sharedInstance().getCurrentUser()->autoSubtitle() != before; }));
  sim_.addFault("PUT", "PROFILES_URL/{profileId}", sim::Fault::withStatus(500));
  sim_.addFault("GET", "PROFILES_URL/{profileId}", sim::Fault::withStatus(503).everyTime());
  tapMenuRow("About me");
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("the failure was not said");
  keepPicture("settings-save-failed-tablet-rtl");
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  EXPECT_EQ(KLUserManager::sharedInstance().getCurrentUser()->autoSubtitle(), before);
  sim_.clearFaults();
  tapMenuRow("Preferences");
  waitForPage(KLSettingsMenuSubItemTypeDefaults);
  EXPECT_EQ(rowCell("Automatic subtitles")->itemSwitch()->isOn(), before);
}

TEST_F(SettingsPages, AHiddenListThatCouldNotBeReadIsNeverOverwritten) {
  sim_.addFault("GET", "USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}", sim::Fault::withStatus(503).everyTime());
  showSettings();
  tapMenuRow("Lana");
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  answerAlert("4321");
  waitForPage(KLSettingsMenuSubItemTypeUser);
  auto cell = std::dynamic_pointer_cast<KLSettingsDetailChannelTableViewCell>(
      detail()->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(3, 0)));
  ASSERT_TRUE(cell) << explain("no channel row");
  ASSERT_TRUE(driver().tap(cell->parentalHiddenSwitch()));
  clearEvents();
  tapMenuRow("About me");
  ASSERT_TRUE(waitFor([this] { return countOf(4) == 1; })) << explain("not saved");
  for (const auto& r : sim_.requestsTo("USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}")) EXPECT_NE(r.method, "POST");
}

TEST_F(SettingsPages, DevicesListThisOneFirstAndDeletingAnotherRemovesItsRow) {
  showSettings();
  tapMenuRow("Manage devices");
  waitForPage(KLSettingsMenuSubItemTypeDevicesManage);
  const auto* page = detail()->pageForKey("10");
  ASSERT_TRUE(page);
  ASSERT_GE(page->items.size(), 2u);
  EXPECT_NE(page->items[0]->inputText().find("(this device)"), std::string::npos) << page->items[0]->inputText();
  for (std::size_t i = 2; i < page->items.size(); ++i) {
    EXPECT_LE(page->items[i - 1]->inputText(), page->items[i]->inputText());
  }
  // A set-top box has no delete button; the second row's device goes.
  const auto before = page->items.size();
  std::shared_ptr<KLSettingsDetailDeviceTableViewCell> target;
  for (long row = 1; row < static_cast<long>(before) && !target; ++row) {
    auto cell = std::dynamic_pointer_cast<KLSettingsDetailDeviceTableViewCell>(
        detail()->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(row, 0)));
    if (cell && !cell->deleteButton()->isHidden()) target = cell;
  }
  ASSERT_TRUE(target) << explain("no deletable device");
  const auto deviceId = target->deviceId().intValue();
  ASSERT_TRUE(driver().tap(target->deleteButton()));
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no delete alert");
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  ASSERT_TRUE(waitFor([&] { return detail()->pageForKey("10")->items.size() == before - 1; })) << explain("row kept");
  EXPECT_EQ(detail()->tableView()->numberOfRowsInSection(0), static_cast<long>(before - 1));
  EXPECT_FALSE(sim_.catalogue().device(deviceId));
  EXPECT_EQ(host_->logoutsAndRemovals, 0);
}

TEST_F(SettingsPages, DeletingThisDeviceSignsOut) {
  showSettings();
  tapMenuRow("Manage devices");
  waitForPage(KLSettingsMenuSubItemTypeDevicesManage);
  auto cell = std::dynamic_pointer_cast<KLSettingsDetailDeviceTableViewCell>(
      detail()->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(cell);
  ASSERT_TRUE(driver().tap(cell->deleteButton()));
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  // The theme package kept on the device goes before the sign-out.
  const std::string theme = KLThemeManager::p_localThemeStoragePath();
  std::filesystem::create_directories(theme);
  std::ofstream(theme + "/theme.plist") << "kept";
  bool themeKeptAtSignOut = true;
  host_->onLogoutAndRemoval = [&] { themeKeptAtSignOut = std::filesystem::exists(theme); };
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  ASSERT_TRUE(waitFor([this] { return host_->logoutsAndRemovals == 1; })) << explain("not signed out");
  EXPECT_FALSE(themeKeptAtSignOut) << "signed out before the theme was removed";
}

TEST_F(SettingsPages, TheDeviceIconsFollowTheDeviceType) {
  const std::vector<std::pair<std::int64_t, std::string>> rows = {
      {1, "deviceiPhoneIcon"}, {2, "deviceTabletIcon"}, {3, "deviceAndroidIcon"}, {4, "deviceTabletIcon"},
      {5, "deviceStbIcon"},    {6, "deviceStbIcon"},    {7, ""},                  {0, ""}};
  for (const auto& [type, icon] : rows) EXPECT_EQ(KLSettingsDetailDeviceTableViewCell::iconKeyForDeviceType(type), icon);
}

TEST_F(SettingsPages, SystemInformationShowsTheAppTheMiddlewareAndThisDevice) {
  showSettings();
  tapMenuRow("System information");
  waitForPage(KLSettingsMenuSubItemTypeSystemInfo);
  const auto* page = detail()->pageForKey("12");
  ASSERT_TRUE(page);
  std::vector<std::uint64_t> types;
  for (const auto& item : page->items) types.push_back(item->type());
  EXPECT_EQ(types, (std::vector<std::uint64_t>{28, 29, 30, 31, 32, 33, 34}));
  EXPECT_FALSE(page->items[4]->inputText().empty());
  EXPECT_EQ(page->items[6]->selectedIndex(), 0);

  // The clear-help switch: every screen shows its help again.
  auto& help = KLHelpSettings::sharedInstance();
  for (std::uint64_t screen = 1; screen <= 6; ++screen) help.setHelpShownForScreen(screen);
  auto clearHelp = rowCell("Show help again");
  ASSERT_TRUE(clearHelp) << explain("no clear-help row");
  ASSERT_TRUE(driver().tap(clearHelp->itemSwitch()));
  ASSERT_TRUE(waitFor([&] {
    for (std::uint64_t screen = 1; screen <= 6; ++screen) {
      if (!help.shouldShowHelpForScreen(screen)) return false;
    }
    return true;
  })) << explain("a screen's help stays shown");
}

// The category picker: a switch turned off and on again is no change, and
// the caller's dictionary stays as it was.
TEST(SettingsCategoryPicker, ReportsOnlyWhatChanged) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, bool>> switches;  // category, on
    Dictionary expected;
  };
  const Dictionary held{{"10", Any(7)}, {"11", Any(7)}};
  const std::vector<Row> rows = {
      {"Nothing", {}, Dictionary{}},
      {"LeaveOne", {{"10", false}}, Dictionary{{"10", "-"}}},
      {"JoinOne", {{"12", true}}, Dictionary{{"12", "+"}}},
      {"OffAndOnAgain", {{"10", false}, {"10", true}}, Dictionary{}},
      {"OnAndOffAgain", {{"12", true}, {"12", false}}, Dictionary{}},
      {"Both", {{"11", false}, {"12", true}}, Dictionary{{"11", "-"}, {"12", "+"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto picker = std::make_shared<KLSettingsPickerViewController>();
    const Any original(held);
    picker->setData({}, KLSettingsPickerTypeChannelCategories, original);
    for (const auto& [id, on] : row.switches) {
      on ? picker->addToListChannelCategoryId(Any(std::atoll(id.c_str())))
         : picker->removeFromListChannelCategoryId(Any(std::atoll(id.c_str())));
    }
    EXPECT_EQ(picker->getSelectedData(), row.expected);
    EXPECT_EQ(*original.getDictionary(), held);
  }
}

}  // namespace
}  // namespace lumidor::testing
