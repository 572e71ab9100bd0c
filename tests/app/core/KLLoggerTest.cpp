/*
 * Checks KLLogger's full lines, its short labelled forms and its link to the remote logger. A full
 * line, written by log or KLLog, carries the time, function, line number and message, and goes to
 * the local log. With a remote logging URL configured, the first such line also makes one remote
 * logger, which queues that line and the later ones. The logger and the configuration are shared
 * instances, so a test that depends on the URL sets it before it logs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "core/KLRemoteLogger.h"
#include "platform/base/Clock.h"
#include "platform/foundation/TimeZone.h"
#include "support/LogCapture.h"

using lumidor::KLConfigurationManager;
using lumidor::KLLogger;
namespace base = platform::base;

namespace {

// Captures the log for each test. A test may install a manual clock, which is taken out again in
// TearDown.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made first, so its own creation lines are not captured.
    KLConfigurationManager::sharedInstance();
    log_.emplace();
  }
  void TearDown() override { base::Clock::setCurrent(nullptr); }
  static void setRemoteLoggingURL(const std::string& url) {
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData({{"local.REMOTE_LOGGING_URL", url}}, true);
  }

  std::optional<platform::testing::LogCapture> log_;
};

TEST_F(LoggerTest, FullLineCarriesUtcTimeFunctionAndLineButNotTheLevel) {
  // 1500000000.12345 is 02:40:00.12345 UTC; the device sits east of UTC.
  auto clock = std::make_shared<base::ManualClock>(base::Date::fromTimeIntervalSince1970(1500000000.12345));
  base::Clock::setCurrent(clock);
  // Local time in Tokyo would read 11:40, nine hours ahead, so a line using the device's zone
  // could not match.
  platform::foundation::TimeZone::setDefault(platform::foundation::TimeZone::named("Asia/Tokyo"));

  KLLogger::log(0, "-[KLChannelManager getAllChannelsWithError:]", 42, "loaded %ld channels of %@", 12L, "region 3");
  KLLogger::log(3, "-[KLChannelManager getAllChannelsWithError:]", 42, "loaded %ld channels of %@", 12L, "region 3");

  auto written = log_->lines();
  ASSERT_EQ(written.size(), 2u);
  // The fraction .12345 appears as four digits, 1234. In the message, %ld takes the 12 and %@ the
  // text.
  EXPECT_EQ(written[0],
            "[02:40:00:1234 UTC] -[KLChannelManager getAllChannelsWithError:] line 42 Message: loaded 12 channels "
            "of region 3");
  // Levels 0 and 3 give the same line, so the level cannot be read back from it.
  EXPECT_EQ(written[0], written[1]);
}

TEST_F(LoggerTest, WithoutRemoteLoggingUrlNoRemoteLoggerIsMade) {
  setRemoteLoggingURL("");
  for (int i = 0; i < 3; ++i) KLLog(1, "line %d", i);
  EXPECT_EQ(KLLogger::sharedInstance().remoteLogger(), nullptr);
  // The three lines are still written locally.
  EXPECT_EQ(log_->lines().size(), 3u);
}

TEST_F(LoggerTest, FirstFullLineMakesOneRemoteLoggerThatGetsEveryFullLine) {
  setRemoteLoggingURL("http://127.0.0.1/log");
  KLLog(1, "first");
  auto remote = KLLogger::sharedInstance().remoteLogger();
  ASSERT_NE(remote, nullptr);
  EXPECT_TRUE(remote->isSending());
  EXPECT_EQ(remote->sendInterval(), 10.0);

  KLLog(2, "second");
  // Reaches the local log but not the remote queue, which is why two lines are pending below and
  // three are written.
  KLLogger::logInfo("short forms stay local");
  // The same object as before: a second full line must not make another logger.
  EXPECT_EQ(KLLogger::sharedInstance().remoteLogger(), remote);
  auto sent = remote->pendingLines();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].find("Message: first"), std::string::npos);
  EXPECT_NE(sent[1].find("Message: second"), std::string::npos);
  auto written = log_->lines();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0], sent[0]);
  EXPECT_EQ(written[1], sent[1]);
}

TEST_F(LoggerTest, ThreadsWritingTheirFirstLinesTogetherShareOneRemoteLogger) {
  // The URL is set before the threads start, so they may all find the remote logger missing at
  // once.
  setRemoteLoggingURL("http://127.0.0.1/log");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 20; ++i) KLLog(1, "thread %d line %d", t, i);
    });
  for (auto& t : threads) t.join();
  auto remote = KLLogger::sharedInstance().remoteLogger();
  ASSERT_NE(remote, nullptr);
  auto sent = remote->pendingLines();
  // 8 threads with 20 lines each make 160. A line queued in a second, discarded logger would lower
  // the count.
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                          [](const std::string& l) { return l.find("Message: thread ") != std::string::npos; }),
            160);
}

TEST_F(LoggerTest, ShortFormsWriteLabelledTextAsItStands) {
  KLLogger::logDebug("a %@ b", "x");
  // The argument holds a %d of its own, which must come through unchanged because inserted text is
  // not formatted again.
  KLLogger::logInfo("%@", "100%d done");
  KLLogger::logError("failed with %ld", 7L);
  EXPECT_EQ(log_->lines(), (std::vector<std::string>{"DEBUG: a x b", "INFO: 100%d done", "ERROR: failed with 7"}));
}

TEST_F(LoggerTest, LogLevelAcceptsZeroToFourOnly) {
  auto& logger = KLLogger::sharedInstance();
  logger.setLogLevel(2);
  EXPECT_EQ(logger.logLevel(), 2u);
  // 7 is out of range and is ignored rather than clamped, so the level stays at 2.
  logger.setLogLevel(7);
  EXPECT_EQ(logger.logLevel(), 2u);
  logger.setLogLevel(4);
  EXPECT_EQ(logger.logLevel(), 4u);
  // Tests the lower bound, as 4 did the upper.
  logger.setLogLevel(0);
  EXPECT_EQ(logger.logLevel(), 0u);
  EXPECT_EQ(logger.logLevelTranslations()[2], "WARN");
}

}  // namespace
