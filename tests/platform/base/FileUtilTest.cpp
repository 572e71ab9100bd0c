/*
 * Runs FileUtil against real files and folders: whole-file writes, reads, listing, removal,
 * copying and folder creation. Each test works in a uniquely named folder that the fixture makes
 * before it and removes after it. Tests lay out their starting state with the standard library,
 * call FileUtil, then look at both the disk and the error it handed back. A failed call is
 * expected to leave what was on disk as it was.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/base/UUID.h"

namespace platform::base {
namespace {

namespace fs = std::filesystem;

class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = Paths::join(Paths::tmp(), "files-" + makeUUIDString());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const std::string& name) const { return Paths::join(dir_, name); }
  // Goes round FileUtil so that a test's starting files don't depend on the code being tested. The
  // temporary stream closes at the end of the statement, so the text is on disk when this returns.
  static void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // A listing that fails reads as an empty one, so the comparison in the test fails instead of the
  // program stopping on an empty optional.
  std::vector<std::string> entries() const {
    return FileUtil::listDirectory(dir_).value_or(std::vector<std::string>{});
  }

  std::string dir_;
};

// Checks both layers of an error: the Cocoa code that callers act on and, beneath it, the errno
// that caused it. A `posix` of 0 skips the lower layer. The ASSERTs leave only this helper; the
// calling test goes on.
void expectCocoaError(const ErrorPtr& e, long code, int posix) {
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->domain(), kCocoaErrorDomain);
  EXPECT_EQ(e->code(), code);
  EXPECT_TRUE(e->hasLocalizedDescription());
  if (posix) {
    ASSERT_NE(e->underlyingError(), nullptr);
    EXPECT_EQ(e->underlyingError()->domain(), kPOSIXErrorDomain);
    EXPECT_EQ(e->underlyingError()->code(), posix);
  }
}

TEST_F(FileUtilTest, AtomicWriteReplacesWholeFileAndReadsBack) {
  std::string path = at("data.bin");
  // The length is given because a plain C string would end at the zero byte. The four bytes are a,
  // zero, b and 0xff, so text handling anywhere on the way would show.
  std::string binary("a\0b\xff", 4);
  ASSERT_TRUE(FileUtil::writeFileAtomically(path, "first version, rather long"));
  // Shorter than the first text, so any tail of the old content would be seen.
  ASSERT_TRUE(FileUtil::writeFileAtomically(path, binary));
  EXPECT_EQ(FileUtil::readFile(path), binary);
  // An empty file reads as an empty text, which is different from the empty optional of a failed
  // read.
  ASSERT_TRUE(FileUtil::writeFileAtomically(path, ""));
  EXPECT_EQ(FileUtil::readFile(path), "");
  EXPECT_EQ(entries(), std::vector<std::string>{"data.bin"});  // no temporary files left
}

TEST_F(FileUtilTest, FailedAtomicWriteLeavesTargetAndNoTemporaryFile) {
  // A folder in the way makes the final rename fail after the data was written.
  fs::create_directories(at("target/inner"));
  // Lets the test see that the failed write took nothing out of the folder.
  put(at("target/inner/keep.txt"), "kept");
  ErrorPtr error;
  EXPECT_FALSE(FileUtil::writeFileAtomically(at("target"), "new", &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), kCocoaErrorDomain);
  EXPECT_EQ(FileUtil::readFile(at("target/inner/keep.txt")), "kept");
  EXPECT_EQ(entries(), std::vector<std::string>{"target"});

  // A missing parent folder.
  error.reset();
  EXPECT_FALSE(FileUtil::writeFileAtomically(at("no/such/file"), "x", &error));
  // Writing below a missing folder gives kFileNoSuchFileError, while reading or listing a missing
  // path gives kFileReadNoSuchFileError. The errno beneath is ENOENT in both cases.
  expectCocoaError(error, kFileNoSuchFileError, ENOENT);
}

TEST_F(FileUtilTest, ReadErrors) {
  ErrorPtr error;
  EXPECT_FALSE(FileUtil::readFile(at("missing"), &error));
  expectCocoaError(error, kFileReadNoSuchFileError, ENOENT);
  EXPECT_EQ(error->userInfo()[kFilePathErrorKey], Any(at("missing")));
  // Cleared so that the next check can't pass on the error left by the previous call.
  error.reset();
  EXPECT_FALSE(FileUtil::readFile(dir_, &error));  // a folder is not a file
  expectCocoaError(error, kFileReadUnknownError, EISDIR);
  // The out-parameter may be null; the empty result alone then tells of the failure.
  EXPECT_FALSE(FileUtil::readFile(at("missing"), nullptr));
}

TEST_F(FileUtilTest, ExistsRemoveAndList) {
  put(at("b.txt"), "b");
  put(at("a.txt"), "a");
  fs::create_directories(at("sub/deeper"));
  put(at("sub/deeper/c.txt"), "c");

  // Starts as true so that the false below must have been written by the call. Before the missing
  // path it is true again, which shows that a path that isn't there clears it too.
  bool isDir = true;
  EXPECT_TRUE(FileUtil::fileExists(at("a.txt"), &isDir));
  EXPECT_FALSE(isDir);
  EXPECT_TRUE(FileUtil::fileExists(at("sub"), &isDir));
  EXPECT_TRUE(isDir);
  EXPECT_FALSE(FileUtil::fileExists(at("none"), &isDir));
  EXPECT_FALSE(isDir);
  // Names come back sorted, though b.txt was made first, and only direct entries are listed:
  // nothing of sub/deeper appears.
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.txt", "b.txt", "sub"}));

  EXPECT_TRUE(FileUtil::removeItem(at("sub")));  // with everything in it
  EXPECT_TRUE(FileUtil::removeItem(at("a.txt")));
  EXPECT_EQ(entries(), std::vector<std::string>{"b.txt"});
  ErrorPtr error;
  // Removing what is already gone is a failure, not a silent success.
  EXPECT_FALSE(FileUtil::removeItem(at("a.txt"), &error));
  expectCocoaError(error, kFileNoSuchFileError, ENOENT);

  error.reset();
  EXPECT_FALSE(FileUtil::listDirectory(at("none"), &error));
  expectCocoaError(error, kFileReadNoSuchFileError, ENOENT);
}

TEST_F(FileUtilTest, CopyFilesAndFoldersButNeverOverwrite) {
  fs::create_directories(at("src/inner"));
  put(at("src/inner/x.txt"), "x");
  put(at("one.txt"), "1");
  // The target folder doesn't exist yet; the copy makes it along with the whole tree below it.
  ASSERT_TRUE(FileUtil::copyItem(at("src"), at("dst")));
  EXPECT_EQ(FileUtil::readFile(at("dst/inner/x.txt")), "x");
  ASSERT_TRUE(FileUtil::copyItem(at("one.txt"), at("two.txt")));
  EXPECT_EQ(FileUtil::readFile(at("two.txt")), "1");

  put(at("two.txt"), "2");
  ErrorPtr error;
  EXPECT_FALSE(FileUtil::copyItem(at("one.txt"), at("two.txt"), &error));
  expectCocoaError(error, kFileWriteFileExistsError, EEXIST);
  // The refused copy must leave the later content, 2, and not the 1 of the source.
  EXPECT_EQ(FileUtil::readFile(at("two.txt")), "2");
  error.reset();
  EXPECT_FALSE(FileUtil::copyItem(at("none"), at("three.txt"), &error));
  expectCocoaError(error, kFileReadNoSuchFileError, ENOENT);
}

// A folder that is already there counts as success, but a file in its place, or as a parent on the
// way, is a failure.
TEST_F(FileUtilTest, CreateDirectories) {
  EXPECT_TRUE(FileUtil::createDirectories(at("a/b/c")));
  EXPECT_TRUE(FileUtil::createDirectories(at("a/b/c")));  // already there
  EXPECT_TRUE(fs::is_directory(at("a/b/c")));
  put(at("file"), "f");
  ErrorPtr error;
  EXPECT_FALSE(FileUtil::createDirectories(at("file"), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), kCocoaErrorDomain);
  EXPECT_FALSE(FileUtil::createDirectories(at("file/below"), &error));
}

}  // namespace
}  // namespace platform::base
