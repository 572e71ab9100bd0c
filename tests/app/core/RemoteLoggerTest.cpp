// The remote logger: its 10-second upload cycle against the simulated log
// sink, the form it sends, and what happens to its lines on failure.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/ConsoleCapture.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "core/KLRemoteLogger.h"
#include "middleware/signin/KLDeviceManager.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "sim/Middleware.h"
#include "sim/Notices.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Clock;
using platform::base::Date;
using platform::base::ManualClock;
using platform::dispatch::drainMain;
using platform::dispatch::runMainUntil;

// Runs the logger against a simulated server on a local port, with a clock that moves when a test
// advances it. Uploads cross a real connection, so tests drive the timer by tick() but wait for
// results with runMainUntil.
class RemoteLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KLConfigurationManager::sharedInstance();
    port_ = sim_.start();
    // A fixed start makes the upload's time stamp predictable, and with it the token derived from
    // that stamp.
    clock_ = std::make_shared<ManualClock>(Date::fromTimeIntervalSince1970(1500000000.0));
    Clock::setCurrent(clock_);
  }
  void TearDown() override {
    // The configuration is shared by the whole process, so the URL is emptied to keep later log
    // lines from going to a server that is about to end.
    setRemoteLoggingURL("");
    Clock::setCurrent(nullptr);
  }

  std::string sinkURL() const { return "http://127.0.0.1:" + std::to_string(port_) + sim::kRemoteLogPath; }
  static void setRemoteLoggingURL(const std::string& url) {
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData({{"local.REMOTE_LOGGING_URL", url}}, true);
  }
  // A remote logger of its own for `url`, so the app's own log lines stay out of it.
  static std::shared_ptr<KLRemoteLogger> loggerFor(const std::string& url) {
    // The logger takes its URL while it is constructed, so the setting can be emptied right after
    // and uploads still reach `url`. The order matters: set, construct, clear.
    setRemoteLoggingURL(url);
    auto logger = std::make_shared<KLRemoteLogger>();
    setRemoteLoggingURL("");
    return logger;
  }
  // One tick of the 10-second timer: the clock moves and the main run loop runs what fell due.
  void tick(double seconds = 10) {
    // The clock has to move first; draining the main loop before that would find no timer due.
    clock_->advance(seconds);
    drainMain();
  }
  std::vector<sim::RecordedRequest> uploads() const { return sim_.requestsTo(sim::kRemoteLogPath); }

  sim::Middleware sim_;
  int port_ = 0;
  std::shared_ptr<ManualClock> clock_;
  testing::ConsoleCapture console_;
};

TEST_F(RemoteLoggerTest, LoggerLinesGoOutEveryTenSecondsAsOneSignedForm) {
  setRemoteLoggingURL(sinkURL());
  KLLog(1, "A");
  KLLog(2, "B");
  auto remote = KLLogger::sharedInstance().remoteLogger();
  ASSERT_NE(remote, nullptr);
  // Copied before the upload, since delivered lines leave the list and the form is compared with
  // them later.
  const auto lines = remote->pendingLines();
  ASSERT_EQ(lines.size(), 2u);

  // 9.5 and then 0.5 seconds reach the interval exactly, which shows that nothing goes out early
  // and that the timer fires at 10 and not after it.
  tick(9.5);
  EXPECT_TRUE(uploads().empty());
  tick(0.5);
  // The status is part of the condition because it is checked below: a request counts here once
  // its answer has been recorded too.
  ASSERT_TRUE(sim_.waitForRequest([](const sim::RecordedRequest& r) { return r.path == sim::kRemoteLogPath && r.status; },
                                  std::chrono::seconds(10)));
  ASSERT_TRUE(runMainUntil([&] { return console_.contains("Logs sent successfully"); }));

  const auto seen = uploads();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].status, 200);  // the sink accepted the token
  const auto form = seen[0].formParams();
  for (const char* field : {"device", "token", "param", "log", "c"}) EXPECT_EQ(form.count(field), 1u) << field;
  // Each line is preceded by a newline, so the text starts with one, even for a single line.
  EXPECT_EQ(form.find("log")->second, "\n" + lines[0] + "\n" + lines[1]);
  EXPECT_EQ(form.find("param")->second, "59682F0A");  // the upload's time, 1.5 billion and 10 seconds, "%X"
  // The token is the MD5 of the hexadecimal time followed by the salt, so it has to be built from
  // the same time that "param" carries.
  EXPECT_EQ(form.find("token")->second, sim::md5Hex(std::string("59682F0A") + sim::kRemoteLogSalt));
  EXPECT_EQ(form.find("c")->second, "tv.lumidor.app");
  EXPECT_EQ(form.find("device")->second,
            KLRemoteLogger::deviceNameForIdentifier(KLRemoteLogger::hardwareIdentifier()) + "_" +
                KLDeviceManager::sharedInstance().getDeviceUID());
}

