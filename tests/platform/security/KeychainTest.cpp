/*
 * Exercises a store that keeps values by service and account in one JSON file. Every test uses the
 * path from Keychain::filePath(), so the fixture deletes that file and its ".corrupt" copy first,
 * and each test starts with nothing stored.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/security/Keychain.h"
#include "support/LogCapture.h"

using platform::security::Keychain;

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t modeOf(const std::string& path) {
  // Zeroed so that a failed stat yields mode 0, which fails the comparisons instead of giving a
  // random value.
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

class KeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = Keychain::filePath();
    std::remove(path.c_str());
    std::remove((path + ".corrupt").c_str());
  }
};

TEST_F(KeychainTest, StoresItemsByServiceAndAccountInAPrivateFile) {
  EXPECT_FALSE(Keychain::get("svc", "pin"));
  ASSERT_TRUE(Keychain::set("svc", "pin", "1234"));
  ASSERT_TRUE(Keychain::set("svc", "token", "t"));
  ASSERT_TRUE(Keychain::set("other", "pin", "9"));
  // Writing the same pair again replaces its value, while "pin" under "other" is left untouched.
  ASSERT_TRUE(Keychain::set("svc", "pin", "4321"));
  EXPECT_EQ(Keychain::get("svc", "pin"), "4321");
  EXPECT_EQ(Keychain::get("other", "pin"), "9");

  std::string path = Keychain::filePath();
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(path.substr(0, path.rfind('/'))), 0700u);
  auto stored = nlohmann::json::parse(readAll(path));
  EXPECT_EQ(stored["svc"]["token"]["value"], "t");

  // Bytes that are not text survive too.
  std::string binary("\xff\x00\xfe", 3);
  ASSERT_TRUE(Keychain::set("svc", "blob", binary));
  EXPECT_EQ(Keychain::get("svc", "blob"), binary);

  ASSERT_TRUE(Keychain::remove("svc", "pin"));
  // Removing an item that is already gone still counts as success.
  ASSERT_TRUE(Keychain::remove("svc", "pin"));
  EXPECT_FALSE(Keychain::get("svc", "pin"));
  EXPECT_EQ(Keychain::get("svc", "token"), "t");
}

TEST_F(KeychainTest, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([i] {
      // The account numbers are distinct: thread 0 writes a0 to a4, thread 7 writes a70 to a74. A
      // missing one among the 40 means that one writer saved over another's change.
      for (int j = 0; j < 5; ++j) Keychain::set("svc", "a" + std::to_string(i * 10 + j), std::to_string(j));
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(Keychain::get("svc", "a" + std::to_string(i * 10 + j)), std::to_string(j));
}

TEST_F(KeychainTest, CorruptFileReadsEmptyAndIsKeptAside) {
  std::string path = Keychain::filePath();
  const std::string garbage = "{\"svc\": {\"pin\": ";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // first read.
  std::ofstream(path) << garbage;
  platform::testing::LogCapture log;

  EXPECT_FALSE(Keychain::get("svc", "pin"));
  EXPECT_EQ(readAll(path), garbage);  // a read leaves it alone
  EXPECT_FALSE(log.lines().empty());

  ASSERT_TRUE(Keychain::set("svc", "pin", "1"));
  EXPECT_EQ(Keychain::get("svc", "pin"), "1");
  EXPECT_EQ(readAll(path + ".corrupt"), garbage);
}

}  // namespace
