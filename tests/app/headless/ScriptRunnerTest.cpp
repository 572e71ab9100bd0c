#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../middleware/SignInTestSupport.h"
#include "headless/ScriptRunner.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/TimeZone.h"
#include "sim/ChannelCatalogue.h"
#include "support/SourceTree.h"

namespace lumidor::testing {
namespace {

using headless::checkScript;
using headless::ScriptStep;

// ---- checking a script before it runs ----

struct CheckCase {
  const char* line;
  const char* problem;  // nullptr: the line is good
};

TEST(ScriptCheck, EachLineIsAKnownActionWithTheArgumentsItTakes) {
  const CheckCase cases[] = {
      {"wait 0.5", nullptr},
      {"wait 0", nullptr},
      {"  sign-in 482915  ", nullptr},
      {"guide", nullptr},
      {"guide 7", nullptr},
      {"listen", nullptr},
      {"listen 2.5", nullptr},
      {"quit", nullptr},
      {"sign_in 482915", "my.script:1: unknown action 'sign_in'"},
      {"Profile", "my.script:1: unknown action 'Profile'"},
      {"wait", "my.script:1: 'wait' needs a number of seconds (wait SECONDS)"},
      {"wait soon", "my.script:1: 'wait' needs a number of seconds, not 'soon' (wait SECONDS)"},
      {"wait -1", "my.script:1: 'wait' needs a number of seconds, not '-1' (wait SECONDS)"},
      {"wait 1s", "my.script:1: 'wait' needs a number of seconds, not '1s' (wait SECONDS)"},
      {"wait inf", "my.script:1: 'wait' needs a number of seconds, not 'inf' (wait SECONDS)"},
      {"wait 1 2", "my.script:1: 'wait' takes one argument (wait SECONDS)"},
      {"profile now", "my.script:1: 'profile' takes no argument"},
      {"quit # done", "my.script:1: 'quit' takes no argument"},
      // A PIN is never echoed, not even a malformed one.
      {"sign-in", "my.script:1: 'sign-in' takes one argument (sign-in PIN)"},
      {"sign-in 4829 15", "my.script:1: 'sign-in' takes one argument (sign-in PIN)"},
      {"guide seven", "my.script:1: 'guide' needs a channel number, not 'seven' (guide [NUMBER])"},
      {"guide 1 2", "my.script:1: 'guide' takes one argument (guide [NUMBER])"},
      {"listen x", "my.script:1: 'listen' needs a number of seconds, not 'x' (listen [SECONDS])"},
      {"tap \"Sign in\"", nullptr},
      {"tap Authorise", nullptr},
      {"swipe up", nullptr},
      {"swipe left \"Row 3\"", nullptr},
      {"select-row 12 \"channels\"", nullptr},
      {"wait-for \"Main menu\" 5", nullptr},
      {"screenshot /tmp/x.png", nullptr},
      {"tap", "my.script:1: 'tap' needs a text (tap \"TEXT\")"},
      {"tap \"\"", "my.script:1: 'tap' needs a text, not '' (tap \"TEXT\")"},
      {"tap \"Sign in", "my.script:1: a quoted text is not closed"},
      {"swipe sideways", "my.script:1: 'swipe' needs a direction (left, right, up or down), not 'sideways' "
                         "(swipe left|right|up|down [\"TEXT\"])"},
      {"select-row 0", "my.script:1: 'select-row' needs a row number from 1, not '0' (select-row N [\"LIST\"])"},
      {"type \"1\" \"PIN\" \"x\"", "my.script:1: 'type' takes at most 2 arguments (type \"TEXT\" [\"FIELD\"])"},
      {"back now", "my.script:1: 'back' takes no argument"},
      {"wait-for \"Menu\" soon", "my.script:1: 'wait-for' needs a number of seconds, not 'soon' (wait-for \"TEXT\" [SECONDS])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> problems;
    const auto steps = checkScript({c.line}, "my.script", &problems);
    if (!c.problem) {
      ASSERT_TRUE(steps) << (problems.empty() ? "" : problems[0]);
      ASSERT_EQ(steps->size(), 1u);
      EXPECT_EQ((*steps)[0].line, 1u);
      EXPECT_TRUE(problems.empty());
    } else {
      EXPECT_FALSE(steps);
      EXPECT_EQ(problems, std::vector<std::string>{c.problem});
    }
  }
}

TEST(ScriptCheck, StepsKeepTheirLinesAndEveryBadLineIsNamed) {
  const std::vector<std::string> lines = {"# the walk", "", "wait 0.5", "sign-in 482915", "guide 3", "   # aside",
                                          "sign_in 1", "listen", "wait"};
  std::vector<std::string> problems;
  EXPECT_FALSE(checkScript(lines, "demo.script", &problems));
  EXPECT_EQ(problems, (std::vector<std::string>{"demo.script:7: unknown action 'sign_in'",
                                                "demo.script:9: 'wait' needs a number of seconds (wait SECONDS)"}));

  const auto steps = checkScript({lines.begin(), lines.begin() + 6}, "demo.script", &problems);
  ASSERT_TRUE(steps);
  ASSERT_EQ(steps->size(), 3u);
  EXPECT_EQ((*steps)[0].line, 3u);
  EXPECT_EQ((*steps)[0].action, "wait");
  EXPECT_EQ((*steps)[0].argument, "0.5");
  EXPECT_EQ((*steps)[1].argument, "482915");
  EXPECT_EQ((*steps)[2].line, 5u);
  EXPECT_EQ((*steps)[2].argument, "3");
}

TEST(ScriptCheck, AScriptWithoutAnyActionIsABadOne) {
  // Nothing to play would leave the app running with nothing to end it.
  const std::vector<std::vector<std::string>> scripts = {{}, {""}, {"# only", "   ", "  # comments"}};
  for (const auto& lines : scripts) {
    std::vector<std::string> problems;
    EXPECT_FALSE(checkScript(lines, "empty.script", &problems));
    EXPECT_EQ(problems,
              std::vector<std::string>{"empty.script: no action to play (the script is empty or only comments)"});
  }
}

TEST(ScriptCheck, AQuotedTextIsOneArgumentWithItsBlanksAndEscapes) {
  std::vector<std::string> problems;
  const auto steps = checkScript({R"(type  "48 29"   "The \"PIN\" field\\" )"}, "my.script", &problems);
  ASSERT_TRUE(steps) << (problems.empty() ? "" : problems[0]);
  EXPECT_EQ((*steps)[0].arguments, (std::vector<std::string>{"48 29", R"(The "PIN" field\)"}));
  EXPECT_EQ((*steps)[0].argument, "48 29");
}

TEST(ScriptCheck, TheDemoScriptIsGood) {
  std::ifstream file(lumidor_test::sourcePath("tools/demo.script"));
  ASSERT_TRUE(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  std::vector<std::string> problems;
  EXPECT_TRUE(checkScript(lines, "demo.script", &problems)) << (problems.empty() ? "" : problems[0]);
}

// --help names every action the demo walk plays, so a person reading it can
// write the walk's lines.
TEST(ScriptCheck, TheHelpListsEveryActionOfTheDemoScript) {
  std::ifstream file(lumidor_test::sourcePath("tools/demo.script"));
  ASSERT_TRUE(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  auto steps = checkScript(lines, "demo.script", nullptr);
  ASSERT_TRUE(steps);
  const std::string help = headless::actionsHelp();
  auto listed = [&help](const std::string& action) {
    auto isNamePart = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    for (auto at = help.find(action); at != std::string::npos; at = help.find(action, at + 1)) {
      const bool before = at > 0 && isNamePart(help[at - 1]);
      const bool after = at + action.size() < help.size() && isNamePart(help[at + action.size()]);
      if (!before && !after) return true;
    }
    return false;
  };
  for (const auto& step : *steps) EXPECT_TRUE(listed(step.action)) << step.action << " is not in --help:\n" << help;
}

// ---- playing a script ----

// The main job's script against the simulated middleware, with what it
// prints and the status it ends with.
class ScriptRunnerTest : public SignInFixture {
 protected:
  struct Run {
    std::optional<int> status;
    std::string out, err;
  };

  Run play(const std::vector<std::string>& lines, std::size_t afterLine = 0) {
    std::vector<std::string> problems;
    auto steps = checkScript(lines, "test.script", &problems);
    EXPECT_TRUE(steps) << (problems.empty() ? "" : problems[0]);
    if (!steps) return {};
    auto status = std::make_shared<std::optional<int>>();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    headless::playScript(std::move(*steps), [status](int s) { *status = s; }, afterLine);
    // Generous: a sanitizer's build on a busy machine takes several times as long.
    platform::dispatch::runMainUntil([status] { return status->has_value(); }, 180.0);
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

TEST_F(ScriptRunnerTest, ShowsWhatTheProfileMayWatchItsFavouritesAndAStoreCategory) {
  Run run = play({"sign-in 482915", "entitlement", "favourite-products", "store-category", "quit"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The first five channels: the line-up's first, one bought, one to buy,
  // one of a subscription not held, the line-up again.
  for (const char* line : {"May I watch? (first 5 channels)", "status 1, may watch: free in a held subscription",
                           "status 2, may watch: bought", "status 3, may not watch: to buy within a held subscription",
                           "status 0, may not watch: not in the held subscriptions", "Favourite products (",
                           ", page 1 (5):", ", page 2 (5):"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
}

// Just after midnight the programme on air of a channel whose first
// programme of the day starts later began the day before: the channel list
// shows it on air, not nothing.
TEST_F(ScriptRunnerTest, JustAfterMidnightTheChannelListShowsTheProgrammeBegunTheDayBefore) {
  constexpr long long kMidnightMs = 1776470400000LL;  // 2026-04-18 00:00 UTC
  const auto& catalogue = sim::ChannelCatalogue::shared();
  // The one that runs on longest past midnight: the app's clock moves on
  // a little as the script waits, more on a busy machine.
  std::optional<nlohmann::json> channel, across;
  long long latestEnd = kMidnightMs;
  for (const auto& c : catalogue.channels()) {
    const auto begun = catalogue.programmes(c["id"].get<long long>(), kMidnightMs - 86400000LL, kMidnightMs);
    if (begun.empty()) continue;
    const long long end = begun.back()["start"].get<long long>() + begun.back()["duration"].get<long long>() * 60000;
    if (end > latestEnd) {
      latestEnd = end;
      channel = c;
      across = begun.back();
    }
  }
  ASSERT_TRUE(across) << "no programme of the simulated guide runs across midnight";
  ASSERT_GT(latestEnd, kMidnightMs + 30 * 60000) << "none runs on long enough past midnight";
  platform::foundation::TimeZone::setDefault(platform::foundation::TimeZone::utc());
  clock_->set(platform::base::Date::fromTimeIntervalSince1970(kMidnightMs / 1000.0 + 60));
  Run run = play({"sign-in 482915", "channels", "quit"});
  platform::foundation::TimeZone::setDefault(std::nullopt);
  ASSERT_EQ(run.status, 0) << run.err;
  char number[8];
  std::snprintf(number, sizeof number, "%4lld", (*channel)["number"].get<long long>());
  const std::string row = std::string("  ") + number + "  " + (*channel)["name"].get<std::string>();
  const auto at = run.out.find("\n" + row);
  ASSERT_NE(at, std::string::npos) << row << "\n" << run.out;
  const std::string line = run.out.substr(at + 1, run.out.find('\n', at + 1) - at - 1);
  EXPECT_NE(line.find("  " + (*across)["title"].get<std::string>()), std::string::npos) << line;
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

// "restart" ends the script for the program to start the app again, which
// plays on from the line after it.
TEST_F(ScriptRunnerTest, RestartEndsTheScriptAndTheNextRunGoesOnAfterIt) {
  const std::vector<std::string> lines = {"# the settings were changed", "restart", "sign-in 482915", "profile", "quit"};
  Run first = play(lines);
  ASSERT_EQ(first.status, headless::kRestartStatus) << first.err;
  EXPECT_EQ(headless::restartLine(), 2u);
  EXPECT_NE(first.out.find("The app is closed and started again."), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("Signed in: profile"), std::string::npos) << "nothing after the restart runs";

  Run second = play(lines, headless::restartLine());
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("Signed in: profile 1001"), std::string::npos) << second.out;
  EXPECT_EQ(second.out.find("started again"), std::string::npos) << "the steps up to the restart are not played again";
}

TEST_F(ScriptRunnerTest, AFailingActionEndsAScriptWithoutQuit) {
  Run run = play({"sign-in 000000", "profile", "listen"});
  ASSERT_EQ(run.status, 1) << "the script ended";
  EXPECT_NE(run.err.find("Sign-in failed: "), std::string::npos) << run.err;
}

// Each action that asks the middleware, with the middleware stopped after
// the sign-in: none may pass for an empty list, each ends the script with
// status 1 and its error on standard error. (Reminders and purchases are
// fetched at sign-in and served from the cache while fresh.)
TEST_F(ScriptRunnerTest, WithTheMiddlewareStoppedEachActionSaysItsDataCouldNotBeHad) {
  struct Case {
    const char* action;
    const char* failure;  // the start of its message
    const char* shown;    // what must not be printed as if it were data
  };
  const Case cases[] = {
      {"devices", "Devices could not be listed: ", "Devices ("},
      {"channels", "Today's guide could not be loaded: ", "Channels ("},
      {"guide", "The guide of channel ", "Guide of "},
      {"recordings", "Recordings could not be listed: ", "Recordings ("},
      {"films", "Films could not be listed: ", "Films, first page"},
  };
  ASSERT_EQ(play({"sign-in 482915", "channels", "quit"}).status, 0);
  sim_.stop();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    Run run = play({c.action, "profile", "quit"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find(c.failure), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("(code "), std::string::npos) << "the error is shown: " << run.err;
    EXPECT_EQ(run.out.find(c.shown), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Signed in"), std::string::npos) << "the script ended at the failure";
  }
}

// Faults of single routes, the rest of the middleware answering.
TEST_F(ScriptRunnerTest, AFailedRequestOfAnActionIsShownWithTheMiddlewaresError) {
  struct Case {
    const char* action;
    const char* route;
    const char* failure;
  };
  const Case cases[] = {
      {"recordings", "PROGRAM_RECORDING_URL", "Recordings could not be listed: Storage offline (code 77)"},
      {"films", "MOVIES_LIST_URL", "Films could not be listed: Storage offline (code 77)"},
      {"guide", "EPG_LIST_URL", "The guide of channel "},
      {"categories", "CATEGORIES_LIST_URL", "Channel categories could not be listed: "},
  };
  ASSERT_EQ(play({"sign-in 482915", "quit"}).status, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    sim_.clearFaults();
    sim_.addFault("GET", c.route, sim::Fault::withErrorBody(500, 77, "Storage offline").everyTime());
    Run run = play({c.action, "quit"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find(c.failure), std::string::npos) << run.err;
  }
}

// A guide answer that cannot be read (status 200, its JSON cut off) is an
// error, never a day of "0 programmes".
TEST_F(ScriptRunnerTest, AGuideAnswerThatCannotBeReadIsAnErrorNotAnEmptyDay) {
  ASSERT_EQ(play({"sign-in 482915", "quit"}).status, 0);
  sim_.addFault("GET", "EPG_LIST_URL", sim::Fault::malformedBody().everyTime());
  Run run = play({"guide", "quit"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.err.find("The guide of channel "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("could not be loaded: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("(code "), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("programmes)"), std::string::npos) << run.out;
}

// ---- what one step may cost ----

// Every guide answer is large (each well under the body limit) and holds no
// programme, so the channels step falls back to asking channel by channel:
// hundreds of requests, unless the step's bound stops them.
class StepLimitTest : public ScriptRunnerTest {
 protected:
  void SetUp() override {
    ScriptRunnerTest::SetUp();
    ASSERT_EQ(play({"sign-in 482915", "quit"}).status, 0);
    sim_.addFault("GET", "EPG_LIST_URL", sim::Fault::oversizedBody(std::size_t{1} << 20).everyTime());
  }
  void TearDown() override {
    headless::setStepLimits({});
    ScriptRunnerTest::TearDown();
  }
  std::size_t guideRequests() { return sim_.requestsTo("EPG_LIST_URL").size(); }
};

TEST_F(StepLimitTest, LargeAnswersUnderTheBodyLimitStopTheStepAtItsByteBound) {
  headless::setStepLimits({std::int64_t{4} << 20, 600});
  Run run = play({"channels", "quit"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.err.find("The step 'channels' was stopped: its answers passed 4 MB, the most one step may bring "
                         "from the middleware. (code -1103)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("Channels ("), std::string::npos) << "no list made without its guide: " << run.out;
  // The day, then the channels one by one until the bound: a few, not one for each of the 320.
  EXPECT_GE(guideRequests(), 2u);
  EXPECT_LE(guideRequests(), 12u);

  // The next step has a budget of its own; with room enough it lists them.
  sim_.clearFaults();
  headless::setStepLimits({});
  run = play({"channels", "quit"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Channels ("), std::string::npos) << run.out;
}

TEST_F(StepLimitTest, AStepThatTakesTooLongIsStoppedAtItsTimeBound) {
  headless::setStepLimits({std::int64_t{1} << 30, 60});
  std::vector<std::string> problems;
  auto steps = checkScript({"channels", "quit"}, "test.script", &problems);
  ASSERT_TRUE(steps);
  auto status = std::make_shared<std::optional<int>>();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  headless::playScript(std::move(*steps), [status](int s) { *status = s; });
  // A few of the channel-by-channel requests are under way; then the
  // step's minute passes (by the app's clock).
  ASSERT_TRUE(platform::dispatch::runMainUntil([this] { return guideRequests() >= 3; }, 60.0));
  clock_->advance(61);
  ASSERT_TRUE(platform::dispatch::runMainUntil([status] { return status->has_value(); }, 60.0));
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(*status, 1) << out;
  EXPECT_NE(err.find("The step 'channels' was stopped: it took longer than 60 s, the most one step may take. "
                     "(code -1001)"),
            std::string::npos)
      << err;
  EXPECT_LT(guideRequests(), 100u) << "the rest failed at once";
}

}  // namespace
}  // namespace lumidor::testing
