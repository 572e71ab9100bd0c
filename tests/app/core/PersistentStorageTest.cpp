/*
 * Checks that values given to the key-value storage survive a simulated restart, a removal, damage
 * on disk, concurrent writers and a process exit, and that theme stamps hold up in the user
 * defaults. Most storage tests follow one path: store under a short key, drop the in-memory state
 * with restart(), then read again so that the answer has to come from disk. Writes are queued, so
 * a test that looks at a file directly first calls waitForPendingWrites(). The storage is
 * process-wide state, and the fixture sets up the display name, record class and log capture it
 * depends on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KLPersistentStorage.h"
#include "core/NSUserDefaults+Additions.h"
#include "platform/base/Clock.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/base/ScopedEnv.h"
#include "platform/dispatch/Exit.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Digest.h"
#include "support/LogCapture.h"

using lumidor::KLPersistentStorage;
using platform::base::Any;
using platform::base::Array;
using platform::base::Date;
using platform::base::Dictionary;
using platform::base::FileUtil;
using platform::base::Paths;
namespace base = platform::base;
namespace fnd = platform::foundation;

namespace {

// A small profile-store-like record.
class StoredProfile : public fnd::Archivable {
 public:
  StoredProfile(std::string name = {}, std::int64_t id = 0) : name(std::move(name)), id(id) {}
  std::string archiveClassName() const override { return "PersistentStorageTestProfile"; }
  // The names written here have to match the ones the decoder in SetUp asks for. A mismatch would
  // not fail loudly for the name: it would come back as an empty string.
  void encodeWithCoder(fnd::Coder& coder) const override {
    coder.encodeString(name, "name");
    coder.encodeInteger(id, "id");
  }
  std::string name;
  std::int64_t id;
};

// A shared object that is no record.
struct Opaque {
  // Has no archive methods, which is what makes the storage refuse it in the test of unstorable
  // values.
  int value = 1;
};

class PersistentStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Decoding starts from a class name in the file, so the name registered here must equal
    // archiveClassName(); this factory then rebuilds the record from its two fields.
    fnd::ArchiveRegistry::registerClass("PersistentStorageTestProfile", [](const fnd::Decoder& d) {
      return std::make_shared<StoredProfile>(d.decodeStringForKey("name").value_or(""), d.decodeIntegerForKey("id"));
    });
    lumidor::KLConfigurationManager::sharedInstance();  // answers the logger, made before the capture
    std::string dir = Paths::join(Paths::home(), "resources");
    ASSERT_TRUE(FileUtil::createDirectories(dir));
    // The display name "TV" becomes the prefix of each store key, so the "TV_" in the expected
    // keys, file names and log lines below depends on this file.
    ASSERT_TRUE(FileUtil::writeFileAtomically(Paths::join(dir, "Info.json"), R"({"CFBundleDisplayName": "TV"})"));
    env_.set("LUMIDOR_RESOURCES", dir.c_str());
    log_.emplace();
  }
  // Queued writes finish before the next test starts, so none of them lands in that test's files.
  // Resetting the clock undoes the manual one that the age test installs.
  void TearDown() override {
    KLPersistentStorage::waitForPendingWrites();
    base::Clock::setCurrent(nullptr);
  }
  // Takes the full store key with its prefix, not the short key given to setObject. The file name
  // is the MD5 of that text, so "TV_other" gives the right file while "other" would give the name
  // of a file that does not exist.
  static std::string fileOf(const std::string& storeKey) {
    return Paths::join(KLPersistentStorage::storagePath(), platform::security::md5Hex(storeKey) + ".json");
  }
  // Several tests call this straight after setObject and still expect the value back, so they also
  // rely on the reset not losing queued writes.
  static void restart() { KLPersistentStorage::resetForTesting(); }

  platform::testenv::ScopedEnv env_;
  std::optional<platform::testing::LogCapture> log_;  // starts once the app's own manager is made
};

TEST_F(PersistentStorageTest, KeysAreStoredUnderTheDisplayNameAndTheKey) {
  EXPECT_EQ(KLPersistentStorage::cacheIdForKey("configuration_data"), "TV_configuration_data");
  KLPersistentStorage::setObject(Dictionary{{"local.ADS_URL", "/ads"}}, "configuration_data");
  KLPersistentStorage::waitForPendingWrites();

  auto text = FileUtil::readFile(fileOf("TV_configuration_data"));
  ASSERT_TRUE(text);
  auto file = fnd::JSONSerialization::parse(*text);
  ASSERT_TRUE(file);
  // A digest can't be turned back into a key, so the file carries the full key itself; the
  // corruption test below shows that a file with another key in it is not accepted.
  EXPECT_EQ((*file)["key"].stringValue(), "TV_configuration_data");
  EXPECT_TRUE(log_->contains("Object persisted for key TV_configuration_data"));
}

TEST_F(PersistentStorageTest, EveryKindOfValueComesBackAfterARestart) {
  auto profile = std::make_shared<StoredProfile>("Ana", 7);
  struct Row {
    const char* key;
    Any value;
  };
  // Chosen for the edges of the encoding: a negative number, empty text and an empty nested list
  // that must not turn into null, bytes 0 and 255 that are not plain text, and a user dictionary
  // whose own "$class" entry must not be mistaken for the tag of an archived record.
  const std::vector<Row> rows = {
      {"bool", Any(true)},
      {"int", Any(-1)},
      {"real", Any(2.5)},
      {"text", Any("sl")},
      {"empty text", Any("")},
      {"bytes", Any(Any::Data{0, 1, 255})},
      {"list", Any(Array{Any(1), Any("two"), Any(Array{})})},
      {"dictionary", Any(Dictionary{{"$class", "not a tag"}, {"nested", Dictionary{{"a", 1}}}})},
  };
  for (const auto& row : rows) KLPersistentStorage::setObject(row.value, row.key);
  // The quarter second has an exact binary form, so the comparison for equality after the round
  // trip is fair and also shows that fractions are kept.
  Date expiry = Date::fromTimeIntervalSince1970(1700000000.25);
  KLPersistentStorage::setObject(expiry, "_LANGUAGE_FILES_EXPIRATION");
  KLPersistentStorage::setObject(profile, "Server_serverAccessToken_http://127.0.0.1:8080");
  // At the top level a date or record goes to setObject as it is; inside a dictionary it has to be
  // wrapped by dateValue or recordValue first.
  KLPersistentStorage::setObject(
      Dictionary{{"when", KLPersistentStorage::dateValue(expiry)}, {"who", KLPersistentStorage::recordValue(profile)}},
      "mixed");

  restart();
  for (const auto& row : rows) EXPECT_EQ(KLPersistentStorage::getObjectForKey(row.key), row.value) << row.key;
  EXPECT_EQ(KLPersistentStorage::getDateForKey("_LANGUAGE_FILES_EXPIRATION"), expiry);
  auto read = KLPersistentStorage::getRecordForKey<StoredProfile>("Server_serverAccessToken_http://127.0.0.1:8080");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->name, "Ana");
  EXPECT_EQ(read->id, 7);
  Any mixed = KLPersistentStorage::getObjectForKey("mixed");
  ASSERT_NE(mixed["when"].getObject<Date>(), nullptr);
  EXPECT_EQ(*mixed["when"].getObject<Date>(), expiry);
  // The nested record is held as its archivable base, so it is fetched by that type and then cast
  // down. A null result would mean that the registered factory did not build it.
  auto nested = std::dynamic_pointer_cast<StoredProfile>(mixed["who"].getObject<fnd::Archivable>());
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->name, "Ana");
  EXPECT_TRUE(KLPersistentStorage::getObjectForKey("never stored").isNull());
}

TEST_F(PersistentStorageTest, AReadRightAfterAWriteSeesTheWrite) {
  // There is no wait between write and read, so a read must see the new value even while its write
  // is still queued. Fifty rounds give a late write many chances to show an old value.
  for (int i = 0; i < 50; ++i) {
    KLPersistentStorage::setObject(Any(i), "dashboardHelpShown");
    EXPECT_EQ(KLPersistentStorage::getObjectForKey("dashboardHelpShown"), Any(i));
  }
  KLPersistentStorage::removeObjectForKey("dashboardHelpShown");
  EXPECT_TRUE(KLPersistentStorage::getObjectForKey("dashboardHelpShown").isNull());
  // Follows a removal of the same key at once. If the queued steps ran out of order, the deletion
  // could come last and the read after the restart would find null.
  KLPersistentStorage::setObject(Any(true), "dashboardHelpShown");

  restart();  // the last write is the one left on disk
  EXPECT_EQ(KLPersistentStorage::getObjectForKey("dashboardHelpShown"), Any(true));
}

TEST_F(PersistentStorageTest, ARemovedKeyStaysRemovedAfterARestart) {
  KLPersistentStorage::setObject(Any("en"), "User_languageCode_7");
  // Makes sure the file really exists before the removal; otherwise the check that it is gone
  // could pass because it had not been written yet.
  KLPersistentStorage::waitForPendingWrites();
  KLPersistentStorage::setObject(Any(), "User_languageCode_7");  // Null removes
  restart();
  EXPECT_TRUE(KLPersistentStorage::getObjectForKey("User_languageCode_7").isNull());
  EXPECT_FALSE(FileUtil::fileExists(fileOf("TV_User_languageCode_7")));
}

TEST_F(PersistentStorageTest, ReadsAnswerCopiesNotTheStoredRecord) {
  auto profile = std::make_shared<StoredProfile>("Ana", 7);
  KLPersistentStorage::setObject(profile, "profile");
  // Changes the object that was handed over. "Ana" below proves that the storage did not keep
  // sharing it with the caller; the change to the first answer checks the same for readers.
  profile->name = "changed after the write";
  auto first = KLPersistentStorage::getRecordForKey<StoredProfile>("profile");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "Ana");
  first->name = "changed by a reader";
  EXPECT_EQ(KLPersistentStorage::getRecordForKey<StoredProfile>("profile")->name, "Ana");
}

TEST_F(PersistentStorageTest, AnUnstorableValueIsRefusedAndTheGoodValueStays) {
  KLPersistentStorage::setObject(Any("good"), "key");
  KLPersistentStorage::waitForPendingWrites();
  // Both bad values sit inside a container, so the refusal has to look at the contents and not
  // just the outer type. The second fails because JSON has no form for NaN.
  KLPersistentStorage::setObject(Any(Array{Any::object(std::make_shared<Opaque>())}), "key");
  KLPersistentStorage::setObject(Any(Dictionary{{"nan", Any(std::nan(""))}}), "key");
  EXPECT_EQ(KLPersistentStorage::getObjectForKey("key"), Any("good"));
  EXPECT_TRUE(log_->contains("Could not persist object for key TV_key"));
  // The read before this could have been answered from memory; the one after it shows that the
  // refused values did not overwrite the file either.
  restart();
  EXPECT_EQ(KLPersistentStorage::getObjectForKey("key"), Any("good"));
}

TEST_F(PersistentStorageTest, ACorruptFileIsLoggedReadAsNothingAndLeftUntilRewritten) {
  KLPersistentStorage::setObject(Any("kept"), "other");
  KLPersistentStorage::setObject(Any("soon broken"), "configuration_data");
  restart();
  const std::string path = fileOf("TV_configuration_data");
  // Five ways to be unreadable: JSON cut off in the middle, an empty file, valid JSON that is a
  // list and not an object, a foreign archiver name, and a well-formed entry whose key belongs to
  // another value.
  const std::vector<std::string> damage = {"{\"$archiver\": \"KLPersistentStorage\", \"key\": \"TV_conf", "",
                                           "[1, 2]", R"({"$archiver": "Other", "key": "TV_configuration_data", "value": 1})",
                                           R"({"$archiver": "KLPersistentStorage", "key": "TV_other", "value": 1})"};
  for (const auto& broken : damage) {
    SCOPED_TRACE(broken);
    // Cleared each round so that the count of one below covers this kind of damage alone.
    log_->clear();
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, broken));
    // Has to come after the damage is written: a value still held in memory would hide the broken
    // file.
    restart();
    EXPECT_TRUE(KLPersistentStorage::getObjectForKey("configuration_data").isNull());
    EXPECT_TRUE(log_->contains("Ignoring unreadable persistent storage file " + path + " for key TV_configuration_data."));
    // Read as nothing once; not logged again on every read.
    EXPECT_TRUE(KLPersistentStorage::getObjectForKey("configuration_data").isNull());
    EXPECT_EQ(log_->count("Ignoring unreadable"), 1u);
    EXPECT_EQ(KLPersistentStorage::getObjectForKey("other"), Any("kept"));
    // Gives a queued deletion or rewrite the time to happen, so that the comparison with the
    // broken text would catch it.
    KLPersistentStorage::waitForPendingWrites();
    EXPECT_EQ(FileUtil::readFile(path), broken);  // left as it was
  }

  KLPersistentStorage::setObject(Any("fresh"), "configuration_data");
  restart();
  EXPECT_EQ(KLPersistentStorage::getObjectForKey("configuration_data"), Any("fresh"));
}

TEST_F(PersistentStorageTest, EntriesAreNeverDroppedByAgeWhateverTheAgeLimit) {
  auto clock = std::make_shared<base::ManualClock>();
  base::Clock::setCurrent(clock);
  // 172800 seconds is two days. The clock then moves one second past that, and a further 30 days
  // after the restart, so both the copy in memory and the one on disk are read when older than the
  // limit.
  KLPersistentStorage::sharedInstance().setDiskCacheAgeLimit(172800);
  EXPECT_EQ(KLPersistentStorage::sharedInstance().diskCacheAgeLimit(), 172800);

  KLPersistentStorage::setObject(Any("http://mw.example"), "Server_serverAccessToken_http://mw.example");
  clock->advance(172800 + 1);
  EXPECT_EQ(KLPersistentStorage::getObjectForKey("Server_serverAccessToken_http://mw.example"),
            Any("http://mw.example"));
  restart();
  clock->advance(30 * 86400);
  EXPECT_EQ(KLPersistentStorage::getObjectForKey("Server_serverAccessToken_http://mw.example"),
            Any("http://mw.example"));
}

TEST_F(PersistentStorageTest, WritersOnManyThreadsEachLeaveTheirOwnKey) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 25; ++i) {
        KLPersistentStorage::setObject(Any(i), "writer-" + std::to_string(t));
        // Each thread also reads its neighbour's key, with thread 3 wrapping round to writer-0, so
        // reads and writes of one key overlap. The answer is ignored because the neighbour may not
        // have written yet.
        KLPersistentStorage::getObjectForKey("writer-" + std::to_string((t + 1) % 4));
      }
    });
  }
  for (auto& w : writers) w.join();
  restart();
  // Each thread writes 0 to 24 in order, so 24 must be the value left on disk.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(KLPersistentStorage::getObjectForKey("writer-" + std::to_string(t)), Any(24));
}

// The writer is a child process that ends as the app and the test programs
// do: the last step of the exit waits for the storage's queued writes, so
// every value handed over just before is on disk afterwards. (That step
// closes the workers for good, hence the child.)
TEST_F(PersistentStorageTest, ValuesHandedOverJustBeforeAnOrderlyExitAreOnDisk) {
  // In this style the child runs the test program anew up to the death test instead of going on
  // from a bare fork, which matters because worker threads may already be running here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kValues = 100;
  EXPECT_EXIT(
      {
        for (int i = 0; i < kValues; ++i) KLPersistentStorage::setObject(Any(i), "exit-" + std::to_string(i));
        std::exit(platform::dispatch::finishWorkers(60) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  restart();
  for (int i = 0; i < kValues; ++i) {
    EXPECT_EQ(KLPersistentStorage::getObjectForKey("exit-" + std::to_string(i)), Any(i)) << i;
  }
}

}  // namespace

// ---- theme stamps in the user defaults -------------------------------------------

namespace {

TEST(PersistentStorageThemeStampsTest, StampsAreKeptPerThemeKeyUntilRemoved) {
  namespace add = lumidor::NSUserDefaultsAdditions;
  auto& defaults = fnd::UserDefaults::standard();
  EXPECT_EQ(add::themeLastModified(defaults), std::nullopt);
  EXPECT_EQ(add::themeLastModifiedForKey(defaults, "A"), std::nullopt);

  add::setThemeLastModified(defaults, "Wed, 21 Oct 2015 07:28:00 GMT", "A");
  add::setThemeLastModified(defaults, "Thu, 22 Oct 2015 07:28:00 GMT", "B");
  EXPECT_EQ(add::themeLastModifiedForKey(defaults, "A"), "Wed, 21 Oct 2015 07:28:00 GMT");
  EXPECT_EQ(add::themeLastModifiedForKey(defaults, "B"), "Thu, 22 Oct 2015 07:28:00 GMT");

  // An empty stamp takes out the entry for "A" alone; "B" stays in the shared dictionary.
  // removeThemeLastModified further down drops the whole dictionary.
  add::setThemeLastModified(defaults, std::nullopt, "A");
  EXPECT_EQ(add::themeLastModified(defaults), (Dictionary{{"B", "Thu, 22 Oct 2015 07:28:00 GMT"}}));

  // Written at once: a fresh reading of the file holds the stamp.
  fnd::UserDefaults reread(defaults.path());
  EXPECT_EQ(add::themeLastModifiedForKey(reread, "B"), "Thu, 22 Oct 2015 07:28:00 GMT");

  add::removeThemeLastModified(defaults);
  EXPECT_EQ(add::themeLastModified(defaults), std::nullopt);
}

TEST(PersistentStorageThemeStampsTest, StampsSetOnManyThreadsAreAllKept) {
  namespace add = lumidor::NSUserDefaultsAdditions;
  auto& defaults = fnd::UserDefaults::standard();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&defaults, t] {
      // t * 5 + i gives each call its own key, from theme-0 to theme-19. The stamps share one
      // dictionary, so a read, change and write back without a lock could lose another thread's
      // entry and leave fewer than 20.
      for (int i = 0; i < 5; ++i) add::setThemeLastModified(defaults, "stamp", "theme-" + std::to_string(t * 5 + i));
    });
  }
  for (auto& thread : threads) thread.join();
  auto stamps = add::themeLastModified(defaults);
  ASSERT_TRUE(stamps);
  EXPECT_EQ(stamps->size(), 20u);
}

}  // namespace
