/*
 * Exercises how the localization manager picks the current language, looks texts up in strings
 * tables and renews the tables in the documents folder. A test first lays out the tables,
 * configuration values, injected sources or clock it needs and reaches for sharedInstance()
 * afterwards, because the language is chosen when the manager is created. A renewal merges the
 * app's table, the documents table and the server's texts, and its result is checked through
 * lookups and through the raw file. Sources, clock, time zone and preferred languages are static
 * state, so the fixture clears them after each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLPersistentStorage.h"
#include "platform/base/Clock.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/base/ScopedEnv.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/StringsFile.h"
#include "platform/foundation/TimeZone.h"
#include "support/LogCapture.h"

using lumidor::KLConfigurationManager;
using lumidor::KLLocalizationManager;
using lumidor::KLPersistentStorage;
namespace base = platform::base;
namespace fn = platform::foundation;
namespace fs = std::filesystem;

namespace {

// The app's resources replaced by a fixture folder: the real information
// dictionary and configuration file (optionally edited) and the language
// tables a test writes. Documents live in the test's fresh home.
class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before LUMIDOR_RESOURCES is redirected below: writeConfiguration keeps starting from
    // the real folder, which resourcesDir() may no longer name afterwards.
    realResources_ = base::Paths::resourcesDir();
    resources_ = fs::path(base::Paths::home()) / "fixture-resources";
    fs::create_directories(resources_);
    fs::copy_file(fs::path(realResources_) / "Info.json", resources_ / "Info.json");
    env_.set("LUMIDOR_RESOURCES", resources_.c_str());
    writeConfiguration([](nlohmann::ordered_json&) {});
    // A fixed zone with summer time makes expiry dates, counted in calendar days, come out the
    // same on every machine.
    fn::TimeZone::setDefault(*fn::TimeZone::named("Europe/Ljubljana"));
  }

  void TearDown() override {
    // The expiry is written in the background; the process must not exit under it.
    KLPersistentStorage::waitForPendingWrites();
    base::Clock::setCurrent(nullptr);
    fn::TimeZone::setDefault(std::nullopt);
    fn::Locale::setPreferredLanguages(std::nullopt);
    KLLocalizationManager::setCurrentUserLanguageSource({});
    // A test's source may hold references to locals of the test body, which are gone by now, so it
    // must not stay installed.
    KLLocalizationManager::setServerTextsSource({});
  }

  // Starts from the real file on each call, so a second call replaces the first one's edits
  // instead of adding to them.
  void writeConfiguration(const std::function<void(nlohmann::ordered_json&)>& edit) {
    std::ifstream in(fs::path(realResources_) / "ConfigurationKeys.json");
    auto json = nlohmann::ordered_json::parse(in);
    edit(json);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the configuration is reset to read it.
    std::ofstream(resources_ / "ConfigurationKeys.json") << json.dump(2);
    // Read as at a launch with these resources.
    KLConfigurationManager::resetForTesting();
  }

  // The body is written as it stands, without quoting, which lets tests plant broken tables. An
  // existing table is overwritten.
  static void writeTable(const fs::path& folder, const std::string& body) {
    fs::create_directories(folder);
    std::ofstream(folder / "Localizable.strings") << body;
  }
  void writeBundled(const std::string& folder, const std::string& body) { writeTable(resources_ / folder, body); }
  static void writeDocuments(const std::string& folder, const std::string& body) {
    writeTable(fs::path(base::Paths::documents()) / folder, body);
  }
  // Gives no value when the file is missing and an empty string when it exists without content;
  // the tests tell the two apart.
  static std::optional<std::string> documentsTable(const std::string& folder) {
    return base::FileUtil::readFile((fs::path(base::Paths::documents()) / folder / "Localizable.strings").string());
  }

  // Lays values over the live configuration without touching the fixture's file. Language settings
  // have to be in place before the localization manager is first asked for.
  static void configure(const base::Dictionary& values) {
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(values, true);
  }

  // Without a code the lookup uses the manager's current language. The first call in a test may
  // also create the manager, so tables and settings come first.
  static std::string text(const std::string& key, std::optional<std::string> code = std::nullopt) {
    return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, code);
  }

  std::string realResources_;
  fs::path resources_;
  platform::testenv::ScopedEnv env_;
  // Captures from the fixture's construction on, so the message logged when the manager is created
  // is counted.
  platform::testing::LogCapture log_;
};

TEST_F(LocalizationTest, LookupPrefersTheDocumentsFolderThenTheAppsOwnThenTheKey) {
  writeBundled("en.lproj", "\"A\" = \"app en A\";\n\"B\" = \"app en B\";\n");
  writeBundled("sl.lproj", "\"A\" = \"app sl A\";\n\"B\" = \"app sl B\";\n");
  writeBundled("pt-BR.lproj", "\"A\" = \"app pt A\";\n");
  writeDocuments("sl.lproj", "\"A\" = \"documents sl A\";\n");
  // No bundled hr.lproj stands behind this table, so the lookup ends at the key itself.
  writeDocuments("hr.lproj", "this is not a strings table");
  // Downloaded tables that do not read, over the app's own.
  writeBundled("it.lproj", "\"RAZIV_ENTER_PIN\" = \"Inserisci il PIN\";\n");
  writeDocuments("it.lproj", "this is not a strings table");
  writeBundled("fr.lproj", "\"A\" = \"app fr A\";\n");
  // The entry for A is complete, but the text of B breaks off before its closing quote. One bad
  // entry discards the table, so A comes from the app's own.
  writeDocuments("fr.lproj", "\"A\" = \"documents fr A\";\n\"B\" = \"docu");
  // Where "../sl" would lead from the documents folder. If the code were joined to the path
  // unchecked, the last case would give "outside" instead of "A".
  writeTable(fs::path(base::Paths::home()) / "sl.lproj", "\"A\" = \"outside\";\n");

  struct Case {
    const char* key;
    std::optional<std::string> code;
    const char* expected;
  };
  const Case cases[] = {
      {"A", std::nullopt, "app en A"},  // the current language, "en" from the configuration
      {"A", "en", "app en A"},
      {"A", "sl", "documents sl A"},
      {"B", "sl", "B"},  // a documents folder is the only one consulted
      {"A", "pt_BR", "app pt A"},
      {"A", "pt-BR", "app pt A"},
      {"A", "de", "A"},  // no folder anywhere
      {"A", "hr", "A"},  // an unreadable table
      {"RAZIV_ENTER_PIN", "it", "Inserisci il PIN"},  // a damaged download gives way to the app's own table
      {"A", "fr", "app fr A"},  // so does one cut short
      {"Z", std::nullopt, "Z"},
      {"A", "../sl", "A"},  // a code is never a path
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " in " + c.code.value_or("(current)"));
    EXPECT_EQ(text(c.key, c.code), c.expected);
  }
  EXPECT_EQ(KLLocalizationManager::sharedInstance().currentLanguage()->isoLabel(), "en");
  EXPECT_EQ(log_.count("Message: Loaded LocalizationManager with language: en."), 1u);
}

TEST_F(LocalizationTest, SupportedLanguagesFollowTheConfiguredOrder) {
  // The list is one bracketed string, split into labels. Order is kept, and a label without a
  // known code stays in the list as Unknown.
  configure({{"local.AVAILABLE_LANGUAGES", "[sl, pt_BR, en, xx]"}});
  auto& manager = KLLocalizationManager::sharedInstance();
  std::vector<std::pair<std::string, lumidor::KLLanguageIsoCode>> seen;
  for (const auto& language : manager.supportedLocalLanguages())
    seen.emplace_back(language->isoLabel(), language->isoCode());
  const std::vector<std::pair<std::string, lumidor::KLLanguageIsoCode>> expected = {
      {"sl", lumidor::KLLanguageIsoCodeSl},
      {"pt_BR", lumidor::KLLanguageIsoCodePtBR},
      {"en", lumidor::KLLanguageIsoCodeEn},
      {"xx", lumidor::KLLanguageIsoCodeUnknown}};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(manager.getSupportedLanguages().empty());
}

// --- The language chosen at creation ---------------------------------------

struct ChoiceCase {
  const char* name;
  // No value installs no source at all, while an empty string installs one that answers with
  // nothing; both move on to USER_LANGUAGE.
  std::optional<std::string> userCode;  // the current user's language code
  const char* userLanguage;             // USER_LANGUAGE
  const char* available;                // AVAILABLE_LANGUAGES
  std::vector<std::string> preferred;   // the device's preferred languages
  const char* label;
  // The shorter form of the label: "sr-Latn" loses its script, while "pt_BR" keeps its region.
  const char* isoLabel;
  // GoogleTest finds this by argument-dependent lookup and prints the name instead of the object's
  // bytes.
  friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }
};

class LanguageChoiceTest : public LocalizationTest, public ::testing::WithParamInterface<ChoiceCase> {};

// The order of choice is the user's code, USER_LANGUAGE, the device's preferred localisation if
// AVAILABLE_LANGUAGES lists it, then "en". With user code "hr", USER_LANGUAGE "sl" and a Slovenian
// device the result is "hr", although the list is [en, sl].
TEST_P(LanguageChoiceTest, FirstMatchWins) {
  const ChoiceCase& c = GetParam();
  // The app ships English, Slovenian and Brazilian Portuguese.
  writeBundled("en.lproj", "\"A\" = \"a\";\n");
  writeBundled("sl.lproj", "\"A\" = \"a\";\n");
  writeBundled("pt-BR.lproj", "\"A\" = \"a\";\n");
  writeBundled("Base.lproj", "\"A\" = \"a\";\n");
  configure({{"local.USER_LANGUAGE", c.userLanguage}, {"local.AVAILABLE_LANGUAGES", c.available}});
  fn::Locale::setPreferredLanguages(c.preferred);
  if (c.userCode) KLLocalizationManager::setCurrentUserLanguageSource([code = *c.userCode] { return code; });

  auto& manager = KLLocalizationManager::sharedInstance();
  EXPECT_EQ(manager.currentLanguage()->isoLabel(), c.label);
  EXPECT_EQ(manager.currentLanguageIsoLabel(), c.isoLabel);
  EXPECT_EQ(log_.count(std::string("Loaded LocalizationManager with language: ") + c.label + "."), 1u);
}

// Each name becomes part of a test name, so it has to be unique and made of letters, digits or
// underscores. The last fallback is "en" even where AVAILABLE_LANGUAGES is "[sl]" and lacks it.
INSTANTIATE_TEST_SUITE_P(
    Localization, LanguageChoiceTest,
    ::testing::Values(
        ChoiceCase{"UserCodeWinsEvenWhenNotAvailable", "hr", "sl", "[en, sl]", {"sl-SI"}, "hr", "hr"},
        ChoiceCase{"UserCodeWithScript", "sr-Latn", "", "[en]", {"en-US"}, "sr-Latn", "sr"},
        ChoiceCase{"UserCodeWithUnderscoreKeepsIt", "pt_BR", "", "[en]", {"en-US"}, "pt_BR", "pt_BR"},
        ChoiceCase{"EmptyUserCodeCountsAsNone", "", "sl", "[en]", {"en-US"}, "sl", "sl"},
        ChoiceCase{"ConfiguredLanguageWithoutUser", std::nullopt, "sl", "[en]", {"en-US"}, "sl", "sl"},
        ChoiceCase{"PreferredLocalisationWhenAvailable", std::nullopt, "", "[en, sl]", {"sl-SI", "en-US"}, "sl", "sl"},
        ChoiceCase{"PreferredLocalisationNotAvailable", std::nullopt, "", "[en]", {"sl-SI"}, "en", "en"},
        ChoiceCase{"NoLocalisationFitsTheDevice", std::nullopt, "", "[sl]", {"de-DE"}, "en", "en"},
        // The app's folder is "pt-BR", the configured label "pt_BR": they never compare equal.
        ChoiceCase{"PreferredFolderNameIsNotTheLabel", std::nullopt, "", "[en, pt_BR]", {"pt-BR"}, "en", "en"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// --- Renewal ---------------------------------------------------------------

TEST_F(LocalizationTest, RenewalRespectsTheExpiryToTheSecond) {
  auto clock = std::make_shared<base::ManualClock>(base::Date::fromTimeIntervalSince1970(1500000000));
  base::Clock::setCurrent(clock);
  writeBundled("en.lproj", "\"TITLE\" = \"Title\";\n");
  configure({{"local.AVAILABLE_LANGUAGES", "[en, sl]"}, {"local.LOCALIZATION_DAYS_TO_EXPIRE", 3}});
  int calls = 0;
  std::string serverTitle = "Server title 1";
  // Counter and title are held by reference, so the test can count fetches and change the server's
  // answer between renewals. The label in the text would reveal a table written for the wrong
  // language.
  KLLocalizationManager::setServerTextsSource([&](const std::string& label) {
    ++calls;
    return std::optional<base::Dictionary>(base::Dictionary{{"TITLE", serverTitle + " " + label}});
  });
  auto& manager = KLLocalizationManager::sharedInstance();

  EXPECT_TRUE(manager.updateDataFromServer());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(text("TITLE"), "Server title 1 en");
  EXPECT_EQ(text("TITLE", "sl"), "Server title 1 sl");
  auto expiry = KLPersistentStorage::getDateForKey("_LANGUAGE_FILES_EXPIRATION");
  ASSERT_TRUE(expiry);
  EXPECT_EQ(*expiry, fn::Calendar::current().dateByAddingDays(3, clock->now()));

  // Exactly at the expiry nothing is renewed.
  clock->set(*expiry);
  serverTitle = "Server title 2";
  // Returns true as well when nothing is due; the call count and the old text show that the
  // renewal was skipped.
  EXPECT_TRUE(manager.updateDataFromServer());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(text("TITLE"), "Server title 1 en");

  // One second later everything is.
  clock->advance(1);
  EXPECT_TRUE(manager.updateDataFromServer());
  // Two languages per renewal: 2 calls before, 2 now. The new expiry counts from this renewal's
  // time, not from the old expiry.
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(text("TITLE"), "Server title 2 en");
  EXPECT_EQ(KLPersistentStorage::getDateForKey("_LANGUAGE_FILES_EXPIRATION"),
            fn::Calendar::current().dateByAddingDays(3, clock->now()));
}

// No source is set, so each fetch fails and the tables are rewritten from what is on disk. With no
// expiry stored, the next activation tries again.
TEST_F(LocalizationTest, WithoutServerTextsEveryActivationRewritesEveryTableAndStoresNoExpiry) {
  writeBundled("en.lproj", "\"OK\" = \"OK\";\n\"CANCEL\" = \"Cancel\";\n");
  writeBundled("sl.lproj", "\"OK\" = \"V redu\";\n");
  configure({{"local.AVAILABLE_LANGUAGES", "[en, sl, de]"}});
  auto& manager = KLLocalizationManager::sharedInstance();

  for (int activation = 1; activation <= 2; ++activation) {
    SCOPED_TRACE(activation);
    EXPECT_TRUE(manager.updateDataFromServer());
    EXPECT_EQ(documentsTable("en.lproj"), "\n\"OK\" = \"OK\";\n\"CANCEL\" = \"Cancel\";");
    EXPECT_EQ(documentsTable("sl.lproj"), "\n\"OK\" = \"V redu\";");
    EXPECT_EQ(documentsTable("de.lproj"), "");  // nothing to start from: an empty table
    EXPECT_FALSE(KLPersistentStorage::getDateForKey("_LANGUAGE_FILES_EXPIRATION"));
    for (const char* label : {"en", "sl", "de"}) {
      // The capture keeps earlier lines, so the count per language is 1 after the first pass and 2
      // after the second.
      EXPECT_EQ(log_.count(std::string("Message: Failed to fetch localisation data for language: ") + label),
                static_cast<size_t>(activation));
    }
  }
  EXPECT_EQ(text("OK", "sl"), "V redu");
  EXPECT_EQ(text("CANCEL", "sl"), "CANCEL");  // the documents table is the only one consulted
}

TEST_F(LocalizationTest, AnEmptyLanguageListWritesNothingAndStoresAnExpiry) {
  writeConfiguration([](nlohmann::ordered_json& json) {
    json.erase("local.AVAILABLE_LANGUAGES");
    json["local.LOCALIZATION_DAYS_TO_EXPIRE"] = 7;
  });
  // 24 March 2017, 12:00 in Ljubljana: the clocks go forward within the
  // week, so calendar days are not 24-hour steps.
  auto clock = std::make_shared<base::ManualClock>(base::Date::fromTimeIntervalSince1970(1490353200));
  base::Clock::setCurrent(clock);
  auto& manager = KLLocalizationManager::sharedInstance();
  ASSERT_TRUE(KLConfigurationManager::sharedInstance().AVAILABLE_LANGUAGES().empty());

  EXPECT_TRUE(manager.updateDataFromServer());
  EXPECT_TRUE(base::FileUtil::listDirectory(base::Paths::documents()).value().empty());
  // Seven days are 604800 seconds, less the 3600 the clocks skip: 1490954400, which is 12:00 in
  // Ljubljana on 31 March.
  EXPECT_EQ(KLPersistentStorage::getDateForKey("_LANGUAGE_FILES_EXPIRATION"),
            base::Date::fromTimeIntervalSince1970(1490353200 + 7 * 86400 - 3600));
}

TEST_F(LocalizationTest, TextsWithQuotesAndBackslashesSurviveARenewal) {
  const std::string quoted = "He said \"watch\" \\ now";
  writeBundled("en.lproj", platform::foundation::StringsFile::quote("QUOTED") + " = " +
                               platform::foundation::StringsFile::quote(quoted) + ";\n\"PLAIN\" = \"Plain\";\n");
  configure({{"local.AVAILABLE_LANGUAGES", "[en]"}});
  KLLocalizationManager::setServerTextsSource([](const std::string&) {
    return std::optional<base::Dictionary>(base::Dictionary{{"SERVER \"KEY\"", "from \"server\""}});
  });
  auto& manager = KLLocalizationManager::sharedInstance();

  EXPECT_TRUE(manager.updateDataFromServer());
  EXPECT_EQ(documentsTable("en.lproj"),
            "\n\"QUOTED\" = \"He said \\\"watch\\\" \\\\ now\";"
            "\n\"PLAIN\" = \"Plain\";"
            "\n\"SERVER \\\"KEY\\\"\" = \"from \\\"server\\\"\";");
  EXPECT_EQ(text("QUOTED"), quoted);
  EXPECT_EQ(text("SERVER \"KEY\""), "from \"server\"");

  // A second renewal reads its own table back: nothing doubles or drifts.
  base::Clock::setCurrent(std::make_shared<base::ManualClock>(base::Date::fromTimeIntervalSince1970(2e9)));
  // The clock was moved far ahead to pass the stored expiry; before it, the call would return
  // without rewriting. Escaping twice would show here as extra backslashes.
  EXPECT_TRUE(manager.updateDataFromServer());
  EXPECT_EQ(text("QUOTED"), quoted);
  EXPECT_EQ(text("SERVER \"KEY\""), "from \"server\"");
}

TEST_F(LocalizationTest, RenewedTablesReachTheLookupAndKeepTheAppsNewKeys) {
  // A table written by an older version of the app, then the app gains a key.
  writeDocuments("en.lproj", "\"OK\" = \"Okay (renewed)\";\n");
  writeBundled("en.lproj", "\"OK\" = \"OK\";\n\"NEW\" = \"New text\";\n");
  writeBundled("pt-BR.lproj", "\"OK\" = \"OK pt\";\n");
  configure({{"local.AVAILABLE_LANGUAGES", "[en, pt_BR]"}});
  KLLocalizationManager::setServerTextsSource([](const std::string& label) {
    base::Dictionary texts;
    // The source is asked with the configured label "pt_BR", not the folder name. For "en" an
    // empty dictionary counts as a successful fetch that adds nothing.
    if (label == "pt_BR") texts.set("SERVER", "Servidor");
    return std::optional<base::Dictionary>(texts);
  });
  auto& manager = KLLocalizationManager::sharedInstance();
  EXPECT_EQ(text("NEW"), "NEW");  // before the renewal the old table hides it

  EXPECT_TRUE(manager.updateDataFromServer());
  // An entry in the old documents table wins over the app's own, which fills in the missing keys.
  EXPECT_EQ(text("OK"), "Okay (renewed)");
  EXPECT_EQ(text("NEW"), "New text");
  // "pt_BR" is renewed in the folder its lookups read.
  EXPECT_TRUE(documentsTable("pt-BR.lproj"));
  EXPECT_FALSE(documentsTable("pt_BR.lproj"));
  EXPECT_EQ(text("SERVER", "pt_BR"), "Servidor");
  EXPECT_EQ(text("OK", "pt_BR"), "OK pt");
}

TEST_F(LocalizationTest, AFolderThatCannotBeMadeIsLoggedAndTheOthersAreStillRenewed) {
  writeBundled("en.lproj", "\"OK\" = \"OK\";\n");
  // A file where the Slovenian folder should be, and a label that would
  // leave the documents folder.
  std::ofstream(fs::path(base::Paths::documents()) / "sl.lproj") << "in the way";
  // The two labels that fail come first, so "en" is written only if the loop carries on past them.
  configure({{"local.AVAILABLE_LANGUAGES", "[sl, ../escaped, en]"}});
  KLLocalizationManager::setServerTextsSource(
      [](const std::string&) { return std::optional<base::Dictionary>(base::Dictionary{}); });
  auto& manager = KLLocalizationManager::sharedInstance();

  EXPECT_TRUE(manager.updateDataFromServer());
  EXPECT_EQ(log_.count("Message: Could not save localization file sl to filesistem, error: "), 1u);
  EXPECT_EQ(log_.count("Message: Could not save localization file ../escaped to filesistem, error: "), 1u);
  EXPECT_FALSE(fs::exists(fs::path(base::Paths::home()) / "escaped.lproj"));
  EXPECT_EQ(documentsTable("en.lproj"), "\n\"OK\" = \"OK\";");
  // Every fetch succeeded, so the expiry moves on although a write failed.
  EXPECT_TRUE(KLPersistentStorage::getDateForKey("_LANGUAGE_FILES_EXPIRATION"));
}

TEST_F(LocalizationTest, WriterKeepsTheDictionaryOrderAndFormat) {
  auto& manager = KLLocalizationManager::sharedInstance();
  // Given out of alphabetical order to show that the writer does not sort.
  manager.writeToStringsFile(base::Dictionary{{"b", "2"}, {"a", "1"}, {"c\\d", "x\"y"}}, "es");
  EXPECT_EQ(documentsTable("es.lproj"), "\n\"b\" = \"2\";\n\"a\" = \"1\";\n\"c\\\\d\" = \"x\\\"y\";");
  // An empty dictionary replaces the old content instead of leaving it.
  manager.writeToStringsFile(base::Dictionary{}, "es");
  EXPECT_EQ(documentsTable("es.lproj"), "");
}

// Screens look texts up on the main thread while an activation renews the
// tables on a background queue: every lookup sees a whole table.
TEST_F(LocalizationTest, LookupsDuringRenewalsSeeWholeTables) {
  writeBundled("en.lproj", "\"OK\" = \"OK\";\n");
  configure({{"local.AVAILABLE_LANGUAGES", "[en]"}});
  auto& manager = KLLocalizationManager::sharedInstance();
  std::atomic<bool> done{false};
  std::thread renewals([&] {
    // With no server source no expiry is stored, so each of the 50 passes really rewrites the
    // table instead of stopping at the expiry check.
    for (int i = 0; i < 50; ++i) manager.updateDataFromServer();
    done = true;
  });
  bool whole = true;
  while (!done && whole) whole = text("OK") == "OK";
  // The thread writes to the local done, so it has to end before the test body does.
  renewals.join();
  EXPECT_TRUE(whole);
}

}  // namespace
