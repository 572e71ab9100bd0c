/*
 * Points LUMIDOR_HOME at folders under the test's own and checks what unwritableHomeFolder
 * reports: nothing for a home it can make, otherwise a message with the path and the reason.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "headless/Home.h"
#include "platform/base/Paths.h"
#include "platform/base/ScopedEnv.h"

namespace lumidor::testing {
namespace {

namespace fs = std::filesystem;
using platform::base::Paths;

TEST(HeadlessHome, AWritableHomeIsMadeWithItsFoldersAndTheLogGoesToTheDocuments) {
  // Read before the variable changes, so the expected paths stay tied to the test's own folder.
  const std::string base = Paths::home();
  platform::testenv::ScopedEnv env;
  env.set("LUMIDOR_HOME", (base + "/new/home").c_str());
  EXPECT_EQ(headless::unwritableHomeFolder(), std::nullopt);
  for (const char* folder : {"Documents", "Library/Caches", "Library/Preferences", "Library/Application Support", "tmp"}) {
    EXPECT_TRUE(fs::is_directory(base + "/new/home/" + folder)) << folder;
  }
  EXPECT_EQ(headless::logFilePath(), base + "/new/home/Documents/LumidorTV.log");
  // The write checks leave nothing behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(base + "/new/home/Documents"), fs::directory_iterator()), 0);
}

TEST(HeadlessHome, TheFirstFolderThatCannotBeWrittenIsNamed) {
  const std::string base = Paths::home();
  platform::testenv::ScopedEnv env;
  // A regular file in the middle of the path stops folders from being made below it, for root too.
  std::ofstream(base + "/taken") << "";
  env.set("LUMIDOR_HOME", (base + "/taken/home").c_str());
  const auto problem = headless::unwritableHomeFolder();
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->rfind("cannot write to " + base + "/taken/home: ", 0), 0u) << *problem;

  // Root writes into a read-only folder: the check only stops others.
  if (geteuid() != 0) {
    env.set("LUMIDOR_HOME", (base + "/locked").c_str());
    fs::create_directories(base + "/locked/Library/Caches");
    // Only this folder loses its write permission; those above it stay writable, so the message
    // has to name this one.
    chmod((base + "/locked/Library/Caches").c_str(), 0500);
    EXPECT_EQ(headless::unwritableHomeFolder(),
              "cannot write to " + base + "/locked/Library/Caches: Permission denied");
    chmod((base + "/locked/Library/Caches").c_str(), 0700);
  }
}

}  // namespace
}  // namespace lumidor::testing
