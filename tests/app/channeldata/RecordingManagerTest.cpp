// The recording manager against the simulated middleware with profile 1001
// signed in: time-shift limits and recordings, the user's recordings and
// their three maps, starting, stopping, deleting and adopting recordings,
// series recordings and the reactions to pushed changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/middleware/MiddlewareTestSupport.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "core/KLCacheManager.h"
#include "core/KLEventManager.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLChannelTimeshiftInfo.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLQuota.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLRecordingInfo.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/records/KLSeriesRecordings.h"
#include "middleware/records/KLSeriesRecordingsInfo.h"
#include "middleware/records/KLUserRecordingsData.h"
#include "platform/foundation/JSON.h"
#include "sim/ChannelCatalogue.h"
#include "store/KLPurchaseManager.h"
#include "sim/RecordingCatalogue.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::ErrorPtr;
using sim::Fault;
using RM = KLRecordingManager;

// Wall-clock time in milliseconds since the Unix epoch. The guide's start times are compared
// directly with it, so a monotonic clock such as steady_clock would not do here.
long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

constexpr long long kHourMs = 3600 * 1000;
// The channel of the middleware's series "Reka": the second of the list.
constexpr long long kRekaChannel = sim::ChannelCatalogue::kFirstChannelId + 1;

// A programme of the simulated guide and its channel.
struct GuidePick {
  // The zeros are what a test gets from recordableProgramme() when nothing was found, so ids of 0
  // in later failures point back to a failed pick.
  long long channelId = 0;
  long long programId = 0;
  std::string seriesUid;
};

// The first programme in [from, to) of a line-up channel (among the first
// 200) that both predicates accept.
std::optional<GuidePick> findProgramme(const std::function<bool(const nlohmann::json&)>& channelOk,
                                       const std::function<bool(const nlohmann::json&)>& programmeOk, long long from,
                                       long long to, const std::set<long long>& skipChannels = {}) {
  const auto& catalogue = sim::ChannelCatalogue::shared();
  const auto& channels = catalogue.channels();
  // The walk goes channel by channel, so the pick is the first match on the earliest channel of
  // the list and not the earliest programme overall. A match late in the window on the first
  // channel wins over an earlier one on the second.
  for (std::size_t i = 0; i < 200 && i < channels.size(); ++i) {
    const auto& channel = channels[i];
    const long long id = channel["id"].get<long long>();
    // Both channel checks come before the guide is asked, so no programmes are looked up for a
    // channel that cannot be picked. The skip set lets a test get two picks that are sure to lie
    // on different channels.
    if (skipChannels.count(id) || !channelOk(channel)) continue;
    for (const auto& programme : catalogue.programmes(id, from, to)) {
      if (!programmeOk(programme)) continue;
      GuidePick pick{id, programme["id"].get<long long>(), ""};
      // A programme outside a series has no string here, and get<std::string>() would throw on it.
      // Its seriesUid stays empty.
      if (programme["seriesId"].is_string()) pick.seriesUid = programme["seriesId"].get<std::string>();
      return pick;
    }
  }
  return std::nullopt;
}

bool isVideo(const nlohmann::json& c) { return c.value("type", "") == "video"; }
// A programme without the "barred" key counts as watchable; only an explicit true rules it out.
bool watchable(const nlohmann::json& p) { return !p.value("barred", false); }