TEST_F(RemoteLoggerTest, CycleWithoutLinesSendsNothing) {
  auto logger = loggerFor(sinkURL());
  logger->startSendingLogs(10.0);
  logger->startSendingLogs(3.0);  // a second start keeps the first timer
  EXPECT_EQ(logger->sendInterval(), 10.0);
  tick();
  // One message means one timer. Had the second start added its own of 3 seconds, the 10-second
  // tick would have logged more than once.
  EXPECT_EQ(console_.count("Not all requirements meet. Not sending to remote any logs"), 1u);
  EXPECT_TRUE(uploads().empty());
}

TEST_F(RemoteLoggerTest, AnyHttpAnswerCountsAsDelivered) {
  // A 500 is still an answer: the lines count as sent and are cleared, and the failure flag stays
  // unset. The next test shows the other case, where no answer arrives at all.
  sim_.addFault("POST", sim::kRemoteLogPath, sim::Fault::withStatus(500));
  auto logger = loggerFor(sinkURL());
  logger->log("one");
  logger->sendLogs();
  ASSERT_TRUE(runMainUntil([&] { return console_.contains("Logs sent successfully"); }));
  EXPECT_TRUE(logger->pendingLines().empty());
  EXPECT_FALSE(logger->failedToSendBefore());
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_EQ(uploads()[0].status, 500);
}

TEST_F(RemoteLoggerTest, TransportFailureKeepsTheLinesAndStopsTheLogger) {
  // Set for every request, so a retry could not succeed and clear the lines unnoticed.
  sim_.addFault("POST", sim::kRemoteLogPath, sim::Fault::closedConnection().everyTime());
  auto logger = loggerFor(sinkURL());
  logger->startSendingLogs(10.0);
  logger->log("kept 1");
  logger->log("kept 2");
  tick();
  ASSERT_TRUE(runMainUntil([&] { return logger->failedToSendBefore(); }));
  ASSERT_TRUE(runMainUntil([&] {
    return console_.contains("Failed to send logs to remote endpoint. Will preserve it and send with next request");
  }));
  EXPECT_TRUE(console_.contains("Failed to sent logs, will abort sending logs!"));
  EXPECT_EQ(logger->pendingLines(), (std::vector<std::string>{"kept 1", "kept 2"}));

  // Stopped for the process: new lines are dropped and later cycles send nothing.
  logger->log("dropped");
  // Counts requests to all paths, so the two ticks that follow must cause no traffic whatever, not
  // just none to the log path.
  const auto sent = sim_.requests().size();
  tick();
  tick();
  EXPECT_EQ(logger->pendingLines(), (std::vector<std::string>{"kept 1", "kept 2"}));
  EXPECT_EQ(sim_.requests().size(), sent);
}

