/*
 * Checks where the lines of SystemLog and Console end up: in a file, in a file and on standard
 * error, on standard error alone, or nowhere. LogOutput sets one destination for both streams,
 * while each stream has a sink of its own that takes lines whatever the destination is. All of
 * this is state of the whole process, so the fixture puts the defaults back after each test. The
 * file is read back while it is still the output, so a line must have reached it by the time the
 * writing call returns.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Console.h"
#include "platform/base/LogOutput.h"
#include "platform/base/Paths.h"
#include "platform/base/SystemLog.h"

namespace platform::base {
namespace {

// A file that can't be opened reads as an empty text, so it shows up as a failed comparison.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class LogOutputTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SystemLog::setSink({});
    Console::setSink({});
    LogOutput::toStandardError();
  }
  std::string path_ = Paths::join(Paths::home(), "run.log");
};

TEST_F(LogOutputTest, TheLogAndTheConsoleGoToTheFileInTheOrderWritten) {
  // The temporary stream closes at the end of the statement, so the old line is on disk before
  // toFile() empties the file.
  std::ofstream(path_) << "a line of an earlier run\n";
  std::string problem;
  ASSERT_TRUE(LogOutput::toFile(path_, false, &problem)) << problem;
  EXPECT_EQ(LogOutput::filePath(), path_);
  ::testing::internal::CaptureStderr();
  SystemLog::write("INFO: starting");
  // The line break inside the text passes through unchanged, and one more is added at the end.
  Console::print("Count: 1 Request: URL = http://x/a\nSize: 12");
  // An empty text still makes a line, which is why the expected content ends in two line breaks.
  SystemLog::write("");
  const std::string terminal = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(readFile(path_), "INFO: starting\nCount: 1 Request: URL = http://x/a\nSize: 12\n\n")
      << "the file is emptied at start and takes each line whole";
  EXPECT_EQ(terminal, "") << "the terminal stays quiet";
}

TEST_F(LogOutputTest, MirroredLinesReachStandardErrorToo) {
  ASSERT_TRUE(LogOutput::toFile(path_, true));
  ::testing::internal::CaptureStderr();
  SystemLog::write("ERROR: no answer");
  Console::print("console line");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: no answer\nconsole line\n");
  EXPECT_EQ(readFile(path_), "ERROR: no answer\nconsole line\n");
}

TEST_F(LogOutputTest, AFileThatCannotBeOpenedLeavesTheOutputAsItWas) {
  std::string problem;
  EXPECT_FALSE(LogOutput::toFile(Paths::join(path_, "under-a-file/run.log"), false, &problem));
  EXPECT_FALSE(problem.empty());
  // An empty path means that no file is in use.
  EXPECT_EQ(LogOutput::filePath(), "");
  ::testing::internal::CaptureStderr();
  SystemLog::write("still here");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "still here\n");
}

// printBuilt() takes a function instead of a text, so that a costly text is made only if a sink or
// an output will take it. The counter shows how often it was made: 0 when discarded, 1 with a
// sink, 2 after the file.
TEST_F(LogOutputTest, TextsAreBuiltOnlyWhenSomethingTakesThem) {
  int built = 0;
  auto build = [&built] {
    ++built;
    return std::string("INSERT ...");
  };
  EXPECT_TRUE(Console::enabled()) << "standard error by default";

  LogOutput::discard();
  EXPECT_FALSE(Console::enabled());
  EXPECT_FALSE(SystemLog::enabled());
  Console::printBuilt(build);
  EXPECT_EQ(built, 0);

  // A sink takes lines whatever the output.
  std::vector<std::string> taken;
  Console::setSink([&taken](std::string_view line) { taken.emplace_back(line); });
  EXPECT_TRUE(Console::enabled());
  EXPECT_FALSE(SystemLog::enabled()) << "each stream has its own sink";
  Console::printBuilt(build);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(taken, std::vector<std::string>{"INSERT ..."});
  // Removed before the local vector it refers to goes away, and so that the file alone accounts
  // for the next text.
  Console::setSink({});

  ASSERT_TRUE(LogOutput::toFile(path_, false));
  EXPECT_TRUE(Console::enabled());
  Console::printBuilt(build);
  EXPECT_EQ(built, 2);
  EXPECT_EQ(readFile(path_), "INSERT ...\n");
}

// Four threads write 200 lines each, every thread with a letter of its own, switching between the
// two streams. Whole lines therefore need the streams kept apart from each other, not just the
// writers within one stream.
TEST_F(LogOutputTest, LinesOfManyThreadsStayWhole) {
  ASSERT_TRUE(LogOutput::toFile(path_, false));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      const std::string line(200, static_cast<char>('a' + t));
      for (int i = 0; i < 200; ++i) (i % 2 ? SystemLog::write(line) : Console::print(line));
    });
  }
  for (auto& thread : threads) thread.join();
  std::istringstream lines(readFile(path_));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_EQ(line.size(), 200u);
    // The length alone would miss pieces of two lines that happen to add up to 200; a second
    // letter in the line gives them away.
    ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "a line mixed with another";
  }
  EXPECT_EQ(count, 800);
}

}  // namespace
}  // namespace platform::base
