/*
 * Drives the sign-in settings screen through its labels and buttons, against a simulated server,
 * and checks what a save stores and where it leads. LoginSettingsScreen holds the shared steps;
 * two fixtures take rows from a table, one for saves that go through and one for saves refused
 * with an alert, and a third runs the app in a language the screen does not offer. Configuration,
 * users and cache are singletons that the screen and the tests share, so they are prepared before
 * SAVE is tapped and read again afterwards.
 */
#include "SignInScreenTest.h"

#include "core/KLCacheManager.h"
#include "core/KLLocalizationManager.h"
#include "platform/foundation/TextICU.h"
#include "middleware/signin/KLOAuth.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ClassRegistry.h"
#include "settings/KLSignInScreens.h"
#include "shell/controls/KLDropdownSelector.h"

namespace lumidor::testing {
namespace {

namespace ui = platform::ui;
using platform::base::Any;

// Fields are looked up by their English labels, so these work only while the app runs in English;
// LoginSettingsWithoutLanguage runs in "sl" and finds its fields by text key instead.
constexpr const char* kAddressField = "Server address";
constexpr const char* kPortField = "Server port";
constexpr const char* kLanguageField = "App language";

class LoginSettingsScreen : public SignInScreenTest {
 protected:
  std::shared_ptr<KLLoginSettingsViewController> showScreen() {
    return showScene<KLLoginSettingsViewController>("KLLoginSettingsViewController");
  }

  // Profile 1001 stored and active on this device, as after a sign-in.
  void storeProfile() {
    // The simulator issues the token and the local user gets that same key and secret, so the
    // stored profile holds a token the simulator knows.
    auto access = sim_.signIn(1001);
    auto user = std::make_shared<KLUser>(Any(1001), Any(1));
    user->setAccessToken(std::make_shared<KLOAuthToken>(access.key, access.secret));
    ASSERT_TRUE(offMain<bool>([user] { return KLUserManager::sharedInstance().activateUser(user); }));
  }

  // Returns void because ASSERT_TRUE needs it; a failure is recorded and ends this helper, while
  // the calling test carries on.
  void replaceText(const std::string& field, const std::string& text) {
    auto input = fieldLabelled(field);
    ASSERT_TRUE(input) << explain("no field " + field);
    input->setText("");
    ASSERT_TRUE(driver().typeText(input, text));
  }