class RecordingManagerTest : public testing::MiddlewareTest {
 protected:
  // The base class sets up first, then the profile signs in, and only then is the manager touched.
  // The returned instance is dropped: the call is there so that the singleton exists before a test
  // body runs.
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
    RM::sharedInstance();
  }

  std::shared_ptr<sim::RecordingCatalogue> catalogue() { return sim::recordingCatalogueOf(sim_); }

  // Reads the cache directly and never fetches, unlike RM::fetchUserRecordingsCacheData(), so a
  // test sees exactly what the manager left behind. The key ends in the signed-in profile's id.
  static KLUserRecordingsDataPtr cachedData() {
    return KLCacheManager::sharedInstance().getObject<KLUserRecordingsData>("1-1001", KLCacheType::USER_RECORDINGS);
  }
  // Looks up the entry of a single recording, which is kept apart from the maps in cachedData(). A
  // recording can be gone from one and still be in the other, so the tests check both.
  static KLRecordingInfoPtr cachedRecording(const std::string& id) {
    return KLCacheManager::sharedInstance().getObject<KLRecordingInfo>(
        KLRecordingRequestsSupport::recordingCacheKey(Any(1), id), KLCacheType::RECORDINGS);
  }
  // Returned as a bare Any so that a test can tell a missing entry, which is null, from a list
  // that is there.
  static Any cachedSeries() {
    return KLCacheManager::sharedInstance().objectForKey("1-1001", KLCacheType::USER_SERIES_RECORDINGS);
  }

  // Counts what was sent since the last clearRequests(). The method has to be compared too,
  // because one route can serve several: PROGRAM_RECORDING_URL takes the POST that starts a
  // recording and the GET that reads recordings.
  std::size_t requestsCount(const std::string& method, const std::string& route) {
    std::size_t n = 0;
    for (const auto& r : sim_.requestsTo(route)) n += r.method == method;
    return n;
  }

  // The resource name is spliced into the JSON text unescaped, so it must not contain quotes or
  // backslashes. The function returns void because ASSERT_TRUE needs that; a failed assert leaves
  // only this function, not the calling test.
  static void pushResource(const std::string& resource) {
    auto message = KLBSMessage::initWithDictionary(
        *platform::foundation::JSONSerialization::parse(
            R"({"id":"m1","senderId":"mw","type":"ResourceChanged","body":{"resource":")" + resource + R"("}})"),
        nullptr);
    ASSERT_TRUE(message);
    // The tests look at the cache and the request list straight after this call, so they depend on
    // the manager's reaction having finished when postEvent() returns.
    KLEventManager::postEvent(KLEventMessagingClientMessageReceived,
                              platform::base::Dictionary{{"eventData", Any::object(message)}});
  }

  // A recordable programme of tomorrow on a channel that records programmes
  // and that the profile has bought: not every line-up channel is (the
  // premium one is only for sale), and which channel the hour of the run
  // picks must not decide the test.
  GuidePick recordableProgramme(const std::set<long long>& skip = {}) {
    // The window runs from 20 to 24 hours ahead, far enough that the programme cannot begin while
    // the test is running and stop counting as a future one.
    const long long from = nowMs() + 20 * kHourMs;
    auto pick = findProgramme(
        [](const nlohmann::json& c) {
          // Missing keys count as not recordable, for the channel here and for the programme
          // below, so only entries that say so explicitly are picked.
          if (!isVideo(c) || !c.value("programRecordable", false)) return false;
          const auto status =
              KLPurchaseManager::sharedInstance().purchaseStatusForContentId(std::to_string(c["id"].get<long long>()));
          return status == 1 || status == 2;
        },
        [](const nlohmann::json& p) { return watchable(p) && p.value("recordable", false); }, from,
        from + 4 * kHourMs, skip);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value. The test goes on with a zeroed pick, and its later failures follow from this one.
    EXPECT_TRUE(pick);
    return pick.value_or(GuidePick{});
  }
};

// ---- time-shift ----

