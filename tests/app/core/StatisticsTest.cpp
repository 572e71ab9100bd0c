// Statistics: the events' dictionaries and durations, and the manager's
// queue, flush timer and upload against the simulated middleware.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/middleware/MiddlewareTestSupport.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLEventManager.h"
#include "middleware/records/KLStatisticsEvent.h"
#include "channeldata/KLStatisticsManager.h"
#include "middleware/signin/KLDeviceManager.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timer.h"
#include "sim/ChannelCatalogue.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using nlohmann::json;
using platform::base::Any;
using platform::base::Clock;
using platform::base::Date;
using platform::base::ManualClock;
using platform::dispatch::drainMain;
using platform::dispatch::runMainUntil;

// Checks the statistics events on their own, then the manager that queues them and uploads them as
// one JSON array. Both fixtures install a manual clock, so timestamps, durations and timer ticks
// change only when a test advances it. The manager tests write the configuration first, send
// events, and read the uploads back from the requests the simulated middleware recorded. Before
// asserting that nothing was sent they let the flush queue finish, since a flush runs apart from
// the test's own calls.
constexpr double kNoon = 1700049600.0;  // 2023-11-15 12:00:00 UTC

class StatisticsEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>(Date::fromTimeIntervalSince1970(kNoon));
    Clock::setCurrent(clock_);
  }
  // The current clock is shared by the whole process, so it is reset here and the manual one does
  // not stay installed after the test.
  void TearDown() override { Clock::setCurrent(nullptr); }
  std::shared_ptr<ManualClock> clock_;
};

TEST_F(StatisticsEventTest, DurationIsWholeSecondsOfTruncatedEnds) {
  platform::testing::LogCapture log;
  // Each end is cut to whole seconds before subtracting: 999 to 2000 ms becomes 2 - 0 = 2, though
  // only 1001 ms passed, and 1500 to 61499 ms becomes 61 - 1 = 60.
  struct Case {
    std::int64_t start, end;
    std::uint64_t duration;
  } cases[] = {{999, 2000, 2}, {0, 999, 0}, {1000, 1000, 0}, {2000, 1000, 0}, {1500, 61499, 60}};
  for (const auto& c : cases) {
    EXPECT_EQ(KLStatisticsEvent::p_durationWithStart(c.start, c.end), c.duration) << c.start << "-" << c.end;
  }
  // Only the pairs 1000-1000 and 2000-1000 log. The pair 0-999 also yields 0 but stays silent, so
  // the order check must compare milliseconds, not the truncated seconds.
  EXPECT_EQ(log.count("Start is bigger or same as end. Returning 0 duration."), 2u);

  auto event = KLStatisticsEvent::initWithEventId(5);
  event->setStart(999);
  event->setEnd(2000);
  EXPECT_EQ(event->toDictionary()["duration"].intValue(), 2);
}

TEST_F(StatisticsEventTest, EveryKindCarriesItsKeys) {
  // Events stamp "ts" in milliseconds when they are made, hence the factor 1000 on the clock's
  // seconds.
  const std::int64_t madeAt = static_cast<std::int64_t>(kNoon * 1000);
  struct Case {
    KLStatisticsEventPtr event;
    std::int64_t eventId;
    platform::base::Dictionary extra;
  } cases[] = {
      {KLLiveTVWatchedStatisticsEvent::initWithChannelUid(std::nullopt, 2, 1), 1,
       {{"channelUid", ""}, {"channelType", 2}}},
      {KLVODWatchedStatisticsEvent::initWithInfoUid("info-7", "media-7", 1001, 2), 2,
       {{"infoUid", "info-7"}, {"mediaUid", "media-7"}, {"userId", 1001}}},
      {KLRecordingWatchedStatisticsEvent::initWithProgramUid("prog-1", 3), 3, {{"programUid", "prog-1"}}},
      {KLVODBookmarkCreatedStatisticsEvent::initWithMediaUid("media-8", 7), 7, {{"mediaUid", "media-8"}}},
      {KLProgramRecordingBookmarkCreatedStatisticsEvent::initWithProgramUid("prog-2", 8), 8,
       {{"programUid", "prog-2"}}},
      {KLVODTrailerWatchedStatisticsEvent::initWithMediaUid(std::nullopt, 14), 14, {{"mediaUid", ""}}},
      {KLVODAdvertisingStatisticsEvent::initWithAdvertisementId("4711", 18), 18, {{"adUid", "4711"}}},
  };
  for (const auto& c : cases) {
    auto d = c.event->toDictionary();
    SCOPED_TRACE(c.event->className());
    EXPECT_EQ(d["eventId"].intValue(), c.eventId);
    EXPECT_EQ(d["ts"].intValue(), madeAt);
    EXPECT_EQ(d["deviceUid"].stringValue(), KLDeviceManager::sharedInstance().getDeviceUID());
    // No profile is active: its keys are left out.
    EXPECT_FALSE(d.contains("regionId"));
    EXPECT_FALSE(d.contains("profileUid"));
    // A uid given as nullopt is expected as an empty string under its key, as in the live TV and
    // trailer rows.
    for (const auto& [key, value] : c.extra) EXPECT_EQ(d[key], value) << key;
  }
  // The advertisement's id goes out under "adUid" only.
  EXPECT_FALSE(cases[6].event->toDictionary().contains("advertisementId"));
  // Events that are not watched are never timed by serialising.
  EXPECT_FALSE(cases[3].event->toDictionary().contains("duration"));
  // This event has been serialised twice by now, in the loop and just above, and still has no end.
  EXPECT_FALSE(cases[3].event->end());
}