  // Both conditions are needed: a selector that is no longer hidden but still has height 0 does
  // not count as open. Tests poll this through waitFor instead of checking it once.
  bool listOpen(const KLLoginSettingsViewController& screen) {
    return !screen.languageSelectorView()->isHidden() && screen.languageSelectorView()->frame().size.height > 0;
  }
};

// What the user saves, and where it leads.
struct SaveRow {
  // Becomes the end of the test's name, so it must be unique in the table and made of letters,
  // digits or underscores.
  const char* name;
  bool profileStored;
  bool sameAddress;
  bool samePort;
  const char* segue;
  bool profilesKept;
};

// googletest finds this by argument-dependent lookup, so it has to stay in SaveRow's namespace; a
// failure then shows the row's name and not its raw bytes.
void PrintTo(const SaveRow& row, std::ostream* os) { *os << row.name; }

class LoginSettingsSave : public LoginSettingsScreen, public ::testing::WithParamInterface<SaveRow> {};

// The save is judged by the segue, the stored configuration, the number of profiles and a cache
// entry. OtherPort, for example, types baseUrl() and "8080" with a profile stored, and must end at
// showAuthorize with 0 profiles and no cache entry.
TEST_P(LoginSettingsSave, StoresTheServerAndLeadsOn) {
  const SaveRow& row = GetParam();
  if (row.profileStored) storeProfile();
  // A marker in the cache: whether it can still be read at the end tells if the save emptied this
  // part of the cache.
  KLCacheManager::sharedInstance().setObject(Any(std::string("kept")), "probe", "DEVICE_LIST");
  auto screen = showScreen();
  // The configured server and the current language are there already.
  EXPECT_EQ(fieldLabelled(kAddressField)->text(), std::string(baseUrl()));
  ASSERT_TRUE(screen->selectedLanguage());
  EXPECT_EQ(screen->selectedLanguage()->isoLabel(), "en");

  const std::string address = row.sameAddress ? baseUrl() : "http://10.0.0.9";
  const std::string port = row.samePort ? "" : "8080";
  replaceText(kAddressField, address);
  replaceText(kPortField, port);
  if (row.samePort) {
    // An empty port cannot be saved: the configured one is "", so the
    // unchanged case stores a port first and saves the same again.
    KLConfigurationManager::sharedInstance().updateServerConfig(baseUrl(), "80");
    // The screen opened before that port was stored, so the port has to be typed into its field to
    // match.
    replaceText(kPortField, "80");
  }
  ASSERT_TRUE(driver().tap(driver().findByText("SAVE"))) << explain("no Save");
  ASSERT_TRUE(waitFor([this] { return !performedSegues().empty(); })) << explain("no segue");

  EXPECT_EQ(performedSegues(), std::vector<std::string>{row.segue});
  EXPECT_EQ(KLConfigurationManager::sharedInstance().MIDDLEWARE_ADDRESS(), address);
  // port is still "" in the samePort rows, which is why "80" is named here; OtherPort expects its
  // "8080".
  EXPECT_EQ(KLConfigurationManager::sharedInstance().MIDDLEWARE_ADDRESS_PORT(), row.samePort ? "80" : port);
  EXPECT_EQ(KLConfigurationManager::sharedInstance().USER_LANGUAGE(), "en");
  EXPECT_EQ(KLUserManager::sharedInstance().availableUsers().size(), row.profilesKept ? 1u : 0u);
  const bool cacheKept = KLCacheManager::sharedInstance().objectForKey("probe", "DEVICE_LIST").stringValue() == "kept";
  // The cache follows the server alone, not the profile: SameServerWithoutProfile keeps the marker
  // though it has no user.
  EXPECT_EQ(cacheKept, row.sameAddress && row.samePort);
}

// showLogin needs both a stored profile and an unchanged server, so one row reaches it; lacking
// either leads to showAuthorize.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginSettingsSave,
    ::testing::Values(SaveRow{"SameServerWithProfile", true, true, true, "showLogin", true},
                      SaveRow{"SameServerWithoutProfile", false, true, true, "showAuthorize", false},
                      SaveRow{"OtherAddress", true, false, true, "showAuthorize", false},
                      SaveRow{"OtherPort", true, true, false, "showAuthorize", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Saving with a field left empty: the alert's text, and nothing stored.
struct RefusedRow {
  const char* name;
  const char* address;
  const char* port;
  const char* message;
};

void PrintTo(const RefusedRow& row, std::ostream* os) { *os << row.name; }

class LoginSettingsRefused : public LoginSettingsScreen, public ::testing::WithParamInterface<RefusedRow> {};

// The alert is expected right after the tap, without waiting. In the NoPort row a new address was
// typed, so finding baseUrl() still configured shows that a refused save does not store half of
// the input.
TEST_P(LoginSettingsRefused, SaysWhatIsMissing) {
  const RefusedRow& row = GetParam();
  showScreen();
  replaceText(kAddressField, row.address);
  replaceText(kPortField, row.port);
  ASSERT_TRUE(driver().tap(driver().findByText("SAVE")));
  ASSERT_TRUE(alert()) << explain("no alert");
  EXPECT_EQ(alert()->message().value_or(""), row.message);
  EXPECT_EQ(KLConfigurationManager::sharedInstance().MIDDLEWARE_ADDRESS(), baseUrl());
  advance(1);
  EXPECT_TRUE(performedSegues().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoginSettingsRefused,
    ::testing::Values(RefusedRow{"NoAddress", "", "80", "The server address cannot be empty."},
                      RefusedRow{"NoPort", "http://10.0.0.9", "", "The server port cannot be empty."}),
    [](const auto& info) { return std::string(info.param.name); });

// The app's language is one the screen does not offer: nothing is chosen.
class LoginSettingsWithoutLanguage : public LoginSettingsScreen {
 protected:
  // The language source is set before the base SetUp, so the language is "sl" for whatever that
  // reads; the list of offered languages is cut to "[en]" after it. With no match between the two,
  // selectedLanguage() is null.
  void SetUp() override {
    KLLocalizationManager::setCurrentUserLanguageSource([] { return std::optional<std::string>("sl"); });
    LoginSettingsScreen::SetUp();
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
        platform::base::Dictionary{{"local.AVAILABLE_LANGUAGES", std::string("[en]")}}, true);
  }
  static std::string text(const std::string& key) {
    return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
  }
};

TEST_F(LoginSettingsWithoutLanguage, NothingIsStoredAndTheListOpens) {
  auto screen = showScreen();
  ASSERT_FALSE(screen->selectedLanguage());
  auto address = fieldLabelled(text("RAZIV_SERVER_ADDRESS"));
  auto port = fieldLabelled(text("RAZIV_SERVER_PORT"));
  ASSERT_TRUE(address && port) << explain("no server fields");
  address->setText("");
  ASSERT_TRUE(driver().typeText(address, "http://10.0.0.9"));
  ASSERT_TRUE(driver().typeText(port, "8080"));
  ASSERT_TRUE(driver().tap(driver().findByText(platform::foundation::uppercase(text("RAZIV_SAVE")))));
  ASSERT_TRUE(alert()) << explain("no alert");
  EXPECT_EQ(alert()->message().value_or(""), text("RAZIV_SELECT_PREFERRED_LANGUAGE"));
  // The port was typed into last, so this shows that the refusal also ended its editing.
  EXPECT_FALSE(screen->serverPortInput()->isEditing());
  ASSERT_TRUE(waitFor([&] { return listOpen(*screen); })) << explain("the list did not open");
  EXPECT_EQ(KLConfigurationManager::sharedInstance().MIDDLEWARE_ADDRESS(), baseUrl());
  EXPECT_TRUE(performedSegues().empty());
}

TEST_F(LoginSettingsScreen, TheLanguageListOpensClosesAndPicks) {
  auto screen = showScreen();
  auto field = fieldLabelled(kLanguageField);
  ASSERT_TRUE(field) << explain("no language field");
  EXPECT_EQ(field->text(), std::string("English"));

  // A tap opens the list, with no keyboard, over the buttons.
  driver().tap(field);
  ASSERT_TRUE(waitFor([&] { return listOpen(*screen); })) << explain("the list did not open");
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(screen->languageSelectorView()->frame().size.height, 98);  // two languages
  EXPECT_EQ(screen->saveButton()->alpha(), 0);
  // No row is ticked, even with a language chosen.
  EXPECT_EQ(screen->languageSelectorView()->selectedIndex(), -1);

  // A second tap closes it.
  driver().tap(field);
  ASSERT_TRUE(waitFor([&] { return screen->languageSelectorView()->isHidden(); }));
  EXPECT_EQ(screen->saveButton()->alpha(), 1);

  // Choosing a row shows its name, ticks it and closes the list.
  driver().tap(field);
  ASSERT_TRUE(waitFor([&] { return listOpen(*screen); }));
  ASSERT_EQ(driver().findByText("Slovenščina") != nullptr, true) << explain("no Slovenian row");
  // Rows count from 0 with English first, so row 1 is Slovenian, and selectedIndex goes from -1 to
  // 1.
  ASSERT_TRUE(driver().selectRow(screen->languageSelectorView()->tableView(), ui::IndexPath::indexPathForRow(1, 0)));
  driver().settle();
  EXPECT_EQ(field->text(), std::string("Slovenščina"));
  EXPECT_EQ(screen->selectedLanguage()->isoLabel(), "sl");
  EXPECT_EQ(screen->languageSelectorView()->selectedIndex(), 1);
  EXPECT_TRUE(screen->languageSelectorView()->isHidden());

  // Saved, it is the language of the next start.
  replaceText(kPortField, "80");
  ASSERT_TRUE(driver().tap(driver().findByText("SAVE")));
  ASSERT_TRUE(waitFor([this] { return !performedSegues().empty(); })) << explain("not saved");
  EXPECT_EQ(KLConfigurationManager::sharedInstance().USER_LANGUAGE(), "sl");
}

// Two rows still fit at 98, but seven are cut to the phone's limit of 104; a content height above
// 104 shows that the remaining rows are reached by scrolling.
TEST_F(LoginSettingsScreen, TheListStopsAtItsCapAndScrolls) {
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.AVAILABLE_LANGUAGES", std::string("[en, sl, hr, bs, es, pt_BR, fa]")}}, true);
  EXPECT_EQ(KLLoginSettingsViewController::languageListHeight(2), 98);
  EXPECT_EQ(KLLoginSettingsViewController::languageListHeight(7), 104);
  auto screen = showScreen();
  driver().tap(fieldLabelled(kLanguageField));
  ASSERT_TRUE(waitFor([&] { return listOpen(*screen); }));
  EXPECT_EQ(screen->languageSelectorView()->frame().size.height, 104);
  EXPECT_GT(screen->languageSelectorView()->tableView()->contentSize().height, 104);
  EXPECT_EQ(screen->languageSelectorView()->tableView()->flashScrollIndicatorsCount(), 1);
}

TEST_F(LoginSettingsScreen, OnATabletTheListStopsAt300) {
  // The layout has to be set before the call: languageListHeight is given only the row count, yet
  // its limit depends on the device.
  setLayout(Layout::tablet, Direction::ltr);
  EXPECT_EQ(KLLoginSettingsViewController::languageListHeight(7), 300);
  // From two rows (98) to six (274) is 44 a row; a seventh would give 318, which is why the line
  // above expects the cap of 300.
  EXPECT_EQ(KLLoginSettingsViewController::languageListHeight(6), 274);
}

TEST_F(LoginSettingsScreen, ReturnMovesFromAddressToPortAndThenSaves) {
  auto screen = showScreen();
  // The port is filled first and the address last, so the address has the focus when Return is
  // pressed.
  replaceText(kPortField, "80");
  replaceText(kAddressField, baseUrl());
  driver().pressReturn();
  EXPECT_TRUE(screen->serverPortInput()->isEditing());
  driver().pressReturn();
  ASSERT_TRUE(waitFor([this] { return !performedSegues().empty(); })) << explain("no save");
  EXPECT_EQ(performedSegues(), std::vector<std::string>{"showAuthorize"});
}

TEST_F(LoginSettingsScreen, ClearEmptiesOnlyTheServerFields) {
  auto screen = showScreen();
  ASSERT_TRUE(driver().tap(driver().findByText("CLEAR")));
  EXPECT_EQ(screen->serverAddressInput()->text(), "");
  EXPECT_EQ(screen->serverPortInput()->text(), "");
  EXPECT_EQ(screen->languageInputView()->text(), std::string("English"));
}

// The storyboard's segues make the sign-in screens by their names.
TEST(SignInScreens, AreMadeByTheirNames) {
  // This test has no fixture, so it registers the classes itself before making them. A null cast
  // fails for an unknown name as well as for a wrong class.
  registerSignInScreens();
  EXPECT_TRUE(std::dynamic_pointer_cast<KLLoginSettingsViewController>(
      ui::ClassRegistry::makeViewController("KLLoginSettingsViewController")));
  EXPECT_TRUE(std::dynamic_pointer_cast<KLAuthenticationViewController>(
      ui::ClassRegistry::makeViewController("KLAuthenticationViewController")));
  EXPECT_TRUE(std::dynamic_pointer_cast<KLLoginViewController>(ui::ClassRegistry::makeViewController("KLLoginViewController")));
}

}  // namespace
}  // namespace lumidor::testing