TEST_F(RecordingManagerTest, TimeshiftMissAfterFetchHasNoErrorButFromFreshEntryIs20017) {
  const auto& limits = sim::ChannelCatalogue::shared().timeshiftLimits();
  ASSERT_FALSE(limits.empty());
  const long long known = limits[0]["channelId"].get<long long>();

  ErrorPtr error;
  // This call must come first: it finds no limits in the cache, fetches them and then misses. The
  // same question further down is answered from the cached limits and gives 20017, so swapping the
  // calls would change both results.
  EXPECT_FALSE(RM::getTimeshiftInfoForChannelId(Any(999999), &error));
  EXPECT_FALSE(error) << "a miss right after the fetch passes no error";

  auto info = RM::getTimeshiftInfoForChannelId(Any(known), &error);
  ASSERT_TRUE(info);
  // The limit is handed on as the middleware gives it, without any conversion of units.
  EXPECT_EQ(info->maxOffset(), limits[0]["expiration"].get<std::uint64_t>());

  // Cleared after the fetch above, so that the empty list at the end speaks for the last lookup
  // alone.
  sim_.clearRequests();
  platform::testing::LogCapture log;
  EXPECT_FALSE(RM::getTimeshiftInfoForChannelId(Any(999999), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20017);
  EXPECT_TRUE(log.contains("Failed to get timeshift info for channelId: 999999 Error: Channel not found!"));
  EXPECT_TRUE(sim_.requests().empty()) << "the fresh entry answers";
}

TEST_F(RecordingManagerTest, TimeshiftRecordingOfAProgrammeCarriesItsDeltas) {
  // A programme that started within the last hours: the middleware's
  // rolling recording starts 5 minutes before it and ends 10 minutes after.
  const long long now = nowMs();
  auto pick = findProgramme(isVideo, [](const nlohmann::json&) { return true; }, now - 3 * kHourMs, now - kHourMs);
  ASSERT_TRUE(pick);
  ErrorPtr error;
  auto recording = RM::getTimeshiftRecordingForProgramId(Any(pick->programId), &error);
  ASSERT_TRUE(recording) << (error ? error->localizedDescription() : "");
  EXPECT_EQ(recording->type(), KLRecordingTypeTimeshift);
  // A delta is the programme's time minus the recording's, in seconds. For a programme from 20:00
  // to 21:00 the recording runs from 19:55 to 21:10, which gives +300 at the start and -600 at the
  // end.
  EXPECT_DOUBLE_EQ(recording->startDelta(), 300.0);
  EXPECT_DOUBLE_EQ(recording->endDelta(), -600.0);

  // A programme still to come has none; an unknown one is 20000.
  auto future = findProgramme(isVideo, [](const nlohmann::json&) { return true; }, now + 2 * kHourMs,
                              now + 4 * kHourMs);
  ASSERT_TRUE(future);
  platform::testing::LogCapture log;
  EXPECT_FALSE(RM::getTimeshiftRecordingInfoForProgramId(Any(future->programId)));
  EXPECT_TRUE(log.contains("Could not get timeshift recording media resources for programId"));
  error.reset();
  EXPECT_FALSE(RM::getTimeshiftRecordingForProgramId(Any(-5), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20000);
}

// ---- the user's recordings ----

TEST_F(RecordingManagerTest, UserRecordingsHoldTimeshiftSeriesAndRunningInstantRecordings) {
  auto data = RM::fetchUserRecordingsCacheData();
  ASSERT_TRUE(data);
  // 9001-9006 are programme recordings ("EPG", type 3), 9007 an ended
  // instant one ("IN"), 9008 and 9009 episodes of "Reka", 9011 an instant
  // one of the second channel still running (9010 is Lana's), 9012 an
  // episode of an earlier season of "Reka".
  const std::set<std::string> expected{"9001", "9002", "9003", "9004", "9005",
                                       "9006", "9008", "9009", "9011", "9012"};
  // Compared as sets, because the order of the map's values does not matter. Of the ids described
  // above, 9007 is absent since it has ended and 9010 since it belongs to another profile, which
  // leaves ten.
  const auto values = data->allUserRecordingsMap()->allValues();
  EXPECT_EQ(std::set<std::string>(values.begin(), values.end()), expected);
  // The two smaller maps have different keys: this one goes from programme id to recording id, the
  // instant one from channel id to recording id. That is why a channel can hold only one instant
  // recording at a time.
  EXPECT_EQ(data->programRecordingsMap()->objectForKey(Any(5001)), "9001");
  EXPECT_EQ(data->instantRecordingsMap()->count(), 1u);
  EXPECT_EQ(data->instantRecordingsMap()->objectForKey(Any(sim::ChannelCatalogue::kFirstChannelId + 1)), "9011")
      << "a start on its channel is not sent again";

  auto recordings = RM::getRecordings();
  // Fatal, because the loop below says nothing about order if the list came back empty or short.
  ASSERT_EQ(recordings.size(), expected.size());
  for (std::size_t i = 1; i < recordings.size(); ++i) {
    // Ascending by start time; equal starts are allowed, and their order among themselves is left
    // open.
    EXPECT_LE(*recordings[i - 1]->startDate(), *recordings[i]->startDate());
  }
  // 9003 records programme 5005.
  auto byProgramme = RM::getRecordingByProgramId(Any(5005), nullptr);
  ASSERT_TRUE(byProgramme);
  EXPECT_EQ(byProgramme->id(), std::string("9003"));
  EXPECT_FALSE(RM::getRecordingByProgramId(Any(5010), nullptr));
}

TEST_F(RecordingManagerTest, GetRecordingsLeavesOutAnIdThatCanNoLongerBeHad) {
  // The test relies on this being the cached entry itself, so that the id planted in its map is
  // among those getRecordings() goes through.
  auto data = RM::fetchUserRecordingsCacheData();
  // An id whose one-recording entry is gone and that the middleware no
  // longer answers.
  data->allUserRecordingsMap()->setObject("gone-1", Any("gone-1"));
  auto recordings = RM::getRecordings();
  // Eleven ids are in the map now, the ten of the profile and the planted one. The one that cannot
  // be loaded is dropped without failing the whole list.
  EXPECT_EQ(recordings.size(), 10u);
  for (const auto& r : recordings) EXPECT_TRUE(r) << "no empty slot";

  ErrorPtr error;
  EXPECT_FALSE(RM::getRecordingById("gone-1", &error));
  ASSERT_TRUE(error);
  // Asked for by itself, the same id does give an error. Only the list passes over it.
  EXPECT_EQ(error->code(), 20002);
}

TEST_F(RecordingManagerTest, QuotaAndMediaResources) {
  auto quota = RM::getQuota();
  ASSERT_TRUE(quota);
  // Seconds of recording time, as the middleware keeps them.
  const auto kept = catalogue()->quota(1001);
  EXPECT_EQ(quota->pernamentFree().intValue(), kept["permanent"]["free"].get<std::int64_t>());
  // The limit is 20 hours, so 72000 seconds. The free amounts are compared with the catalogue's
  // own figures instead, as they depend on the recordings it holds.
  EXPECT_EQ(quota->pernamentLimit().intValue(), 20 * 3600);
  EXPECT_EQ(quota->seriesFree().intValue(), kept["series"]["free"].get<std::int64_t>());

  auto resources = RM::getMediaResourcesForRecordingUid("9001");
  ASSERT_TRUE(resources);
  EXPECT_EQ(resources->size(), 1u);
  platform::testing::LogCapture log;
  EXPECT_FALSE(RM::getMediaResourcesForRecordingUid("no-such"));
  EXPECT_TRUE(log.contains("Could not fetch media resources for recordingId no-such"));
}

// ---- starting ----

TEST_F(RecordingManagerTest, StartRecordingTable) {
  const long long now = nowMs();
  const GuidePick ok = recordableProgramme();
  // Without the skipped channel this would return the same programme as the pick above. The row
  // that starts it in advance would then collide with the row that expects a fresh start.
  const GuidePick twice = recordableProgramme({ok.channelId});
  auto notRecordable = findProgramme(
      [](const nlohmann::json& c) { return isVideo(c) && c.value("programRecordable", false); },
      [](const nlohmann::json& p) { return watchable(p) && !p.value("recordable", true); }, now + 20 * kHourMs,
      now + 30 * kHourMs);
  ASSERT_TRUE(notRecordable);
  // On air now on a time-shift channel that does not record programmes:
  // the programme counts as recordable (in its time-shift window), the
  // channel refuses.
  const auto& limits = sim::ChannelCatalogue::shared().timeshiftLimits();
  auto limitOf = [&](long long channel) -> long long {
    for (const auto& l : limits) {
      if (l["channelId"].get<long long>() == channel) return l["expiration"].get<long long>();
    }
    return 0;
  };
  std::optional<GuidePick> channelRefuses;
  for (const auto& channel : sim::ChannelCatalogue::shared().channels()) {
    const long long id = channel["id"].get<long long>();
    // There is no break, so the first condition is what ends the search: once a programme is
    // found, the remaining channels are skipped. The default of true keeps out channels that do
    // not state whether they record programmes.
    if (channelRefuses || id > 300 || !isVideo(channel) || channel.value("programRecordable", true)) continue;
    // A channel without a time-shift limit gets 0 from limitOf() and drops out here as well.
    if (limitOf(id) < 86400) continue;
    for (const auto& p : sim::ChannelCatalogue::shared().programmes(id, now - 6 * kHourMs, now)) {
      const long long start = p["start"].get<long long>();
      // Start is in milliseconds and duration in minutes, hence the factor 60000. A 60-minute
      // programme that began 40 minutes ago ends in 20 minutes and is taken; one that began 90
      // minutes ago is over and is passed by.
      if (watchable(p) && start + p["duration"].get<long long>() * 60000 > now) {
        channelRefuses = GuidePick{id, p["id"].get<long long>(), ""};
      }
    }
  }
  ASSERT_TRUE(channelRefuses);
  auto instantChannel = [&](bool recordable, const std::set<long long>& skip) {
    for (const auto& channel : sim::ChannelCatalogue::shared().channels()) {
      const long long id = channel["id"].get<long long>();
      // The second channel records already: Marko's running instant recording.
      if (id == sim::ChannelCatalogue::kFirstChannelId + 1) continue;
      if (id < 300 && isVideo(channel) && channel.value("instantRecordable", false) == recordable && !skip.count(id)) {
        return id;
      }
    }
    ADD_FAILURE() << "no channel";
    // Written as 0LL because both returns of the lambda must deduce the same type, and id is a
    // long long.
    return 0LL;
  };
  // Each row that starts an instant recording leaves one running on its channel. The growing skip
  // sets give every such row a channel of its own, so no row is refused because of an earlier one.
  const long long instantOk = instantChannel(true, {});
  const long long instantRunning = instantChannel(true, {instantOk});
  const long long instantReplaced = instantChannel(true, {instantOk, instantRunning});
  const long long notInstant = instantChannel(false, {});

  // The before step prepares the state and its requests are not counted; posts covers the tested
  // start alone. The after step runs only when a recording came back.
  struct Case {
    const char* name;
    std::uint64_t type;
    long long contentId;
    std::function<void()> before;
    bool started;
    const char* log;  // nullptr: none expected
    std::size_t posts;
    std::function<void(const KLRecordingPtr&)> after;
  };
  std::string replacedOld;
  const Case cases[] = {
      {"type 1, programme not recordable", 1, notRecordable->programId, nullptr, false,
       "is not recordable or is not in future!", 0, nullptr},
      {"type 1, channel does not record programmes", 1, channelRefuses->programId, nullptr, false,
       "is not recordable on channel id", 0, nullptr},
      {"type 1, started", 1, ok.programId, nullptr, true, nullptr, 1,
       [&](const KLRecordingPtr& r) {
         EXPECT_EQ(r->programId().intValue(), ok.programId);
         EXPECT_EQ(cachedData()->programRecordingsMap()->objectForKey(Any(ok.programId)), r->id());
         EXPECT_TRUE(cachedData()->allUserRecordingsMap()->containsValue(*r->id()));
       }},
      {"type 1, already recording", 1, twice.programId,
       [&] { ASSERT_TRUE(RM::startRecording(1, Any(twice.programId), nullptr)); }, false,
       "is already recording!", 0, nullptr},
      {"type 2, started", 2, instantOk, nullptr, true, nullptr, 1,
       [&](const KLRecordingPtr& r) {
         EXPECT_EQ(r->type(), KLRecordingTypeInstant);
         EXPECT_TRUE(r->isInstantRecordingRunning());
         EXPECT_EQ(cachedData()->instantRecordingsMap()->objectForKey(Any(instantOk)), r->id());
       }},
      {"type 2, an instant recording runs on the channel", 2, instantRunning,
       [&] { ASSERT_TRUE(RM::startRecording(2, Any(instantRunning), nullptr)); }, false,
       "There is already an instant recording runing for channel id", 0, nullptr},
      {"type 2, the channel's ended instant recording is replaced", 2, instantReplaced,
       [&] {
         // 9007 is an instant recording that ended hours ago.
         RM::fetchUserRecordingsCacheData()->instantRecordingsMap()->setObject("9007", Any(instantReplaced));
       },
       true, nullptr, 1,
       [&](const KLRecordingPtr& r) {
         EXPECT_NE(r->id(), "9007");
         EXPECT_EQ(cachedData()->instantRecordingsMap()->objectForKey(Any(instantReplaced)), r->id());
       }},
      {"type 2, channel not instant recordable", 2, notInstant, nullptr, false, "is not instant recordable!", 0,
       nullptr},
      {"invalid type", 7, ok.programId, nullptr, false, "Start recording: Invalid recording type!", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before();
    // Requests are cleared and the log capture begins after the before step. Otherwise the
    // preparatory start would add a POST to the count and its log lines could satisfy the check.
    sim_.clearRequests();
    platform::testing::LogCapture log;
    ErrorPtr error;
    auto recording = RM::startRecording(c.type, Any(c.contentId), &error);
    EXPECT_EQ(recording != nullptr, c.started);
    EXPECT_FALSE(error) << "refusals are logged, not passed out";
    if (c.log) {
      EXPECT_TRUE(log.contains(c.log));
    }
    EXPECT_EQ(requestsCount("POST", "PROGRAM_RECORDING_URL"), c.posts);
    if (recording && c.after) c.after(recording);
  }
}

TEST_F(RecordingManagerTest, RefusedStartPassesTheMiddlewaresError) {
  const GuidePick ok = recordableProgramme();
  // The start passes all local checks and fails only at the middleware. Unlike the local refusals
  // in the table above, this failure does reach the caller as an error.
  sim_.addFault("POST", "PROGRAM_RECORDING_URL",
                Fault::withErrorBody(403, sim::RecordingCatalogue::kQuotaExceeded, "Recording quota exceeded"));
  platform::testing::LogCapture log;
  ErrorPtr error;
  EXPECT_FALSE(RM::startRecording(1, Any(ok.programId), &error));
  EXPECT_TRUE(error);
  EXPECT_TRUE(log.contains("Start recording: Could not start recording for program id"));
  // A failed start must leave no trace in the map, or the next attempt would be refused as already
  // recording.
  EXPECT_FALSE(cachedData()->programRecordingsMap()->objectForKey(Any(ok.programId)));
}

// ---- stopping and deleting ----

TEST_F(RecordingManagerTest, StopAndDeleteTable) {
  // A programme recording ("PR", type 1) as another device may have made it.
  auto programmeRecording = std::make_shared<KLRecordingInfo>();
  programmeRecording->setId(std::string("pr-1"));
  programmeRecording->setType(KLRecordingTypeProgram);
  // Planted only as a single-recording entry, not in the user's maps. The key comes from the same
  // helper that cachedRecording() uses, so that the lookup by id finds it.
  KLCacheManager::sharedInstance().setObject(programmeRecording,
                                             KLRecordingRequestsSupport::recordingCacheKey(Any(1), "pr-1"),
                                             KLCacheType::RECORDINGS);
  std::vector<long long> instantChannels;
  for (const auto& channel : sim::ChannelCatalogue::shared().channels()) {
    if (instantChannels.size() < 3 && isVideo(channel) && channel.value("instantRecordable", false)) {
      instantChannels.push_back(channel["id"].get<long long>());
    }
  }
  ASSERT_EQ(instantChannels.size(), 3u);
  auto startInstant = [](long long channel) {
    auto r = RM::startRecording(2, Any(channel), nullptr);
    EXPECT_TRUE(r);
    // A refused start gives an empty id instead of dereferencing null; the failed expectation
    // above already marks the row.
    return r ? *r->id() : std::string();
  };

  // Stopping and deleting share one signature, so both fit into act. The fault is a step of its
  // own because it may be installed only after prepare has done its work.
  struct Case {
    const char* name;
    std::function<std::string()> prepare;  // the recording id
    std::function<bool(const std::string&, ErrorPtr*)> act;
    std::function<void()> fault;
    bool answer;
    long error;  // 0: none
    const char* method;
    const char* route;
    std::size_t requests;
    std::function<void(const std::string&)> cache;
  };
  // The order of the rows matters for 9001: the refused stop needs the recording to be there, and
  // the delete row further down removes it for good.
  const Case cases[] = {
      {"stop a programme recording (type 1)", [] { return std::string("pr-1"); }, RM::stopRecording, nullptr, false,
       20003, "PUT", "STOP_RECORDING_URL", 0, nullptr},
      {"stop a time-shift recording (type 3)", [] { return std::string("9001"); }, RM::stopRecording, nullptr, false,
       20003, "PUT", "STOP_RECORDING_URL", 0, nullptr},
      {"stop a running instant recording", [&] { return startInstant(instantChannels[0]); }, RM::stopRecording,
       nullptr, true, 0, "PUT", "STOP_RECORDING_URL", 1,
       [&](const std::string& id) {
         // A stopped recording leaves the instant map, which frees the channel, but stays among
         // the user's recordings. Its single entry must have been renewed, since the earlier copy
         // still said it was running.
         EXPECT_FALSE(cachedData()->instantRecordingsMap()->objectForKey(Any(instantChannels[0])));
         EXPECT_TRUE(cachedData()->allUserRecordingsMap()->containsValue(id));
         auto fresh = cachedRecording(id);
         ASSERT_TRUE(fresh);
         EXPECT_FALSE(fresh->isInstantRecordingRunning());
       }},
      {"stop refused by the middleware", [&] { return startInstant(instantChannels[1]); }, RM::stopRecording,
       [&] { sim_.addFault("PUT", "STOP_RECORDING_URL", Fault::withStatus(500).everyTime()); }, false, 20003, "PUT",
       "STOP_RECORDING_URL", 1,
       [&](const std::string& id) {
         // When the stop is refused the recording goes on, so its channel must stay taken in the
         // map.
         EXPECT_EQ(cachedData()->instantRecordingsMap()->objectForKey(Any(instantChannels[1])), id);
       }},
      {"stop taken, the stopped recording cannot be read back", [&] { return startInstant(instantChannels[2]); },
       RM::stopRecording, [&] { sim_.addFault("GET", "PROGRAM_RECORDING_URL", Fault::withStatus(503).everyTime()); }, true, 0,
       "PUT", "STOP_RECORDING_URL", 1,
       [&](const std::string& id) {
         // The middleware did take the stop, so the answer is true without an error. As the new
         // state cannot be read, the recording is dropped from both maps and from its own entry,
         // and no copy that still claims to be running remains.
         EXPECT_FALSE(cachedData()->allUserRecordingsMap()->containsValue(id));
         EXPECT_FALSE(cachedData()->instantRecordingsMap()->objectForKey(Any(instantChannels[2])));
         EXPECT_FALSE(cachedRecording(id));
       }},
      {"delete", [] { return std::string("9001"); }, RM::deleteRecording, nullptr, true, 0, "DELETE",
       "DELETE_RECORDING_URL", 1,
       [&](const std::string& id) {
         EXPECT_FALSE(cachedData()->allUserRecordingsMap()->containsValue(id));
         // Recording 9001 was made for programme 5001, so the entry under the programme's id must
         // go too, or the programme would still look recorded.
         EXPECT_FALSE(cachedData()->programRecordingsMap()->objectForKey(Any(5001)));
         EXPECT_FALSE(cachedRecording(id));
         EXPECT_FALSE(catalogue()->recording(1001, id));
       }},
      {"delete refused", [] { return std::string("9002"); }, RM::deleteRecording,
       [&] { sim_.addFault("DELETE", "DELETE_RECORDING_URL", Fault::withStatus(500).everyTime()); }, false, 0, "DELETE",
       "DELETE_RECORDING_URL", 1,
       [&](const std::string& id) { EXPECT_TRUE(cachedData()->allUserRecordingsMap()->containsValue(id)); }},
      {"delete an unknown recording", [] { return std::string("no-such"); }, RM::deleteRecording, nullptr, false,
       20002, "DELETE", "DELETE_RECORDING_URL", 0, nullptr},
  };
  RM::fetchUserRecordingsCacheData();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.clearFaults();
    const std::string id = c.prepare();
    // Installed after prepare, which may itself start a recording through the middleware. A fault
    // set earlier could hit that start and not the call under test.
    if (c.fault) c.fault();
    sim_.clearRequests();
    ErrorPtr error;
    EXPECT_EQ(c.act(id, &error), c.answer);
    if (c.error) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), c.error);
    } else {
      EXPECT_FALSE(error);
    }
    EXPECT_EQ(requestsCount(c.method, c.route), c.requests);
    sim_.clearFaults();
    if (c.cache) c.cache(id);
  }
}