TEST_F(StatisticsEventTest, WatchingEventEndsWhenPlaybackStopped) {
  // Two events made alike at the same moment, so that stopTiming on the first is the only
  // difference between them.
  auto stopped = KLVODWatchedStatisticsEvent::initWithInfoUid("i", "m", 1, 2);
  auto handedOver = KLVODWatchedStatisticsEvent::initWithInfoUid("i", "m", 1, 2);
  clock_->advance(180);
  stopped->stopTiming();
  clock_->advance(120);  // uploaded at 12:05

  // Serialised 300 s after it was made, yet the duration is the 180 s up to stopTiming and "ts" is
  // still the time of creation.
  auto d = stopped->toDictionary();
  EXPECT_EQ(d["duration"].intValue(), 180);
  EXPECT_EQ(d["ts"].intValue(), static_cast<std::int64_t>(kNoon * 1000));

  // Never stopped: it ends when first serialised, and keeps that end, so a
  // retried upload reports the same duration.
  EXPECT_EQ(handedOver->toDictionary()["duration"].intValue(), 300);
  clock_->advance(600);
  EXPECT_EQ(handedOver->toDictionary()["duration"].intValue(), 300);

  // startTiming restarts the measured span.
  auto restarted = KLLiveTVWatchedStatisticsEvent::initWithChannelUid("c", 1, 1);
  clock_->advance(30);
  // The 30 s before this call are dropped: the result is 45, not 75.
  restarted->startTiming();
  clock_->advance(45);
  restarted->stopTiming();
  EXPECT_EQ(restarted->toDictionary()["duration"].intValue(), 45);
}

// ---- the manager ----

class StatisticsManagerTest : public testing::MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    // Signing in comes before any event is made, because the tests expect the profile's id and
    // region in the uploaded events.
    signInProfile();
    clock_ = std::make_shared<ManualClock>(Date::fromTimeIntervalSince1970(kNoon));
    Clock::setCurrent(clock_);
  }
  void TearDown() override { Clock::setCurrent(nullptr); }

  // The manager reads both values once, when it is made.
  KLStatisticsManager& manager(std::int64_t maxEvents, std::int64_t interval = 60) {
    // Must run before the first sharedInstance call of a test: a manager that already exists would
    // keep its earlier limits.
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
        platform::base::Dictionary{{"core.statistics.MAX_EVENTS_TO_SEND", maxEvents},
                                   {"core.statistics.INTERVAL", interval}},
        true);
    return KLStatisticsManager::sharedInstance();
  }
  // Waits for the upload number `n` (from 1) to be answered; its events.
  json upload(std::size_t n) {
    EXPECT_TRUE(runMainUntil([&] {
      auto seen = sim_.requestsTo("core.statistics.URL");
      // A request is listed before it has been answered, with status 0 until then, so the count
      // alone would return too early.
      return seen.size() >= n && seen[n - 1].status != 0;
    })) << "upload " << n;
    auto seen = sim_.requestsTo("core.statistics.URL");
    // A timed-out wait above only records a failure and execution goes on, so this keeps the index
    // below within the list.
    if (seen.size() < n) return json::array();
    // The events travel as JSON text in the form field "data", not as the request body itself.
    auto form = seen[n - 1].formParams();
    return json::parse(form.find("data")->second);
  }
  // Lets every flush that was started finish: one that found nothing to
  // send has then sent nothing.
  static void settle(KLStatisticsManager& m) { m.flushQueue()->sync([] {}); }
  // The media uid serves as a label by which tests recognise an event and its place in an upload.
  static KLStatisticsEventPtr bookmark(const std::string& media) {
    return KLVODBookmarkCreatedStatisticsEvent::initWithMediaUid(media, 7);
  }

  std::shared_ptr<ManualClock> clock_;
};