// A log sink that holds each answer until the test lets it go.
class HeldSink {
 public:
  ~HeldSink() { letGo(); }
  sim::Response answer() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    // Arrival is announced before the wait begins, or waitForArrival would sit out its full time.
    // Both sides share one condition variable, hence notify_all and a predicate on each wait.
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    return sim::Response::text("OK\n", "text/plain", 200);
  }
  // `count` is the total of arrivals since the sink was made, not of new ones. Answers false after
  // 10 seconds, so a missing upload fails the test instead of hanging it.
  bool waitForArrival(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return arrived_ >= count; });
  }
  void letGo() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool released_ = false;
};

TEST_F(RemoteLoggerTest, LinesLoggedDuringAnUploadWaitForTheNextOne) {
  auto sink = std::make_shared<HeldSink>();
  sim_.addRoute(
      "POST", "/test/slow-log", [sink](const sim::Request&) { return sink->answer(); },
      sim::RouteOptions{sim::Auth::None, false});
  auto logger = loggerFor("http://127.0.0.1:" + std::to_string(port_) + "/test/slow-log");
  logger->log("first");
  logger->sendLogs();
  // Past this point "first" is already in the request, so "second" can't slip into the same
  // upload.
  ASSERT_TRUE(sink->waitForArrival(1));
  EXPECT_TRUE(logger->isUploading());

  logger->log("second");
  logger->sendLogs();  // one upload at a time: nothing goes out twice
  sink->letGo();
  ASSERT_TRUE(runMainUntil([&] { return !logger->isUploading(); }));
  // When the upload completes, the lines it carried go and the one added meanwhile stays.
  EXPECT_EQ(logger->pendingLines(), std::vector<std::string>{"second"});
  ASSERT_EQ(sim_.requestsTo("/test/slow-log").size(), 1u);
  EXPECT_EQ(sim_.requestsTo("/test/slow-log")[0].formParams().find("log")->second, "\nfirst");

  logger->sendLogs();
  // Waits for the logger as well as the request: the sink sees the request before the logger has
  // handled the answer and cleared its list.
  ASSERT_TRUE(runMainUntil([&] { return sim_.requestsTo("/test/slow-log").size() == 2 && !logger->isUploading(); }));
  EXPECT_EQ(sim_.requestsTo("/test/slow-log")[1].formParams().find("log")->second, "\nsecond");
  EXPECT_TRUE(logger->pendingLines().empty());
}

