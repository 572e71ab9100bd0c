// What the platform layer writes under the app's home is the user's alone:
// files 0600 and folders 0700, also with a umask that would leave them open
// to everyone (each test is its own process, so the umask is this test's).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/FileUtil.h"
#include "platform/base/LogOutput.h"
#include "platform/base/Paths.h"
#include "platform/components/ImageCache.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

namespace platform::base {
namespace {

namespace fs = std::filesystem;

mode_t privateModeOf(const std::string& path) {
  struct stat st{};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Every file and folder under `root` whose mode is not the private one.
std::vector<std::string> notPrivateUnder(const std::string& root) {
  std::vector<std::string> open;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string path = it->path().string();
    const mode_t wanted = it->is_directory() ? 0700 : 0600;
    if (!it->is_symlink() && privateModeOf(path) != wanted) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(privateModeOf(path)));
      open.push_back(path + " " + mode);
    }
  }
  return open;
}

class PrivateFilesTest : public ::testing::Test {
 protected:
  // The widest umask there is: nothing is taken away from what is asked for.
  void SetUp() override { previous_ = ::umask(0); }
  void TearDown() override {
    ::umask(previous_);
    LogOutput::toStandardError();
  }
  mode_t previous_ = 022;
};

TEST_F(PrivateFilesTest, WhatThePlatformWritesUnderTheHomeIsTheUsersAlone) {
  const std::string home = Paths::home();
  // Folders the home's layout makes when asked for, and a deep one.
  const std::string documents = Paths::documents();
  Paths::library();
  Paths::caches();
  ASSERT_TRUE(FileUtil::createDirectories(Paths::join(Paths::applicationSupport(), "a/b/c")));

  // Files written whole; a copy of a world-readable file (a resource).
  ASSERT_TRUE(FileUtil::writeFileAtomically(Paths::join(documents, "profile.json"), "{\"email\":\"a@b.c\"}"));
  const std::string resource = Paths::join(Paths::tmp(), "resource.txt");
  { std::ofstream(resource) << "shipped"; }
  ::chmod(resource.c_str(), 0644);
  ASSERT_TRUE(FileUtil::copyItem(resource, Paths::join(documents, "copied.txt")));
  ::chmod(resource.c_str(), 0600);
  const std::string folder = Paths::join(Paths::tmp(), "folder");
  fs::create_directories(folder + "/inner");
  { std::ofstream(folder + "/inner/file.txt") << "x"; }
  fs::permissions(folder, fs::perms::all);
  fs::permissions(folder + "/inner", fs::perms::all);
  fs::permissions(folder + "/inner/file.txt", fs::perms::all);
  ASSERT_TRUE(FileUtil::copyItem(folder, Paths::join(documents, "folder-copy")));
  fs::remove_all(folder);

  // A file made by hand (the log) and one that was there with a wider mode.
  const std::string log = Paths::join(documents, "app.log");
  { std::ofstream(log) << "old"; }
  ::chmod(log.c_str(), 0644);
  std::string problem;
  ASSERT_TRUE(LogOutput::toFile(log, false, &problem)) << problem;
  const int fd = FileUtil::openPrivateFile(Paths::join(documents, "made.db"), O_RDWR);
  ASSERT_GE(fd, 0);
  ::close(fd);

  // Settings, the keychain, the picture cache.
  foundation::UserDefaults defaults(Paths::join(Paths::preferences(), "defaults.json"));
  defaults.setObject(Any(std::string("sl")), "USER_LANGUAGE");
  ASSERT_TRUE(security::Keychain::set("tv.lumidor", "kKLUserAuthPinKey", "482915"));
  components::ImageCache images("private-test");
  images.storeImageDataToDisk({0x89, 'P', 'N', 'G'}, "http://mw/images/1");
  bool cleared = false;
  images.clearDisk([&] { cleared = true; });
  ASSERT_TRUE(dispatch::runMainUntil([&] { return cleared; }, 30.0));
  images.storeImageDataToDisk({0x89, 'P', 'N', 'G'}, "http://mw/images/2");
  EXPECT_EQ(images.getDiskCount(), 1u);  // after the disk queue's writes

  EXPECT_EQ(notPrivateUnder(home), std::vector<std::string>{});
  EXPECT_EQ(privateModeOf(Paths::join(documents, "copied.txt")), 0600u);
  EXPECT_EQ(privateModeOf(log), 0600u);
}

TEST_F(PrivateFilesTest, AnExistingFolderKeepsItsModeAndAMissingHomeIsMadePrivate) {
  // The user's own folder above the home is theirs to set; what the app
  // makes below it is private.
  const std::string base = Paths::join(Paths::tmp(), "shared");
  fs::create_directories(base);
  ::chmod(base.c_str(), 0755);
  ASSERT_TRUE(FileUtil::createDirectories(Paths::join(base, "lumidor/Documents")));
  EXPECT_EQ(privateModeOf(base), 0755u);
  EXPECT_EQ(privateModeOf(Paths::join(base, "lumidor")), 0700u);
  EXPECT_EQ(privateModeOf(Paths::join(base, "lumidor/Documents")), 0700u);
  EXPECT_TRUE(FileUtil::makePrivate(base));
  EXPECT_EQ(privateModeOf(base), 0700u);
}

}  // namespace
}  // namespace platform::base