TEST_F(StatisticsManagerTest, FullQueueUploadsAtOnceWithTheProfilesIds) {
  auto& m = manager(3);
  EXPECT_EQ(m.queueMaxSize(), 3);
  m.sendEvent(bookmark("a"));
  m.sendEvent(bookmark("b"));
  settle(m);
  EXPECT_TRUE(sim_.requestsTo("core.statistics.URL").empty());
  // Two events are one short of the maximum of 3, so they stay queued.
  EXPECT_EQ(m.queue().size(), 2u);

  m.sendEvent(bookmark("c"));  // no timer runs: the size alone uploads
  auto events = upload(1);
  ASSERT_EQ(events.size(), 3u);
  // First and last element together show that the upload keeps the order of sending.
  EXPECT_EQ(events[0]["mediaUid"], "a");
  EXPECT_EQ(events[2]["mediaUid"], "c");
  EXPECT_EQ(events[0]["profileUid"], 1001);
  EXPECT_EQ(events[0]["regionId"], 1);
  EXPECT_EQ(sim_.requestsTo("core.statistics.URL")[0].path, "/restapi/rest/1/users/1001/statistics");
  EXPECT_TRUE(m.queue().empty());
}

TEST_F(StatisticsManagerTest, MaximumZeroUploadsEveryEvent) {
  // With a maximum of 0 a single queued event already reaches the limit, so no flush has to wait
  // for a second one.
  auto& m = manager(0);
  m.sendEvent(bookmark("a"));
  EXPECT_EQ(upload(1).size(), 1u);
  m.sendEvent(bookmark("b"));
  // "b" standing first shows that the answered event "a" was not sent again.
  EXPECT_EQ(upload(2)[0]["mediaUid"], "b");
}

TEST_F(StatisticsManagerTest, NegativeMaximumWaitsForTheTimer) {
  platform::testing::LogCapture log;
  // A negative maximum switches off the upload by size; otherwise four events would be past any
  // such limit.
  auto& m = manager(-1, 60);
  for (const char* media : {"a", "b", "c", "d"}) m.sendEvent(bookmark(media));
  settle(m);
  EXPECT_TRUE(sim_.requestsTo("core.statistics.URL").empty());

  m.start();
  // The second start must leave the running timer alone, which the two log counts below confirm.
  m.start();
  EXPECT_EQ(log.count("Starting Statistics schedule"), 1u);
  EXPECT_EQ(log.count("Statistics schedule already started."), 1u);
  ASSERT_TRUE(m.timer());
  EXPECT_EQ(m.timer()->timeInterval(), 60.0);

  // One second short of the interval of 60. The main queue is drained first so that a due tick
  // could start its flush, and only then does settling wait for that flush.
  clock_->advance(59);
  drainMain();
  settle(m);
  EXPECT_TRUE(sim_.requestsTo("core.statistics.URL").empty());
  clock_->advance(1);
  drainMain();
  EXPECT_EQ(upload(1).size(), 4u);
  EXPECT_TRUE(m.queue().empty());

  // Later ticks with nothing queued and no current channel send nothing.
  clock_->advance(60);
  drainMain();
  settle(m);
  EXPECT_EQ(sim_.requestsTo("core.statistics.URL").size(), 1u);
}

