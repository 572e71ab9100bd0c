#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../middleware/SignInTestSupport.h"
#include "headless/ScriptRunner.h"
#include "platform/dispatch/RunLoop.h"

namespace lumidor::testing {
namespace {

// The main job's script against the simulated middleware, with what it
// prints and the status it ends with.
class ScriptRunnerTest : public SignInFixture {
 protected:
  struct Run {
    std::optional<int> status;
    std::string out, err;
  };

  Run play(std::vector<std::string> lines) {
    auto status = std::make_shared<std::optional<int>>();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    headless::playScript(std::move(lines), [status](int s) { *status = s; });
    platform::dispatch::runMainUntil([status] { return status->has_value(); }, 60.0);
    Run run;
    run.out = ::testing::internal::GetCapturedStdout();
    run.err = ::testing::internal::GetCapturedStderr();
    run.status = *status;
    return run;
  }
};

TEST_F(ScriptRunnerTest, SignsInShowsTheProfileAndItsDevicesAndSignsOut) {
  Run run = play({"# the demo walk", "sign-in 482915", "profile", "devices", "sign-out", "quit"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Signed in: profile 1001 \"Marko\" (region 1, main profile)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Devices ("), std::string::npos);
  EXPECT_NE(run.out.find("(this device)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Signed out."), std::string::npos);
  EXPECT_EQ(run.err.find("482915"), std::string::npos) << "the PIN must not be printed";
}

TEST_F(ScriptRunnerTest, ListsWhatTheSignedInProfileCanWatchAndPrintsPushes) {
  Run run = play({"sign-in 482915", "channels", "categories", "guide", "recordings", "reminders", "purchases", "films",
                  "listen 0", "quit"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* heading : {"Channels (", "Channel categories (", "Favourite channels (", "Guide of ", "<- on air",
                              "Recordings (", "Reminders (", "Purchased products (", "Films, first page ("}) {
    EXPECT_NE(run.out.find(heading), std::string::npos) << heading << "\n" << run.out;
  }
  EXPECT_EQ(run.out.find("Count: "), std::string::npos) << "console diagnostics stay off standard output";
}

TEST_F(ScriptRunnerTest, AGuideOfAChannelNumberNobodyHasFails) {
  Run run = play({"sign-in 482915", "guide 99999", "quit"});
  ASSERT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("No channel has the number 99999."), std::string::npos) << run.err;
}

TEST_F(ScriptRunnerTest, AWrongPinEndsTheScriptWithTheMiddlewaresErrorAndStatusOne) {
  Run run = play({"sign-in 000000", "profile", "quit"});
  ASSERT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Sign-in failed: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("(code 10000)"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("Signed in"), std::string::npos) << "nothing after the failure runs";
}

}  // namespace
}  // namespace lumidor::testing
