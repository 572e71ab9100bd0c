/*
 * Checks how the configuration manager combines the app's ConfigurationKeys.json, a dictionary
 * persisted under "configuration_data" and an answer from the server, and which of them wins at
 * launch, after a refresh and after a restart. A test writes a resources folder with
 * makeResources, starts a manager on it with launch, gives it a fixed server answer with
 * answering, and uses restart to drop what the storage holds only in memory. Results are read
 * through the typed properties, the raw configData and the captured log. The logger's level, the
 * device type and the storage are shared by the whole process, so a test sets them to a known
 * value before it relies on a change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/KLConfigurationKeys.h"
#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "core/KLDictionaryParsingHelpers.h"
#include "core/KLLogger.h"
#include "core/KLPersistentStorage.h"
#include "middleware/signin/KLDeviceManager.h"
#include "pavkit/Pavkit.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/foundation/JSON.h"
#include "platform/base/ScopedEnv.h"
#include "support/LogCapture.h"

using lumidor::KLConfigurationManager;
using lumidor::KLConfigurationReaderKind;
using lumidor::KLLogger;
using lumidor::KLPersistentStorage;
using lumidor::kKLConfigurationKeys;
using platform::base::Any;
using platform::base::Dictionary;
using platform::base::FileUtil;
using platform::base::Paths;
namespace base = platform::base;
namespace foundation = platform::foundation;

namespace {

// The end of the line the manager logs for a missing key. missingKeysLogged matches it letter for
// letter, so a change of the logged wording has to be made here too, or tests that expect no
// missing keys would pass without checking anything.
constexpr const char* kMissingSuffix = " in configuration is null or empty.";

class ConfigurationManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The app's own manager answers the logger's questions; made from the
    // app's resources before they are pointed elsewhere and before the
    // capture starts.
    KLConfigurationManager::sharedInstance();
    // Kept as the complete set of keys, from which tests make their own files by changing or
    // erasing a few.
    auto text = FileUtil::readFile(Paths::join(Paths::resourcesDir(), "ConfigurationKeys.json"));
    ASSERT_TRUE(text);
    appFile_ = *foundation::JSONSerialization::parse(*text)->getDictionary();
    log_.emplace();
  }
  // Waiting here keeps a write started by one test from landing in the storage while the next one
  // runs.
  void TearDown() override { KLPersistentStorage::waitForPendingWrites(); }

  // A resources folder of its own (the information dictionary is read once
  // per folder), made the app's resources so the persistent storage's
  // display name is "TV" in every one.
  std::string makeResources(const std::optional<Dictionary>& configuration, bool alwaysOverride = false) {
    std::string dir = Paths::join(Paths::home(), "resources-" + std::to_string(++folders_));
    EXPECT_TRUE(FileUtil::createDirectories(dir));
    Dictionary info{{"CFBundleDisplayName", "TV"}, {"AlwaysOverrideWithLocalConfig", alwaysOverride}};
    EXPECT_TRUE(FileUtil::writeFileAtomically(Paths::join(dir, "Info.json"),
                                              foundation::JSONSerialization::write(Any(info), true)));
    // Without a configuration the folder holds only Info.json, which is how a test gets a missing
    // configuration file.
    if (configuration) {
      EXPECT_TRUE(FileUtil::writeFileAtomically(Paths::join(dir, "ConfigurationKeys.json"),
                                                foundation::JSONSerialization::write(Any(*configuration), true)));
    }
    // This comes before the removal below because the storage's display name depends on these
    // resources; the other way round, the removal could look under another name.
    env_.set("LUMIDOR_RESOURCES", dir.c_str());
    // Nothing left by an earlier run; a test that wants a persisted
    // dictionary stores it after this.
    KLPersistentStorage::removeObjectForKey("configuration_data");
    return dir;
  }

  // An empty directory makes the manager read the app's own file. With no fetch given, a refresh
  // takes the real path through KLRestAPIManager, which the test without a signed-in profile
  // relies on.
  std::unique_ptr<KLConfigurationManager> launch(const std::string& dir,
                                                 KLConfigurationManager::ServerConfigurationFetch fetch = {}) {
    return KLConfigurationManager::makeForTesting(dir, std::move(fetch));
  }

  // As a new process would find the storage: only what reached the disk.
  static void restart() { KLPersistentStorage::resetForTesting(); }

  static KLConfigurationManager::ServerConfigurationFetch answering(std::optional<Dictionary> answer) {
    // The answer is copied into the function, so it outlives the caller's variable and is the same
    // at each call. An empty optional means that the server gave no answer.
    return [answer] { return answer; };
  }

  // The keys logged as missing, in order.
  std::vector<std::string> missingKeysLogged() {
    std::vector<std::string> keys;
    for (const auto& line : log_->lines()) {
      auto message = line.find("Message: ");
      if (message == std::string::npos || !line.ends_with(kMissingSuffix)) continue;
      // "Message: " is 9 characters long. A line ending in "Message: local.ADS_URL in
      // configuration is null or empty." therefore yields "local.ADS_URL".
      std::size_t start = message + 9;
      keys.push_back(line.substr(start, line.size() - start - std::string(kMissingSuffix).size()));
    }
    return keys;
  }

  Dictionary appFile_;
  platform::testenv::ScopedEnv env_;
  static inline int folders_ = 0;  // unique in the process: bundles read their information once per folder
  std::optional<platform::testing::LogCapture> log_;  // starts once the app's own manager is made
};

// ---- every key, its reader and its property ------------------------------------

// A text read back: as given, an address that starts with "{server}" with the
// middleware's full address in its place.
void expectValue(const std::string& actual, const Any& given, const char* key, const std::string& server) {
  std::string expected = given.stringValue();
  if (expected.starts_with("{server}")) expected = server + expected.substr(8);
  EXPECT_EQ(actual, expected) << key;
}
// The overload is chosen by the property's return type, so the macro further down can make the
// same call for each kind of key. A property of the wrong type picks another overload or does not
// compile.
void expectValue(std::int64_t actual, const Any& given, const char* key, const std::string&) {
  EXPECT_EQ(actual, given.intValue()) << key;
}
void expectValue(bool actual, const Any& given, const char* key, const std::string&) {
  EXPECT_EQ(actual, given.boolValue()) << key;
}
void expectValue(const std::vector<std::string>& actual, const Any& given, const char* key, const std::string&) {
  EXPECT_EQ(actual, lumidor::KLDictionaryParsingHelpers::stringArrayFromText(given.stringValue())) << key;
}
void expectValue(const Dictionary& actual, const Any& given, const char* key, const std::string&) {
  // A failed ASSERT returns from this function, so the pointer below is not followed when the
  // value is no dictionary.
  ASSERT_TRUE(given.isDictionary()) << key;
  EXPECT_EQ(actual, *given.getDictionary()) << key;
}

void expectEveryProperty(const KLConfigurationManager& manager, const Dictionary& given) {
  const std::string server = manager.getserverFullURL();
// KL_CONFIGURATION_KEYS applies this to each key with its kind and property. The kind is not
// needed here; what counts is that the property returns the value given under its own key, so two
// properties wired the wrong way round fail.
#define EXPECT_PROPERTY(key, kind, property) expectValue(manager.property(), given[key], key, server);
  KL_CONFIGURATION_KEYS(EXPECT_PROPERTY)
#undef EXPECT_PROPERTY
}

TEST_F(ConfigurationManagerTest, EveryKeyFillsItsOwnPropertyThroughItsReader) {
  // Each key gets a value of its own; booleans get a bit of their index per
  // launch, so over all launches no two boolean keys read alike.
  for (int bit = 0; bit < 7; ++bit) {
    Dictionary file;
    int index = 0;
    for (const auto& entry : kKLConfigurationKeys) {
      switch (entry.kind) {
        case KLConfigurationReaderKind::String: file.set(entry.key, "value-" + std::to_string(index)); break;
        // Starting at 1000 keeps each number away from 0, which is what a key that was not read
        // gives.
        case KLConfigurationReaderKind::Int: file.set(entry.key, 1000 + index); break;
        case KLConfigurationReaderKind::Boolean: file.set(entry.key, ((index >> bit) & 1) != 0); break;
        case KLConfigurationReaderKind::StringArray:
          file.set(entry.key, "[a" + std::to_string(index) + ", b" + std::to_string(index) + "]");
          break;
        case KLConfigurationReaderKind::Dictionary: file.set(entry.key, Dictionary{{"index", index}}); break;
      }
      ++index;
    }
    auto manager = launch(makeResources(file));
    expectEveryProperty(*manager, file);
  }
  // A boolean given as false counts as present: it must not be logged as missing.
  EXPECT_TRUE(missingKeysLogged().empty());
}

TEST_F(ConfigurationManagerTest, TheAppsFileHoldsEveryKeyInTableOrder) {
  std::vector<std::string> fileKeys = appFile_.keys();
  std::vector<std::string> tableKeys;
  for (const auto& entry : kKLConfigurationKeys) tableKeys.emplace_back(entry.key);
  // Comparing lists checks the order as well as the names, so a new key has to be put at the same
  // place in the file and in the table.
  EXPECT_EQ(fileKeys, tableKeys);

  auto manager = launch("");
  expectEveryProperty(*manager, appFile_);
  EXPECT_TRUE(missingKeysLogged().empty());
  // The key is spelled FAVORITE and the property FAVOURITE, so this pair cannot be matched by name
  // alone and is checked by hand.
  EXPECT_EQ(manager->USER_FAVOURITE_PRODUCTS_URL(), appFile_["local.USER_FAVORITE_PRODUCTS_URL"].stringValue());
  EXPECT_EQ(manager->AVAILABLE_LANGUAGES(), (std::vector<std::string>{"en", "sl"}));
  EXPECT_EQ(manager->configData(), appFile_);
}

TEST_F(ConfigurationManagerTest, CreationLogsTheLoadedLineAndSetsTheDeviceType) {
  // Zero is neither of the expected results, so the check at the end shows that making the manager
  // set the type: 2 on a pad, 1 otherwise.
  lumidor::KLDeviceManager::sharedInstance().setDeviceType(0);
  auto manager = launch(makeResources(appFile_));
  auto written = log_->lines();
  EXPECT_EQ(std::count(written.begin(), written.end(), "INFO: Loaded ConfigurationManager."), 1);
  EXPECT_EQ(lumidor::KLDeviceManager::sharedInstance().deviceType(), pavkit::Pavkit::isPad() ? 2 : 1);
}

// ---- missing keys ----------------------------------------------------------------

TEST_F(ConfigurationManagerTest, OnlyKeysMissingFromTheFileAreLoggedOncePerFileReading) {
  Dictionary file = appFile_;
  file.erase("local.APP_NAME_PREFIX");
  // An empty text is treated like a key that is not there. The expected list has this key first
  // although it was changed last, because the log follows the table's order.
  file.set("local.REQUEST_TIMEOUT", "");
  const std::vector<std::string> missing = {"local.REQUEST_TIMEOUT", "local.APP_NAME_PREFIX"};

  for (bool alwaysOverride : {false, true}) {
    SCOPED_TRACE(alwaysOverride ? "file read twice" : "file read once");
    std::string dir = makeResources(file, alwaysOverride);
    // Stored after makeResources, which removes any persisted dictionary. It holds a single key,
    // so it would produce many log lines if its gaps were reported.
    KLPersistentStorage::setObject(Dictionary{{"local.DEFAULT_THEME", "persisted"}}, "configuration_data");
    // Both rounds share one capture, so the lines of the first must not be counted in the second.
    log_->clear();
    auto manager = launch(dir, answering(Dictionary{{"local.ADS_URL", "/ads"}}));

    std::vector<std::string> expected = missing;
    if (alwaysOverride) expected.insert(expected.end(), missing.begin(), missing.end());
    EXPECT_EQ(missingKeysLogged(), expected);
    EXPECT_EQ(manager->REQUEST_TIMEOUT(), 0);
    EXPECT_EQ(manager->APP_NAME_PREFIX(), "");

    // Neither the persisted dictionary nor a server answer logs what it lacks.
    EXPECT_TRUE(manager->updateDataFromServer());
    manager->parseAndUpdateConfigData(Dictionary{}, true);
    EXPECT_EQ(missingKeysLogged(), expected);
  }
}

TEST_F(ConfigurationManagerTest, AnEmptyIntLeavesTheOldValueAndTextOrNumberGiveTheSame) {
  auto manager = launch(makeResources(appFile_));
  ASSERT_EQ(manager->REQUEST_TIMEOUT(), 10);
  struct Row {
    Any value;
    std::int64_t expected;
  };
  // The rows build on each other. "30" gives 30, the empty text leaves that 30 in place, the
  // number 45 replaces it, and "12s" is read up to the first character that is no digit, giving
  // 12.
  for (const Row& row : {Row{Any("30"), 30}, Row{Any(""), 30}, Row{Any(45), 45}, Row{Any("12s"), 12}}) {
    manager->parseAndUpdateConfigData(Dictionary{{"local.REQUEST_TIMEOUT", row.value}}, true);
    EXPECT_EQ(manager->REQUEST_TIMEOUT(), row.expected) << row.value.stringValue();
  }
}

TEST_F(ConfigurationManagerTest, AMissingFileOrAPersistedValueOfTheWrongKindIsLoggedAndSkipped) {
  std::string dir = makeResources(std::nullopt);
  KLPersistentStorage::setObject(Any("not a dictionary"), "configuration_data");
  auto manager = launch(dir);
  // With no file each key in the table is reported once. The persisted text adds nothing, so the
  // properties and configData stay empty.
  EXPECT_EQ(missingKeysLogged().size(), lumidor::kKLConfigurationKeyCount);
  EXPECT_TRUE(log_->contains("Could not read the configuration file"));
  EXPECT_TRUE(log_->contains("Ignoring persisted configuration that is not a dictionary."));
  EXPECT_EQ(manager->MIDDLEWARE_ADDRESS(), "");
  EXPECT_TRUE(manager->configData().empty());
}

// ---- precedence ----------------------------------------------------------------

TEST_F(ConfigurationManagerTest, SourcesApplyInOrderAcrossRestarts) {
  constexpr const char* key = "local.DEFAULT_THEME";
  struct Row {
    const char* name;
    std::optional<std::string> persisted;  // left by an earlier run
    std::optional<std::string> server;
    bool alwaysOverride;
    std::string atLaunch;
    std::string afterServer;
    std::string afterRestart;
  };
  // The last row shows the difference between running and restarting: the server's value replaces
  // the file's at once, but with the override on, the next launch takes the file's value again
  // although an answer had been received.
  const std::vector<Row> rows = {
      {"file only", std::nullopt, std::nullopt, false, "file", "file", "file"},
      {"persisted wins over file", "persisted", std::nullopt, false, "persisted", "persisted", "persisted"},
      {"override: file wins over persisted", "persisted", std::nullopt, true, "file", "file", "file"},
      {"server wins, then persisted", std::nullopt, "server", false, "file", "server", "server"},
      {"server over persisted", "persisted", "server", false, "persisted", "server", "server"},
      {"override: server until restart", "persisted", "server", true, "file", "server", "file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Dictionary file = appFile_;
    file.set(key, "file");
    std::string dir = makeResources(file, row.alwaysOverride);
    if (row.persisted) KLPersistentStorage::setObject(Dictionary{{key, *row.persisted}}, "configuration_data");
    // Makes the launch below find the persisted value on disk, as a new process would, and not in
    // memory.
    restart();
    std::optional<Dictionary> answer;
    if (row.server) answer = Dictionary{{key, *row.server}};

    auto manager = launch(dir, answering(answer));
    EXPECT_EQ(manager->DEFAULT_THEME(), row.atLaunch);
    // The refresh reports whether the server answered, and not whether any value changed.
    EXPECT_EQ(manager->updateDataFromServer(), row.server.has_value());
    EXPECT_EQ(manager->DEFAULT_THEME(), row.afterServer);
    EXPECT_EQ(manager->configData()[key].stringValue(), row.afterServer);

    restart();
    // Launched without an answer and not refreshed, so the value can come only from the file or
    // from what the first manager persisted.
    auto restarted = launch(dir);
    EXPECT_EQ(restarted->DEFAULT_THEME(), row.afterRestart);
  }
}

TEST_F(ConfigurationManagerTest, AServerAnswerOfOneKeyChangesOnlyThatKeyAndPersistsEverything) {
  Dictionary file = appFile_;
  // A key that no reader knows must still travel through configData into the storage, so that
  // nothing the file said is lost.
  file.set("local.UNKNOWN_TO_ANY_READER", "kept");
  auto manager = launch(makeResources(file), answering(Dictionary{{"core.client.LOG_LEVEL", "warn"}}));
  // Set after the launch, which may itself have changed the level. The 2 below can then come only
  // from the answer's "warn".
  KLLogger::sharedInstance().setLogLevel(0);

  ASSERT_TRUE(manager->updateDataFromServer());
  EXPECT_EQ(KLLogger::sharedInstance().logLevel(), 2u);
  EXPECT_EQ(manager->LOG_LEVEL(), "warn");
  EXPECT_EQ(manager->REQUEST_TIMEOUT(), 10);
  EXPECT_EQ(manager->MIDDLEWARE_ADDRESS(), file["local.MIDDLEWARE_ADDRESS"].stringValue());

  restart();
  Any stored = KLPersistentStorage::getObjectForKey("configuration_data");
  // The pointer looks into stored, which therefore has to stay alive for the checks that follow.
  const Dictionary* persisted = stored.getDictionary();
  ASSERT_NE(persisted, nullptr);
  Dictionary expected = file;
  expected.set("core.client.LOG_LEVEL", "warn");
  // All but the consumer secret, which the app's own file gives at every
  // start and which is never written into the home.
  expected.erase("local.OAUTH_CONSUMER_SECRET");
  EXPECT_EQ(*persisted, expected);
  EXPECT_EQ(persisted->keys(), expected.keys());
  auto again = launch(makeResources(file), answering(std::nullopt));
  EXPECT_EQ(again->getConsumer().secret, file["local.OAUTH_CONSUMER_SECRET"].stringValue());
}

TEST_F(ConfigurationManagerTest, NoServerAnswerChangesAndPersistsNothing) {
  auto manager = launch(makeResources(appFile_), answering(std::nullopt));
  EXPECT_FALSE(manager->updateDataFromServer());
  EXPECT_EQ(manager->configData(), appFile_);
  restart();
  // Read after the restart, so this shows that nothing reached the disk either.
  EXPECT_TRUE(KLPersistentStorage::getObjectForKey("configuration_data").isNull());
}

TEST_F(ConfigurationManagerTest, WithoutASignedInProfileTheRealRefreshAsksNothingAndAnswersNo) {
  auto manager = launch(makeResources(appFile_));
  // Made first: their own creation lines are not what this test reads.
  lumidor::KLRestAPIManager::sharedInstance();
  log_->clear();
  EXPECT_FALSE(manager->updateDataFromServer());
  auto written = log_->lines();
  // Exactly one line means that the refresh stopped at the session check. Only its end is
  // compared, because the text before the message is not part of what this test pins down.
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(written[0].ends_with("Message: KLRestAPIManager tried to access an API call with invalid session data!"))
      << written[0];
  EXPECT_EQ(manager->configData(), appFile_);
}

// ---- the logger's level ----------------------------------------------------------

TEST_F(ConfigurationManagerTest, LogLevelTextSetsTheLoggerOnlyWhenExactlyKnown) {
  auto manager = launch(makeResources(appFile_));
  struct Row {
    const char* text;
    std::optional<std::uint64_t> level;  // nothing: unchanged
  };
  // The known words map to 0 through 4. The match is exact, so a capital letter or a leading space
  // makes a word unknown, and the level then stays as it was.
  const std::vector<Row> rows = {{"debug", 0}, {"info", 1},           {"warn", 2},           {"error", 3},
                                 {"none", 4},  {"Info", std::nullopt}, {"WARN", std::nullopt}, {" warn", std::nullopt},
                                 {"", std::nullopt}, {"verbose", std::nullopt}};
  for (const Row& row : rows) {
    // Two starting levels are needed because one could hide a failure: from 0, "debug" would pass
    // even if nothing were set, and from 4 so would "none".
    for (std::uint64_t before : {0u, 4u}) {
      KLLogger::sharedInstance().setLogLevel(before);
      manager->parseAndUpdateConfigData(Dictionary{{"core.client.LOG_LEVEL", row.text}}, true);
      EXPECT_EQ(KLLogger::sharedInstance().logLevel(), row.level.value_or(before)) << '"' << row.text << '"';
    }
  }
}

TEST_F(ConfigurationManagerTest, AKeptLogLevelIsAppliedAgainByEverySource) {
  Dictionary file = appFile_;
  file.set("core.client.LOG_LEVEL", "error");
  auto manager = launch(makeResources(file));
  EXPECT_EQ(KLLogger::sharedInstance().logLevel(), 3u);
  KLLogger::sharedInstance().setLogLevel(0);
  // The update does not mention the level, yet the kept "error" is applied again. A level set
  // directly on the logger thus lasts only until the next source is read.
  manager->parseAndUpdateConfigData(Dictionary{{"local.ADS_URL", "/ads"}}, true);
  EXPECT_EQ(KLLogger::sharedInstance().logLevel(), 3u);
}

// ---- middleware address ----------------------------------------------------------

TEST_F(ConfigurationManagerTest, BaseUrlLeavesOutAnEmptyPortAndPort80) {
  auto manager = launch(makeResources(appFile_));
  struct Row {
    const char* port;
    const char* expected;
  };
  // The port is compared as text. Only the empty text and "80" are left out, so "080" stays in the
  // address, and so does "443".
  for (const Row& row : {Row{"", "http://mw.example"}, Row{"80", "http://mw.example"},
                         Row{"8080", "http://mw.example:8080"}, Row{"443", "http://mw.example:443"},
                         Row{"080", "http://mw.example:080"}}) {
    manager->updateServerConfig("http://mw.example", row.port);
    EXPECT_EQ(manager->getserverFullURL(), row.expected) << '"' << row.port << '"';
  }
}

TEST_F(ConfigurationManagerTest, AShippedAddressNamesTheConfiguredMiddlewareAndFollowsItsChange) {
  auto manager = launch(makeResources(appFile_));
  manager->updateServerConfig("http://mw.example", "8080");
  // The app's own file names the theme and the notices by the middleware.
  EXPECT_EQ(manager->THEME_URL(), "http://mw.example:8080/restapi/themes/{regionId}/theme@{scale}x.zip");
  EXPECT_EQ(manager->OPERATOR_NOTIFICATIONS_URL(), "http://mw.example:8080/restapi/notifications/operator.json");

  // No source is read again here. The placeholder is filled with the server address in force when
  // the property is read, so the new address shows at once, and without a port when that is empty.
  manager->updateServerConfig("https://other.example", "");
  EXPECT_EQ(manager->THEME_URL(), "https://other.example/restapi/themes/{regionId}/theme@{scale}x.zip");

  // Only a leading placeholder is filled; a full address from the server is kept.
  manager->parseAndUpdateConfigData(Dictionary{{"local.THEME_URL", "http://cdn.example/t@{scale}x.zip"},
                                               {"local.SEARCH_URL", "/search/{server}"}},
                                    true);
  EXPECT_EQ(manager->THEME_URL(), "http://cdn.example/t@{scale}x.zip");
  EXPECT_EQ(manager->SEARCH_URL(), "/search/{server}");
  // configData keeps what the sources said.
  EXPECT_EQ(manager->configData()["local.OPERATOR_NOTIFICATIONS_URL"].stringValue(),
            "{server}/restapi/notifications/operator.json");
}

TEST_F(ConfigurationManagerTest, AChangedServerAddressSurvivesARestartUnlessTheFileAlwaysWins) {
  for (bool alwaysOverride : {false, true}) {
    SCOPED_TRACE(alwaysOverride ? "file always wins" : "persisted wins");
    std::string dir = makeResources(appFile_, alwaysOverride);
    auto manager = launch(dir);
    // Changing the address also writes it into configData and the storage, which is what lets it
    // outlive the restart below.
    manager->updateServerConfig("https://other.example", "8443");
    EXPECT_EQ(manager->MIDDLEWARE_ADDRESS(), "https://other.example");
    EXPECT_EQ(manager->MIDDLEWARE_ADDRESS_PORT(), "8443");
    EXPECT_EQ(manager->configData()["local.MIDDLEWARE_ADDRESS"].stringValue(), "https://other.example");
    EXPECT_EQ(manager->configData()["local.MIDDLEWARE_ADDRESS_PORT"].stringValue(), "8443");

    restart();
    auto restarted = launch(dir);
    // When the file wins, the expected address has no port, so this holds only while the app's
    // file leaves the port empty or gives "80".
    EXPECT_EQ(restarted->getserverFullURL(), alwaysOverride ? appFile_["local.MIDDLEWARE_ADDRESS"].stringValue()
                                                            : std::string("https://other.example:8443"));
  }
}

TEST_F(ConfigurationManagerTest, ConsumerIsMadeOfTheConfiguredKeyAndSecret) {
  auto manager = launch(makeResources(appFile_));
  auto consumer = manager->getConsumer();
  EXPECT_EQ(consumer.key, appFile_["local.OAUTH_CONSUMER_KEY"].stringValue());
  EXPECT_EQ(consumer.secret, appFile_["local.OAUTH_CONSUMER_SECRET"].stringValue());
  // The consumer is built from the values in force at each call, so a new secret is seen by the
  // next getConsumer. The one fetched earlier is a separate object.
  manager->parseAndUpdateConfigData(Dictionary{{"local.OAUTH_CONSUMER_SECRET", "rotated"}}, true);
  EXPECT_EQ(manager->getConsumer().secret, "rotated");
}

// ---- threads ---------------------------------------------------------------------

TEST_F(ConfigurationManagerTest, ReadersDuringRefreshesSeeWholeValuesOnly) {
  auto manager = launch(makeResources(appFile_));
  // The two texts differ in both letter and length, so a value mixed from both updates matches
  // neither.
  const std::string longA(200, 'a');
  const std::string longB(300, 'b');
  const Dictionary a{{"local.MIDDLEWARE_ADDRESS", "http://" + longA}, {"local.MIDDLEWARE_ADDRESS_PORT", "1"},
                     {"local.SEARCH_URL", longA}};
  const Dictionary b{{"local.MIDDLEWARE_ADDRESS", "http://" + longB}, {"local.MIDDLEWARE_ADDRESS_PORT", "2"},
                     {"local.SEARCH_URL", longB}};
  // Applied before the readers start, so they cannot meet the address from the app's file and
  // count it as torn.
  manager->parseAndUpdateConfigData(a, true);

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        std::string url = manager->getserverFullURL();
        std::string search = manager->SEARCH_URL();
        // Address and port must come from the same update: the a text followed by ":2" counts as
        // torn. The search text is checked on its own, because an update may fall between the two
        // reads.
        if (url != "http://" + longA + ":1" && url != "http://" + longB + ":2") ++torn;
        if (search != longA && search != longB) ++torn;
      }
    });
  }
  // Round 0 applies b, so the first update already changes the values, and the two then alternate
  // while the readers run.
  for (int i = 0; i < 2000; ++i) manager->parseAndUpdateConfigData(i % 2 ? a : b, true);
  // The readers loop until this is set, so it has to come before the joins, or they would wait
  // forever.
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