TEST_F(StatisticsManagerTest, SignOutStopsTheTimerAndKeepsTheQueue) {
  platform::testing::LogCapture log;
  auto& m = manager(-1, 60);
  m.start();
  m.sendEvent(bookmark("kept"));
  KLEventManager::postEvent(KLEventUserLoggedOut);
  // Checked straight after posting, without running the main loop, so the manager has to stop its
  // timer while the event is being delivered.
  EXPECT_FALSE(m.timer());
  EXPECT_EQ(log.count("Sending Statistics stopped."), 1u);
  m.stop();  // without a timer: nothing
  EXPECT_EQ(log.count("Sending Statistics stopped."), 1u);
  ASSERT_EQ(m.queue().size(), 1u);

  // Two whole intervals pass, so a timer still alive would have uploaded the kept event.
  clock_->advance(120);
  drainMain();
  settle(m);
  EXPECT_TRUE(sim_.requestsTo("core.statistics.URL").empty());
  // Started again, it runs anew.
  m.start();
  clock_->advance(60);
  drainMain();
  EXPECT_EQ(upload(1)[0]["mediaUid"], "kept");
}

TEST_F(StatisticsManagerTest, FailedUploadKeepsItsEventsForTheNextFlush) {
  auto& m = manager(2, 60);
  // The fault answers the first upload only; the second one below goes through.
  sim_.addFault("POST", "core.statistics.URL", sim::Fault::withStatus(503));
  auto film = KLVODWatchedStatisticsEvent::initWithInfoUid("info", "media", 1001, 2);
  clock_->advance(90);
  film->stopTiming();
  m.sendEvent(film);
  m.sendEvent(bookmark("b"));
  ASSERT_EQ(upload(1).size(), 2u);
  // The simulator may count the request as answered before the manager has handled the failure and
  // put the events back, so the test waits for the queue.
  ASSERT_TRUE(runMainUntil([&] { return m.queue().size() == 2; }));
  // The pointers are compared: the same event object returns to the queue, and with it the end
  // already set by stopTiming.
  EXPECT_EQ(m.queue()[0], film);

  // The next upload carries them first, then what came meanwhile, with the
  // film's duration still ending when its playback stopped.
  clock_->advance(300);
  // With two events returned, this one makes three against a maximum of 2, so the upload starts at
  // once without a timer.
  m.sendEvent(bookmark("c"));
  auto events = upload(2);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["eventId"], 2);
  EXPECT_EQ(events[0]["duration"], 90);
  EXPECT_EQ(events[1]["mediaUid"], "b");
  EXPECT_EQ(events[2]["mediaUid"], "c");
  settle(m);
  EXPECT_TRUE(runMainUntil([&] { return m.queue().empty(); }));
}

TEST_F(StatisticsManagerTest, EveryFlushReportsTheCurrentChannel) {
  auto& m = manager(3, 60);
  // The internal send is called on the flush queue, and sync returns only when the call has
  // finished.
  auto& channels = KLChannelManager::sharedInstance();
  // An empty flush without a current channel sends nothing.
  m.flushQueue()->sync([&] { m.p_sendEvents(); });
  settle(m);
  EXPECT_TRUE(sim_.requestsTo("core.statistics.URL").empty());

  const long long channelId = sim::ChannelCatalogue::kFirstChannelId;
  channels.setCurrentChannelId(Any(channelId));
  std::shared_ptr<KLUserChannel> current;
  m.flushQueue()->sync([&] { current = channels.getCurrentPlayingChannel(); });
  ASSERT_TRUE(current);
  // The expected uid comes from the simulator's catalogue, so the check does not merely compare
  // the app's channel with itself.
  const auto expectedUid = (*sim::ChannelCatalogue::shared().channel(channelId))["uid"].get<std::string>();

  // An empty queue with a current channel: exactly one live event.
  m.flushQueue()->sync([&] { m.p_sendEvents(); });
  auto events = upload(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["eventId"], 1);
  EXPECT_EQ(events[0]["channelUid"], expectedUid);
  EXPECT_EQ(events[0]["channelType"], current->type());

  // A full queue: its three events and the live one.
  for (const char* media : {"a", "b", "c"}) m.sendEvent(bookmark(media));
  events = upload(2);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3]["channelUid"], expectedUid);
  EXPECT_TRUE(m.queue().empty());
}

}  // namespace
}  // namespace lumidor