// ---- series ----

TEST_F(RecordingManagerTest, SeriesListStartAndCancel) {
  ErrorPtr error;
  auto series = RM::getSeriesRecordingsWithError(&error);
  ASSERT_EQ(series.size(), 1u);
  EXPECT_EQ(series[0]->seriesUid(), "s-reka");
  EXPECT_EQ(series[0]->seriesTitle(), "Reka");
  auto reka = RM::getSeriesRecordingBySeriesUId("s-reka", Any(kRekaChannel));
  ASSERT_TRUE(reka);
  const auto episodes = reka->getSeriesRecordingsInfo()->episodeIds();
  // These are 9008, 9009 and 9012, the episodes of both seasons.
  ASSERT_EQ(episodes.size(), 3u);

  // A series of the guide, started from one of its programmes.
  const long long now = nowMs();
  auto pick = findProgramme(isVideo, [](const nlohmann::json& p) { return p["seriesId"].is_string(); },
                            now + 2 * kHourMs, now + 30 * kHourMs);
  ASSERT_TRUE(pick);
  sim_.clearRequests();
  // The channel after the programme's own is passed on purpose. The mismatch is noticed before
  // anything is sent.
  EXPECT_FALSE(RM::startSeriesRecordingByProgramId(Any(pick->programId), Any(pick->channelId + 1), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20003);
  EXPECT_EQ(requestsCount("POST", "SERIES_RECORDINGS_URL"), 0u) << "a programme of another channel is not sent";
  error.reset();
  EXPECT_TRUE(RM::startSeriesRecordingByProgramId(Any(pick->programId), Any(pick->channelId), &error));
  EXPECT_FALSE(error);
  ASSERT_TRUE(RM::getSeriesRecordingBySeriesUId(pick->seriesUid, Any(pick->channelId)));
  series = RM::getSeriesRecordingsWithError(nullptr);
  ASSERT_EQ(series.size(), 2u);

  // Cancelling drops the series and its episodes' one-recording entries.
  for (const auto& id : episodes) ASSERT_TRUE(RM::getRecordingInfoWithUid(id));
  EXPECT_TRUE(RM::cancelSeriesBySeriesId("s-reka", Any(kRekaChannel), &error));
  EXPECT_FALSE(RM::getSeriesRecordingBySeriesUId("s-reka", Any(kRekaChannel)));
  for (const auto& id : episodes) EXPECT_FALSE(cachedRecording(id)) << id;
  EXPECT_TRUE(catalogue()->series(1001, std::string("s-reka"), kRekaChannel).empty());

  platform::testing::LogCapture log;
  // The series is gone by now, so cancelling it again fails in the lookup with 20002.
  EXPECT_FALSE(RM::cancelSeriesBySeriesId("s-reka", Any(kRekaChannel), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20002);
  EXPECT_TRUE(log.contains(
      "Cancel series recording: Could not find series recording for series uid s-reka and channel id " +
      std::to_string(kRekaChannel) + "!"));
}

TEST_F(RecordingManagerTest, SeriesFetchErrorIsPassedOut) {
  sim_.addFault("GET", "SERIES_RECORDINGS_URL", Fault::withErrorBody(500, 1, "Internal error"));
  ErrorPtr error;
  EXPECT_FALSE(RM::getSeriesRecordingsDictionaryWithError(&error));
  EXPECT_TRUE(error);
  // A failed fetch leaves no entry at all, not an empty one that would look like a profile without
  // series.
  EXPECT_TRUE(cachedSeries().isNull());
}

// ---- adopting ----

TEST_F(RecordingManagerTest, AdoptingARecordingTheMiddlewareRefusesPassesItsError) {
  const GuidePick ok = recordableProgramme();
  sim_.addFault("POST", "PROGRAM_RECORDING_URL",
                Fault::withErrorBody(403, sim::RecordingCatalogue::kQuotaExceeded, "Recording quota exceeded"));
  platform::testing::LogCapture log;
  ErrorPtr error;
  EXPECT_FALSE(RM::adoptRecording(Any(ok.programId), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), sim::RecordingCatalogue::kQuotaExceeded);
  // The spelling is that of the logged text; with the corrected word this check could never fail.
  EXPECT_FALSE(log.contains("Addopted Recording with id"));
}

TEST_F(RecordingManagerTest, AdoptRecordingAndEpisode) {
  const GuidePick ok = recordableProgramme();
  {
    platform::testing::LogCapture log;
    ErrorPtr error;
    EXPECT_TRUE(RM::adoptRecording(Any(ok.programId), &error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(log.contains("Addopted Recording with id"));
  }
  // The programme is already being recorded: nothing is sent, and that is
  // no error for the user.
  {
    platform::testing::LogCapture log;
    ErrorPtr error;
    EXPECT_TRUE(RM::adoptRecording(Any(ok.programId), &error));
    // The message after the stream operator is evaluated only if the expectation fails, so the
    // null error is not dereferenced when the test passes.
    EXPECT_FALSE(error) << error->localizedDescription();
    // The requests are not cleared between the two adoptions, so the single POST is the one sent
    // by the first.
    EXPECT_EQ(requestsCount("POST", "PROGRAM_RECORDING_URL"), 1u);
    EXPECT_TRUE(log.contains("is already recording!"));
    // The system log's line goes out without a new recording's id.
    EXPECT_TRUE(log.contains("Addopted Recording with id (null)")) << ::testing::PrintToString(log.lines());
  }

  RM::fetchUserRecordingsCacheData();
  ErrorPtr error;
  {
    platform::testing::LogCapture log;
    EXPECT_FALSE(RM::adoptEpisode("9001", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 20003);
    EXPECT_TRUE(log.contains("Adopt episode: Recording with id 9001 does not belong to a series!"));
  }
  error.reset();
  // 9008 is the first episode of "Reka" on the second channel.
  EXPECT_TRUE(RM::adoptEpisode("9008", &error));
  EXPECT_FALSE(error);
  auto reka = RM::getSeriesRecordingBySeriesUId("s-reka", Any(kRekaChannel));
  ASSERT_TRUE(reka);
  // An adopted episode leaves its series but stays among the user's recordings, as the next line
  // checks. The two that remain keep their order.
  EXPECT_EQ(reka->getSeriesRecordingsInfo()->episodeIds(), (std::vector<std::string>{"9012", "9009"}));
  EXPECT_TRUE(cachedData()->allUserRecordingsMap()->containsValue("9008"));

  // The middleware refuses the adoption of the other episode.
  error.reset();
  // Episode 9009 still belongs to the series, so the call gets past the check that stopped 9001
  // above. The same code 20003 therefore comes from the refused request this time.
  sim_.addFault("POST", "ADOPT_SERIES_EPISODE_RECORDING_URL", Fault::withStatus(500).everyTime());
  EXPECT_FALSE(RM::adoptEpisode("9009", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20003);
}

// ---- pushed changes ----

TEST_F(RecordingManagerTest, RecordingsPushEmptiesAndRefetchesSeriesPushEmptiesSeriesOnly) {
  auto before = RM::fetchUserRecordingsCacheData();
  // The series must be in the cache before the pushes, or the checks that one push keeps them and
  // the other drops them would prove nothing.
  ASSERT_TRUE(RM::getSeriesRecordingsDictionaryWithError(nullptr));
  ASSERT_TRUE(before->allUserRecordingsMap()->containsValue("9002"));
  // Deleted directly in the simulated middleware, past the manager, so its cache goes on listing
  // 9002 until the push arrives.
  ASSERT_EQ(catalogue()->deleteRecording(1001, "9002").status, 204);

  sim_.clearRequests();
  pushResource("RECORDINGS");
  // Fetched again by the push itself: the entry is new and lacks 9002.
  EXPECT_FALSE(sim_.requestsTo("PROGRAM_RECORDING_URL").empty());
  auto after = cachedData();
  ASSERT_TRUE(after);
  // The old entry is still held by before, so its address cannot be reused and different pointers
  // do mean a new object.
  EXPECT_NE(after, before);
  EXPECT_FALSE(after->allUserRecordingsMap()->containsValue("9002"));
  EXPECT_FALSE(cachedSeries().isNull()) << "a recordings push leaves the series";

  sim_.clearRequests();
  pushResource("SERIES");
  EXPECT_TRUE(cachedSeries().isNull());
  EXPECT_EQ(cachedData(), after) << "a series push leaves the recordings";
  EXPECT_TRUE(sim_.requests().empty()) << "nothing is fetched on a series push";
}

TEST_F(RecordingManagerTest, ChangesDuringPushRefetchesKeepTheMapsWhole) {
  RM::fetchUserRecordingsCacheData();
  std::atomic<bool> stop{false};
  // Each push empties and refetches the user's recordings on this thread while the loop below
  // changes them on the test's thread. Both sides meet on the same cache entry.
  std::thread pusher([&] {
    while (!stop) pushResource("RECORDINGS");
  });
  for (int i = 0; i < 20; ++i) {
    auto recording = RM::getRecordingById("9001", nullptr);
    ASSERT_TRUE(recording);
    // Every round takes 9001 out, loads it again and puts it back, while a refetch may replace the
    // whole entry between any two of these steps.
    RM::removeRecordingFromCacheById(recording);
    RM::updateRecodingsCacheWithData(RM::getRecordingById("9001", nullptr));
  }
  stop = true;
  // Joined before the last look, so that no refetch is still under way and the thread does not
  // outlive the fixture. Whichever side wrote last, 9001 has to be in the map.
  pusher.join();
  auto data = RM::fetchUserRecordingsCacheData();
  EXPECT_TRUE(data->allUserRecordingsMap()->containsValue("9001"));
}

}  // namespace
}  // namespace lumidor
