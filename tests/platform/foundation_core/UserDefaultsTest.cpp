/*
 * Checks UserDefaults, a key-value store kept in a JSON file, from typed reads and reloads to
 * failed writes and concurrent use. Most tests open a store on a file in their own temporary
 * directory, change it, then construct a second store on the same path to see what really reached
 * the disk. Registered defaults live in memory beneath the stored values, and accepted changes are
 * announced through the default NotificationCenter. The last test uses the shared standard store,
 * whose file depends on the home directory in force.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/base/ScopedEnv.h"
#include "platform/base/UUID.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "support/FullDisk.h"

namespace platform::foundation {
namespace {

using base::Any;
using base::Array;
using base::Dictionary;
using base::FileUtil;

// Gives each test a new directory named with a UUID, so neither earlier runs nor parallel ones can
// leave values in its store. The file itself is not created; a store opened on path_ starts out
// with none.
class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = base::Paths::join(base::Paths::tmp(), "defaults-" + base::makeUUIDString());
    std::filesystem::create_directories(dir_);
    path_ = base::Paths::join(dir_, "defaults.json");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_, path_;
};

TEST_F(UserDefaultsTest, TypedReadsCoerceLikeThePlatform) {
  UserDefaults d(path_);
  d.setObject("7abc", "text");
  d.setObject(3.75, "real");
  d.setObject(true, "flag");
  d.setObject(Dictionary{{"k", 1}}, "dict");
  d.setObject(Array{1, "two"}, "list");
  d.setObject(Any::Data{1, 2, 3}, "bytes");

  // The integer read takes the leading digits, so "7abc" gives 7, while the stored text stays
  // whole.
  EXPECT_EQ(d.integerForKey("text"), 7);
  EXPECT_EQ(d.stringForKey("text"), "7abc");
  EXPECT_EQ(d.stringForKey("real"), "3.75");  // a number's text
  // 3.75 loses its fraction and gives 3.
  EXPECT_EQ(d.integerForKey("real"), 3);
  EXPECT_TRUE(d.boolForKey("flag"));
  // A number can be read as text but a flag cannot: the string read returns nothing instead of a
  // word or digit.
  EXPECT_EQ(d.stringForKey("flag"), std::nullopt);
  EXPECT_EQ(d.stringForKey("dict"), std::nullopt);
  EXPECT_EQ(d.dictionaryForKey("dict"), (Dictionary{{"k", 1}}));
  EXPECT_EQ(d.dictionaryForKey("list"), std::nullopt);
  EXPECT_EQ(d.arrayForKey("list"), (Array{1, "two"}));
  EXPECT_EQ(d.dataForKey("bytes"), (Any::Data{1, 2, 3}));

  // Missing keys.
  EXPECT_TRUE(d.objectForKey("none").isNull());
  EXPECT_EQ(d.stringForKey("none"), std::nullopt);
  // The numeric and boolean reads cannot report absence, so a missing key gives 0 or false;
  // objectForKey tells the two cases apart.
  EXPECT_EQ(d.integerForKey("none"), 0);
  EXPECT_DOUBLE_EQ(d.doubleForKey("none"), 0.0);
  EXPECT_FALSE(d.boolForKey("none"));

  d.setObject(Any(), "text");  // setting nothing removes
  EXPECT_TRUE(d.objectForKey("text").isNull());
}

TEST_F(UserDefaultsTest, ValuesSurviveAReloadWithTheirKinds) {
  {
    UserDefaults d(path_);
    d.setInteger(5, "count");
    // A whole-valued double is the telling case: written as a bare 2 it could come back as an
    // integer, and the isDouble check below would fail.
    d.setDouble(2.0, "ratio");
    // A key that starts with a dollar sign must survive as ordinary data, and the array must keep
    // its order 3, 1, 2.
    d.setObject(Dictionary{{"$class", "kept"}, {"order", Array{3, 1, 2}}}, "nested");
    d.setObject(Any::Data{0, 255}, "bytes");
    d.setBool(false, "flag");
    d.setObject("gone", "removed");
    d.removeObjectForKey("removed");
  }
  UserDefaults again(path_);
  EXPECT_TRUE(again.objectForKey("count").isInt());
  EXPECT_TRUE(again.objectForKey("ratio").isDouble());
  EXPECT_TRUE(again.objectForKey("flag").isBool());
  EXPECT_EQ(again.objectForKey("nested"), Any(Dictionary{{"$class", "kept"}, {"order", Array{3, 1, 2}}}));
  EXPECT_EQ(again.dataForKey("bytes"), (Any::Data{0, 255}));
  // Keys come back in the order they were first set, and "removed" has left no trace.
  EXPECT_EQ(again.dictionaryRepresentation().keys(),
            (std::vector<std::string>{"count", "ratio", "nested", "bytes", "flag"}));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAreALowerLayerNeverStored) {
  UserDefaults d(path_);
  d.registerDefaults({{"volume", 7}, {"name", "guest"}});
  // A second registration merges into the first: volume goes from 7 to 8, while name keeps
  // "guest", as the read after removal shows.
  d.registerDefaults({{"volume", 8}});
  d.setObject("ann", "name");
  EXPECT_EQ(d.integerForKey("volume"), 8);
  EXPECT_EQ(d.stringForKey("name"), "ann");
  // The representation merges both layers, with the stored "ann" hiding the registered "guest".
  EXPECT_EQ(d.dictionaryRepresentation(), (Dictionary{{"volume", 8}, {"name", "ann"}}));
  d.removeObjectForKey("name");
  EXPECT_EQ(d.stringForKey("name"), "guest");

  UserDefaults again(path_);
  // A fresh store on the same file knows nothing of volume, so registering did not write it.
  EXPECT_TRUE(again.objectForKey("volume").isNull());
}

TEST_F(UserDefaultsTest, EachChangePostsOnTheChangingThread) {
  UserDefaults d(path_);
  int observer = 0;
  std::vector<std::thread::id> threads;
  std::mutex m;
  // Filtering on &d keeps changes in other stores out of the count, and the removal below must
  // come before the captured locals go out of scope.
  NotificationCenter::defaultCenter().addObserver(
      &observer, NSUserDefaultsDidChangeNotification, &d, [&](const Notification& n) {
        std::lock_guard lock(m);
        threads.push_back(std::this_thread::get_id());
        EXPECT_EQ(n.object, &d);
        // Already on disk when announced.
        EXPECT_EQ(UserDefaults(path_).objectForKey("k"), d.objectForKey("k"));
      });
  d.setObject(1, "k");
  std::thread other([&] { d.setObject(2, "k"); });
  auto otherId = other.get_id();
  other.join();
  d.removeObjectForKey("k");
  d.removeObjectForKey("k");  // nothing changed: no notification
  d.registerDefaults({{"k", 9}});
  NotificationCenter::defaultCenter().removeObserver(&observer);
  // Three entries are expected: the set on this thread, the set on the other thread, and the first
  // removal. The repeated removal and the registration of defaults add none.
  EXPECT_EQ(threads, (std::vector<std::thread::id>{std::this_thread::get_id(), otherId, std::this_thread::get_id()}));
}

TEST_F(UserDefaultsTest, CorruptFileIsReadAsEmptyAndKeptUntilTheNextChange) {
  // The samples are a truncated object, valid JSON whose top level is not an object, and bytes
  // that are not JSON.
  const char* corrupt[] = {"{\"a\": 1", "[1, 2]", "\x01\x02garbage"};
  for (const char* text : corrupt) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(FileUtil::writeFileAtomically(path_, text));
    UserDefaults d(path_);
    EXPECT_TRUE(d.dictionaryRepresentation().empty());
    // Synchronizing with no change pending succeeds and must leave the unreadable text in place,
    // byte for byte.
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(FileUtil::readFile(path_), text);
    // The first real change replaces the whole file, after which it loads normally.
    d.setObject("v", "k");
    UserDefaults again(path_);
    EXPECT_EQ(again.dictionaryRepresentation(), (Dictionary{{"k", "v"}}));
  }
}

TEST_F(UserDefaultsTest, RefusesValuesItCannotStore) {
  UserDefaults d(path_);
  // The object sits inside an array, so the check must look into containers; the whole array is
  // refused, not just that element.
  d.setObject(Array{1, Any::object(std::make_shared<int>(1))}, "object");
  d.setObject(std::nan(""), "nan");
  EXPECT_TRUE(d.dictionaryRepresentation().empty());
  // A refused value does not even cause an empty file to be written.
  EXPECT_FALSE(FileUtil::fileExists(path_));
}

// A full disk fails every write: standard error says so once, in the words
// the settings screen uses and without the store file's name; a write that
// lands ends the episode, so the next full disk is told again.
TEST_F(UserDefaultsTest, AFullDiskIsToldOnceInWordsAPersonReads) {
  UserDefaults d(path_);
  auto countIn = [](const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
  };
  // The second round sets the same keys to the same values and still expects the message, because
  // the successful synchronize at the end of the first round closed that episode.
  for (int episode = 0; episode < 2; ++episode) {
    SCOPED_TRACE(episode);
    std::string told;
    {
      platform::testing::FullDisk full;
      ASSERT_TRUE(full.isFull());
      // Standard error into a pipe: a capture file could not grow either.
      int pipeEnds[2];
      ASSERT_EQ(::pipe(pipeEnds), 0);
      // Flushing before the switch keeps earlier buffered output out of the pipe; the flush after
      // the writes pushes this episode's output into it.
      std::fflush(stderr);
      const int saved = ::dup(2);
      ::dup2(pipeEnds[1], 2);
      ::close(pipeEnds[1]);
      // Four writes fail in a row, and the synchronize after them fails too, yet one message is
      // expected for all five.
      for (int i = 0; i < 4; ++i) d.setInteger(i, "k" + std::to_string(i));
      EXPECT_FALSE(d.synchronize());
      std::fflush(stderr);
      ::dup2(saved, 2);
      ::close(saved);
      char buffer[4096];
      // The loop ends because pointing descriptor 2 back at the saved copy closed the last write
      // end of the pipe, so read returns 0 once it is drained.
      for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<size_t>(n));
      ::close(pipeEnds[0]);
    }
    EXPECT_EQ(countIn(told, "UserDefaults: not enough space; the setting was not kept\n"), 1u) << told;
    // One newline in total means that nothing else was printed beside the message.
    EXPECT_EQ(countIn(told, "\n"), 1u) << told;
    EXPECT_EQ(told.find("defaults.json"), std::string::npos) << told;
    // Room again: the values kept in memory reach the file.
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(UserDefaults(path_).integerForKey("k3"), 3);
  }
}

// Four threads write 20 distinct keys each, "w0-0" to "w3-19", so the reloaded file must hold 4 x
// 20 = 80. A write based on an outdated copy of the values would lose some and lower the count.
TEST_F(UserDefaultsTest, ConcurrentWritersAllLand) {
  UserDefaults d(path_);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&d, t] {
      for (int i = 0; i < 20; ++i) d.setInteger(i, "w" + std::to_string(t) + "-" + std::to_string(i));
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(UserDefaults(path_).dictionaryRepresentation().size(), 80u);
}

// The standard store is a single object whose address stays the same while its contents follow the
// current home directory.
TEST(UserDefaultsStandardTest, LivesInPreferencesAndFollowsTheHome) {
  UserDefaults& d = UserDefaults::standard();
  EXPECT_EQ(d.path(), base::Paths::join(base::Paths::preferences(), "defaults.json"));
  d.setObject("here", "where");
  EXPECT_TRUE(FileUtil::fileExists(d.path()));

  std::string other = base::Paths::join(base::Paths::tmp(), "other-home-" + base::makeUUIDString());
  {
    testenv::ScopedEnv env;
    env.set("LUMIDOR_HOME", other.c_str());
    EXPECT_EQ(&UserDefaults::standard(), &d);  // the same object, reloaded
    // The value "here" belongs to the first home, so it must not show through after the switch.
    EXPECT_TRUE(UserDefaults::standard().objectForKey("where").isNull());
    UserDefaults::standard().setObject("there", "where");
  }
  // With the first home back in force, its own value returns, untouched by the "there" written
  // under the other one.
  EXPECT_EQ(UserDefaults::standard().stringForKey("where"), "here");
  UserDefaults::resetStandardForTests();
  // After the reset the value has to come from the file again, which proves it was stored and not
  // merely remembered.
  EXPECT_EQ(UserDefaults::standard().stringForKey("where"), "here");
  std::filesystem::remove_all(other);
}

}  // namespace
}  // namespace platform::foundation
