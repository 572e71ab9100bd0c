/*
 * Checks where Paths puts the app's home and the folders below it, where it finds resources, and
 * how it joins two parts of a path. The home is LUMIDOR_HOME if set, else lumidor below
 * XDG_DATA_HOME, else .local/share/lumidor below HOME. The environment is looked up on each call,
 * so the tests steer Paths just by changing variables through ScopedEnv. The homes they set lie
 * below a folder that each test makes and removes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Paths.h"
#include "platform/base/ScopedEnv.h"
#include "platform/base/UUID.h"  // unique folder names
#include "support/SourceTree.h"

namespace platform::base {
namespace {

namespace fs = std::filesystem;

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("paths-" + makeUUIDString());
    fs::create_directories(root_);
  }
  // The variables go back only when env_ is destroyed, after this. Asking Paths for a folder in
  // between would create it again below the removed root.
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
  testenv::ScopedEnv env_;
};

TEST_F(PathsTest, FoldersLieUnderTheHomeAndAreCreated) {
  std::string home = (root_ / "home").string();
  env_.set("LUMIDOR_HOME", home.c_str());
  struct Case {
    std::string (*folder)();
    const char* relative;
  };
  const Case cases[] = {{&Paths::home, ""},
                        {&Paths::documents, "Documents"},
                        {&Paths::library, "Library"},
                        {&Paths::applicationSupport, "Library/Application Support"},
                        {&Paths::caches, "Library/Caches"},
                        {&Paths::preferences, "Library/Preferences"},
                        {&Paths::tmp, "tmp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    // The call itself makes the folder: the test creates only root_, not the home or anything in
    // it.
    std::string path = c.folder();
    // For the home itself the relative part is empty, and no slash may be left at the end.
    EXPECT_EQ(path, *c.relative ? home + "/" + c.relative : home);
    EXPECT_TRUE(fs::is_directory(path));
  }
}

TEST_F(PathsTest, FollowsTheEnvironmentOnEveryCall) {
  std::string first = (root_ / "one").string(), second = (root_ / "two").string();
  env_.set("LUMIDOR_HOME", first.c_str());
  EXPECT_EQ(Paths::home(), first);
  env_.set("LUMIDOR_HOME", second.c_str());
  EXPECT_EQ(fs::path(Paths::documents()), fs::path(second) / "Documents");

  std::string xdg = (root_ / "xdg").string();
  // Unset so that the next source in line decides; with XDG_DATA_HOME at root/xdg the home becomes
  // root/xdg/lumidor.
  env_.set("LUMIDOR_HOME", nullptr);
  env_.set("XDG_DATA_HOME", xdg.c_str());
  EXPECT_EQ(fs::path(Paths::home()), fs::path(xdg) / "lumidor");

  std::string user = (root_ / "user").string();
  env_.set("XDG_DATA_HOME", nullptr);
  env_.set("HOME", user.c_str());
  EXPECT_EQ(fs::path(Paths::home()), fs::path(user) / ".local/share/lumidor");
}

// A worker may look up the home while the main thread points it elsewhere
// (a test program gives each test a home of its own): it sees one home or
// the other, never a value half set. The tsan preset sees the two meet.
TEST_F(PathsTest, AWorkerReadsTheHomeWhileItIsMoved) {
  // A new home each time, as each test gets one.
  auto home = [&](int n) { return (root_ / ("home-" + std::to_string(n))).string(); };
  // Set before the worker starts, so that its first reading already finds one of the test's homes.
  env_.set("LUMIDOR_HOME", home(0).c_str());
  std::vector<std::string> seen;
  std::thread worker([&seen] {
    for (int i = 0; i < 200; ++i) seen.push_back(Paths::homePath());
  });
  for (int i = 1; i <= 200; ++i) env_.set("LUMIDOR_HOME", home(i).c_str());
  // Only the worker touches `seen` until here, so the list needs no lock; reading it before the
  // join would be a race.
  worker.join();
  // Dropping the last character of root/home-0 leaves root/home-, which each of the homes starts
  // with. A torn or missing value would not.
  for (const auto& path : seen) EXPECT_EQ(path.rfind(home(0).substr(0, home(0).size() - 1), 0), 0u) << path;
}

TEST_F(PathsTest, ResourcesFromEnvironmentOrBuildDefault) {
  env_.set("LUMIDOR_RESOURCES", nullptr);
  EXPECT_EQ(Paths::resourcesDir(), lumidor_test::sourcePath("resources"));
  env_.set("LUMIDOR_RESOURCES", root_.c_str());
  EXPECT_EQ(Paths::resourcesDir(), root_.string());
}

// Slashes where the parts meet shrink to one, and an empty part adds none: an empty first part
// must not turn the relative b into the absolute /b.
TEST(PathsJoinTest, OneSeparator) {
  EXPECT_EQ(Paths::join("a", "b"), "a/b");
  EXPECT_EQ(Paths::join("a/", "b"), "a/b");
  EXPECT_EQ(Paths::join("a", "/b"), "a/b");
  EXPECT_EQ(Paths::join("a/", "/b"), "a/b");
  EXPECT_EQ(Paths::join("", "b"), "b");
  EXPECT_EQ(Paths::join("a", ""), "a");
}

}  // namespace
}  // namespace platform::base
