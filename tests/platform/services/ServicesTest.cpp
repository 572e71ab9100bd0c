/*
 * Covers analytics hits, the audio session category and crash reports. The first two go through
 * shared instances, so their state outlasts the test that changed it. The crash case raises its
 * signal in a child process, then the parent reads the report from disk.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/media/AudioSession.h"
#include "platform/services/AnalyticsTracker.h"
#include "platform/services/CrashReporter.h"
#include "support/LogCapture.h"

namespace {

namespace services = platform::services;

TEST(AnalyticsTest, TrackerRecordsHitsAndLogsThemAtDebugLevel) {
  platform::testing::LogCapture log;
  auto& analytics = services::Analytics::sharedInstance();
  auto first = analytics.trackerWithTrackingId("UA-1");
  auto second = analytics.trackerWithTrackingId("UA-2");
  // The first tracker made is the default, and making a second does not replace it.
  EXPECT_EQ(analytics.defaultTracker(), first);

  first->sendScreenView("Live TV");
  second->sendEvent("player", "play", "channel 5", 1);
  auto lines = log.lines();

  auto hits = analytics.hits();
  // The count is exact, so hits recorded earlier in the same process would break it.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].screenName, "Live TV");
  EXPECT_EQ(hits[0].trackingId, "UA-1");
  EXPECT_EQ(hits[1].action, "play");
  EXPECT_EQ(lines, (std::vector<std::string>{"DEBUG: Analytics screen view \"Live TV\"",
                                             "DEBUG: Analytics event player/play/channel 5 1"}));
}

TEST(AudioSessionTest, KnownCategoriesAreTakenAndRefusalsReported) {
  auto& session = platform::media::AudioSession::sharedInstance();
  platform::ErrorPtr error;
  EXPECT_TRUE(session.setCategory(platform::media::AVAudioSessionCategoryPlayback, &error));
  EXPECT_EQ(session.category(), platform::media::AVAudioSessionCategoryPlayback);
  EXPECT_FALSE(session.setCategory("NoSuchCategory", &error));
  ASSERT_NE(error, nullptr);
  // With this set, even a known category is refused. The error pointer may be null, and the
  // category stays at the last one accepted.
  session.setRefusesChangesForTesting(true);
  EXPECT_FALSE(session.setCategory(platform::media::AVAudioSessionCategoryAmbient, nullptr));
  EXPECT_EQ(session.category(), platform::media::AVAudioSessionCategoryPlayback);
}

using CrashReporterDeathTest = ::testing::Test;

TEST_F(CrashReporterDeathTest, FatalSignalWritesAReportAndStillEndsTheProcess) {
  // This style runs the test binary again for the child, so the signal is not raised in a fork
  // that copied locks held by other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto dir = services::CrashReporter::reportsDirectory();
  EXPECT_EXIT(
      {
        services::CrashReporter::start({"CrashReportingKit"});
        std::raise(SIGABRT);
      },
      ::testing::KilledBySignal(SIGABRT), "");
  std::vector<std::filesystem::path> reports;
  for (auto& entry : std::filesystem::directory_iterator(dir)) reports.push_back(entry.path());
  // Expects one report in total, so the directory must hold nothing from earlier runs.
  ASSERT_EQ(reports.size(), 1u);
  std::stringstream text;
  text << std::ifstream(reports[0]).rdbuf();
  EXPECT_NE(text.str().find("Reason: SIGABRT"), std::string::npos);
  EXPECT_NE(text.str().find("Call stack:"), std::string::npos);
}

}  // namespace