// An upload that stalls holds the list, but the list is bounded: the oldest
// lines go, counted, and the next upload says how many before the newest.
// (Small bounds here: the app's are kMaxPendingLines and kMaxPendingBytes.)
TEST_F(RemoteLoggerTest, WhileAnUploadStallsTheListKeepsTheNewestAndTellsWhatWasDropped) {
  auto sink = std::make_shared<HeldSink>();
  sim_.addRoute(
      "POST", "/test/slow-log", [sink](const sim::Request&) { return sink->answer(); },
      sim::RouteOptions{sim::Auth::None, false});
  constexpr std::size_t kLines = 20, kBytes = 400;
  setRemoteLoggingURL("http://127.0.0.1:" + std::to_string(port_) + "/test/slow-log");
  // Built here rather than through loggerFor because it needs its own bounds; the URL is set and
  // emptied around it for the same reason as there.
  auto logger = std::make_shared<KLRemoteLogger>(kLines, kBytes);
  setRemoteLoggingURL("");
  logger->log("carried");
  logger->sendLogs();
  ASSERT_TRUE(sink->waitForArrival(1));

  constexpr std::size_t kExtra = 5;
  const std::size_t logged = kLines + kExtra;
  for (std::size_t i = 0; i < logged; ++i) logger->log("line " + std::to_string(i));
  const auto pending = logger->pendingLines();
  ASSERT_EQ(pending.size(), kLines);
  EXPECT_EQ(pending.front(), "line " + std::to_string(kExtra));
  EXPECT_EQ(pending.back(), "line " + std::to_string(logged - 1));
  // "carried" had gone out already; the others that made room are lost.
  EXPECT_EQ(logger->droppedLines(), kExtra);

  sink->letGo();
  ASSERT_TRUE(runMainUntil([&] { return !logger->isUploading(); }));
  EXPECT_EQ(logger->pendingLines(), pending) << "the upload that ran carried none of the kept lines";
  logger->sendLogs();
  ASSERT_TRUE(runMainUntil([&] { return sim_.requestsTo("/test/slow-log").size() == 2 && !logger->isUploading(); }));
  std::string expected = "\n" + KLRemoteLogger::droppedLinesNotice(kExtra);
  for (const auto& line : pending) expected += "\n" + line;
  EXPECT_EQ(sim_.requestsTo("/test/slow-log")[1].formParams().find("log")->second, expected);
  EXPECT_EQ(KLRemoteLogger::droppedLinesNotice(3), "Remote log: 3 older lines were dropped while uploads waited.");
  EXPECT_TRUE(logger->pendingLines().empty());
  EXPECT_EQ(logger->droppedLines(), 0u) << "told once";

  // The bytes are bounded too: a line of nearly the whole bound leaves room
  // for itself and a short one.
  logger->log("before");
  // With 395 bytes, "before" (6) would make 401, one over the bound, so it is dropped. "after" (5)
  // then brings the total to exactly 400, which still fits.
  const std::string huge(kBytes - 5, 'x');
  logger->log(huge);
  logger->log("after");
  EXPECT_EQ(logger->pendingLines(), (std::vector<std::string>{huge, "after"}));
  // One and not six, because the count began again at zero once the earlier notice had been
  // delivered.
  EXPECT_EQ(logger->droppedLines(), 1u);
}

TEST_F(RemoteLoggerTest, FormValuesArriveUnchanged) {
  auto logger = loggerFor(sinkURL());
  // Characters with a meaning of their own in a form: a bare & would start a new field, + would be
  // read as a space and %41 as the letter A. The ü and the newline check bytes outside plain
  // printable ASCII.
  const std::string line = "a&b=c+d %41 ü\nnext line";
  logger->log(line);
  logger->sendLogs();
  ASSERT_TRUE(runMainUntil([&] { return console_.contains("Logs sent successfully"); }));
  ASSERT_EQ(uploads().size(), 1u);
  const auto form = uploads()[0].formParams();
  EXPECT_EQ(form.find("log")->second, "\n" + line);
  EXPECT_EQ(uploads()[0].status, 200);
}

TEST(RemoteLoggerFields, DeviceNamesAndTimeStamps) {
  // Several identifiers can share one name, as the two iPhone X entries do, and an identifier
  // without a known name comes back unchanged, as "Pixel7,1" shows.
  const std::pair<const char*, const char*> names[] = {
      {"iPad6,11", "iPad (5th gen)"}, {"iPhone10,3", "iPhone X"}, {"iPhone10,6", "iPhone X"},
      {"iPad4,9", "iPad Mini"},       {"iPod5,1", "iPod Touch 5"}, {"x86_64", "Simulator"},
      {"iPad7,2", "iPad Pro (12.9-inch, 2nd gen)"},                 {"Pixel7,1", "Pixel7,1"},
  };
  for (const auto& [identifier, name] : names) {
    EXPECT_EQ(KLRemoteLogger::deviceNameForIdentifier(identifier), name) << identifier;
  }
  // The fraction is cut off, not rounded: 1500000000.9 gives the digits of 1500000000. The next
  // check shows that small values get no leading zeros, so 15 is "F" and not "0000000F".
  EXPECT_EQ(KLRemoteLogger::timestampText(Date::fromTimeIntervalSince1970(1500000000.9)), "59682F00");
  EXPECT_EQ(KLRemoteLogger::timestampText(Date::fromTimeIntervalSince1970(15)), "F");
}

}  // namespace
}  // namespace lumidor
