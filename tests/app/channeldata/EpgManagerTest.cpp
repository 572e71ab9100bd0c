// The guide manager against the simulated middleware: a day's guide into
// the guide database, the HTTP cache's 304 path, programmes by id, on air,
// next and previous across days, the refresh timer on a manual clock.
#include <thread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../support/LogCapture.h"
#include "app/middleware/MiddlewareTestSupport.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/SQLiteStore.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "middleware/records/KLChannelInfo.h"
#include "middleware/records/KLProgram.h"
#include "middleware/responses/KLEpgResponse.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/rest/KolURLProtocol.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "model/KLProductProtocol.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/TimeZone.h"
#include "platform/net/URLProtocol.h"
#include "sim/ChannelCatalogue.h"

namespace lumidor::testing {
namespace {

using platform::base::Any;
using platform::base::Array;
using platform::base::Date;
using platform::base::Dictionary;
using platform::base::ErrorPtr;
using platform::foundation::TimeZone;

constexpr double kDay = 86400;
// 2026-04-17 12:00:00 UTC.
constexpr double kNoon = 1776427200;
constexpr long long kChannel = sim::ChannelCatalogue::kFirstChannelId;
// Its channel slot (999) is past the catalogue's channels: no such programme.
constexpr long long kUnknownProgram = 999999;

class EpgManagerTest : public MiddlewareTest {
 protected:
  void SetUp() override {
    TimeZone::setDefault(TimeZone::utc());
    platform::base::Clock::setCurrent(clock_);
    MiddlewareTest::SetUp();
    signInProfile();
  }
  void TearDown() override {
    platform::base::Clock::setCurrent(nullptr);
    TimeZone::setDefault(std::nullopt);
  }

  Date now() const { return clock_->now(); }
  static long maxDays() { return static_cast<long>(KLConfigurationManager::sharedInstance().EPG_MAX_DAYS_OFFSET()); }

  // Day answers come from the app's HTTP cache while fresh (304).
  void cacheGuideAnswers() {
    platform::net::URLProtocol::registerClass(KolURLProtocol::protocolClass());
    sim_.setMaxAge("EPG_LIST_URL", 3600);
  }

  // The simulator's programmes of a channel starting in the UTC day of `date`.
  static std::vector<nlohmann::json> simDay(long long channelId, Date date) {
    const long long day = static_cast<long long>(date.timeIntervalSince1970() / kDay);
    return sim::ChannelCatalogue::shared().programmes(channelId, day * 86400000LL, (day + 1) * 86400000LL);
  }
  // The simulator's guide answer for that day: also the programme running
  // into it from the day before.
  static std::vector<nlohmann::json> simAnswer(long long channelId, Date date) {
    const long long day = static_cast<long long>(date.timeIntervalSince1970() / kDay);
    return sim::ChannelCatalogue::shared().programmesOnAir(channelId, day * 86400000LL, (day + 1) * 86400000LL);
  }
  static std::vector<std::string> idsOf(const std::vector<nlohmann::json>& programmes) {
    std::vector<std::string> ids;
    for (const auto& p : programmes) ids.push_back(std::to_string(p["id"].get<long long>()));
    return ids;
  }
  static std::vector<std::string> idsOf(const Array& ids) {
    std::vector<std::string> out;
    for (const auto& id : ids) out.push_back(id.stringValue());
    return out;
  }
  static std::vector<std::string> storedIds(long long channelId, Date date) {
    SQLiteStore store;
    std::vector<std::string> ids;
    for (const auto& row : store.queryForProgramsWithChannelIds({Any(channelId)}, date).value_or(SQLiteStore::Rows()))
      ids.push_back(row["id"].stringValue());
    return ids;
  }
  static Array mapEntry(const Dictionary& map, long long channelId) {
    const Any* entry = map.find(std::to_string(channelId));
    return entry && entry->getArray() ? *entry->getArray() : Array();
  }
  // A programme of our own, stored straight into the database.
  static std::shared_ptr<KLProgram> storeMarker(Date start, long long id = 42) {
    auto marker = KLProgram::initWithDictionary(
        Any(Dictionary{{"id", id},
                       {"channelId", kChannel},
                       {"title", "Marker"},
                       {"duration", 30},
                       {"start", static_cast<long long>(start.timeIntervalSince1970() * 1000)}}),
        nullptr);
    SQLiteStore store;
    EXPECT_TRUE(store.insertPrograms({marker}));
    return marker;
  }
  static std::shared_ptr<KLProgram> programOf(const nlohmann::json& p) {
    return KLProgram::initWithDictionary(Any(Dictionary{{"id", p["id"].get<long long>()},
                                                        {"channelId", p["channelId"].get<long long>()},
                                                        {"title", p["title"].get<std::string>()},
                                                        {"duration", p["duration"].get<long long>()},
                                                        {"start", p["start"].get<long long>()}}),
                                         nullptr);
  }
  std::vector<std::string> requestedDates() const {
    std::vector<std::string> dates;
    for (const auto& r : sim_.requestsTo("EPG_LIST_URL")) {
      const auto params = r.queryParams();
      const auto it = params.find("date");
      dates.push_back(it == params.end() ? "" : it->second);
    }
    return dates;
  }

  std::shared_ptr<platform::base::ManualClock> clock_ =
      std::make_shared<platform::base::ManualClock>(Date::fromTimeIntervalSince1970(kNoon));
};

TEST_F(EpgManagerTest, GuideDaysEndAtTheConfiguredOffsetAndBeyondNoRequestIsSent) {
  const long n = maxDays();
  ASSERT_GT(n, 0);
  EXPECT_EQ(KLEpgManager::getAvailableEPGDays().size(), static_cast<std::size_t>(2 * n + 1));
  for (long offset : {n + 1, -(n + 1)}) {
    ErrorPtr error;
    EXPECT_FALSE(KLEpgManager::programListForDate(now().dateByAddingTimeInterval(offset * kDay), &error)) << offset;
    ASSERT_TRUE(error) << offset;
    EXPECT_EQ(error->code(), 20016);
    EXPECT_EQ(error->localizedDescription(), "Program date limit reached!");
  }
  EXPECT_EQ(sim_.hitCount("EPG_LIST_URL"), 0u);

  ErrorPtr error;
  EXPECT_TRUE(KLEpgManager::programListForDate(now().dateByAddingTimeInterval(n * kDay), &error));
  EXPECT_FALSE(error);
  EXPECT_EQ(sim_.hitCount("EPG_LIST_URL"), 1u);
}

TEST_F(EpgManagerTest, OkAnswerRewritesTheDayAndAnswersTheMap) {
  // A programme of the day that the middleware no longer lists goes away.
  storeMarker(now());
  ErrorPtr error;
  const auto map = KLEpgManager::programListForDate(now(), &error);
  ASSERT_TRUE(map);
  EXPECT_FALSE(error);
  EXPECT_EQ(map->size(), static_cast<std::size_t>(sim::ChannelCatalogue::kChannelCount));
  EXPECT_EQ(idsOf(mapEntry(*map, kChannel)), idsOf(simAnswer(kChannel, now())));
  EXPECT_EQ(storedIds(kChannel, now()), idsOf(simDay(kChannel, now())));
}

TEST_F(EpgManagerTest, NotModifiedAnswerLeavesTheDatabaseAloneAndStillAnswersTheMap) {
  cacheGuideAnswers();
  platform::testing::LogCapture log;
  const auto first = KLEpgManager::programListForDate(now(), nullptr);
  ASSERT_TRUE(first);
  // A row the middleware never sent: only a rewrite of the day would drop it.
  storeMarker(now());

  const auto second = KLEpgManager::programListForDate(now(), nullptr);
  ASSERT_TRUE(second);
  EXPECT_TRUE(log.contains("[DEBUG] EPG Request response code 304"));
  EXPECT_EQ(sim_.hitCount("EPG_LIST_URL"), 1u);
  EXPECT_EQ(*second, *first);
  const auto stored = storedIds(kChannel, now());
  EXPECT_NE(std::find(stored.begin(), stored.end(), "42"), stored.end());
}

// Three askers of one day at once, the first download slow so the others
// arrive while it runs: they take its answer, whether or not the HTTP cache
// may keep it.
TEST_F(EpgManagerTest, ScreensAskingForTheSameDayAtOnceDownloadItOnce) {
  for (const bool cacheable : {false, true}) {
    SCOPED_TRACE(cacheable ? "answers the HTTP cache keeps" : "answers no cache keeps");
    sim_.resetHits();
    sim_.clearFaults();
    if (cacheable) cacheGuideAnswers();
    sim_.addFault("GET", "EPG_LIST_URL", sim::Fault::delayed(std::chrono::milliseconds(500)));
    const Date day = now().dateByAddingTimeInterval(cacheable ? kDay : 0);
    std::vector<std::optional<Dictionary>> maps(3);
    {
      std::vector<std::jthread> askers;
      for (auto& map : maps) askers.emplace_back([&map, day] { map = KLEpgManager::programListForDate(day, nullptr); });
    }
    EXPECT_EQ(sim_.hitCount("EPG_LIST_URL"), 1u);
    for (const auto& map : maps) {
      ASSERT_TRUE(map);
      EXPECT_EQ(idsOf(mapEntry(*map, kChannel)), idsOf(simAnswer(kChannel, day)));
    }
  }
}

// The slow first download fails: no other asker takes that failure for the
// day; one of those that waited loads it again, and the last takes its answer.
TEST_F(EpgManagerTest, AskersWaitingForADayThatFailedToLoadLoadItAgainOnce) {
  auto slowFailure = sim::Fault::withStatus(500);
  slowFailure.delay = std::chrono::milliseconds(500);
  sim_.addFault("GET", "EPG_LIST_URL", slowFailure);
  std::vector<std::optional<Dictionary>> maps(3);
  std::vector<ErrorPtr> errors(3);
  {
    std::vector<std::jthread> askers;
    for (std::size_t i = 0; i < maps.size(); ++i) {
      askers.emplace_back([&maps, &errors, i, day = now()] { maps[i] = KLEpgManager::programListForDate(day, &errors[i]); });
    }
  }
  EXPECT_EQ(sim_.hitCount("EPG_LIST_URL"), 2u);
  std::size_t failed = 0;
  for (std::size_t i = 0; i < maps.size(); ++i) {
    ASSERT_TRUE(maps[i]);
    if (errors[i]) {
      ++failed;
      EXPECT_EQ(errors[i]->code(), 10000);
      EXPECT_TRUE(maps[i]->empty());
    } else {
      EXPECT_EQ(idsOf(mapEntry(*maps[i], kChannel)), idsOf(simAnswer(kChannel, now())));
    }
  }
  EXPECT_EQ(failed, 1u) << "only the asker that met the failure";
}

TEST_F(EpgManagerTest, NotModifiedAnswerForADayMissingFromTheDatabaseFetchesItAgain) {
  cacheGuideAnswers();
  const auto first = KLEpgManager::programListForDate(now(), nullptr);
  ASSERT_TRUE(first);
  ASSERT_TRUE(SQLiteStore().deleteProgramsForDate(now()));
  ASSERT_TRUE(storedIds(kChannel, now()).empty());

  const auto second = KLEpgManager::programListForDate(now(), nullptr);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(sim_.hitCount("EPG_LIST_URL"), 2u);
  EXPECT_EQ(storedIds(kChannel, now()), idsOf(simDay(kChannel, now())));

  // The fresh answer went back into the HTTP cache: the next load is a 304 again.
  KLEpgManager::programListForDate(now(), nullptr);
  EXPECT_EQ(sim_.hitCount("EPG_LIST_URL"), 2u);
}

// A day's answer served again from the body the HTTP cache keeps in memory
// is answered without a load while that very body is kept; a body stored
// anew (here by a load that leaves the parsed days alone) or an answer that
// expired is read as a load would read it.
TEST_F(EpgManagerTest, DayServedFromTheKeptAnswerFollowsTheStoredAnswer) {
  cacheGuideAnswers();
  const auto first = KLEpgManager::programListForDate(now(), nullptr);
  ASSERT_TRUE(first);
  // The kept body is compared with the parsed day once, then known by itself.
  for (int i = 0; i < 2; ++i) {
    const auto again = KLEpgManager::programListForDate(now(), nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
  }
  EXPECT_EQ(sim_.hitCount("EPG_LIST_URL"), 1u);

  // The middleware's day changes, and a plain load past the cache stores it.
  const long long start = static_cast<long long>(now().timeIntervalSince1970()) * 1000;
  const std::string changedDay = R"({"list":[{"id":77,"channelId":)" + std::to_string(kChannel) +
                                 R"(,"title":"Changed","duration":30,"start":)" + std::to_string(start) + "}]}";
  sim_.addFault("GET", "EPG_LIST_URL",
                sim::Fault::withStatus(200, changedDay, "application/json").withHeader("Cache-Control", "max-age=3600"));
  struct PastTheCache : KLServerResponse {
    KLEpgResponse day{platform::base::Clock::currentDate(), Any()};
    std::string requestUrl() const override { return day.requestUrl(); }
    bool ignoresLocalCache() const override { return true; }
  } pastTheCache;
  ASSERT_FALSE(KLNetworking::performRequestWithResponse(pastTheCache).isNull());
  EXPECT_EQ(sim_.hitCount("EPG_LIST_URL"), 2u);

  const auto changed = KLEpgManager::programListForDate(now(), nullptr);
  ASSERT_TRUE(changed);
  EXPECT_EQ(idsOf(mapEntry(*changed, kChannel)), std::vector<std::string>{"77"});
  EXPECT_EQ(sim_.hitCount("EPG_LIST_URL"), 2u);

  // Expired, the stored answer is revalidated with the middleware before
  // it is answered again.
  clock_->advance(2 * 3600);
  const auto renewed = KLEpgManager::programListForDate(now(), nullptr);
  ASSERT_TRUE(renewed);
  EXPECT_EQ(sim_.hitCount("EPG_LIST_URL"), 3u);
  // Not answered from memory, the request went signed.
  const auto sent = sim_.requestsTo("EPG_LIST_URL");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().header("Authorization").rfind("OAuth ", 0), 0u) << sent.back().header("Authorization");
  EXPECT_EQ(idsOf(mapEntry(*renewed, kChannel)), std::vector<std::string>{"77"});
}

// An entry that cannot be true (a programme of no length) is left out each
// time its day is answered, also from the kept answer and also in a day
// that takes the place of one that had none.
TEST_F(EpgManagerTest, EntriesThatCannotBeTrueAreLeftOutEachTimeTheDayIsAnswered) {
  cacheGuideAnswers();
  const long long start = static_cast<long long>(now().timeIntervalSince1970()) * 1000;
  auto dayOf = [&](std::initializer_list<std::pair<int, int>> idsAndMinutes) {
    std::string list;
    for (const auto& [id, minutes] : idsAndMinutes) {
      if (!list.empty()) list += ",";
      list += R"({"id":)" + std::to_string(id) + R"(,"channelId":)" + std::to_string(kChannel) +
              R"(,"title":"P","duration":)" + std::to_string(minutes) + R"(,"start":)" + std::to_string(start) + "}";
    }
    return sim::Fault::withStatus(200, R"({"list":[)" + list + "]}", "application/json")
        .withHeader("Cache-Control", "max-age=3600");
  };
  struct PastTheCache : KLServerResponse {
    KLEpgResponse day{platform::base::Clock::currentDate(), Any()};
    std::string requestUrl() const override { return day.requestUrl(); }
    bool ignoresLocalCache() const override { return true; }
  };
  auto answered = [&] {
    const auto map = KLEpgManager::programListForDate(now(), nullptr);
    return map ? idsOf(mapEntry(*map, kChannel)) : std::vector<std::string>{"no map"};
  };

  sim_.addFault("GET", "EPG_LIST_URL", dayOf({{77, 30}, {78, 0}}));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(answered(), std::vector<std::string>{"77"});
  }
  EXPECT_EQ(sim_.hitCount("EPG_LIST_URL"), 1u);

  // A day with nothing impossible, answered twice, then one with an
  // impossible entry in its place.
  const struct {
    std::initializer_list<std::pair<int, int>> day;
    std::vector<std::string> kept;
  } days[] = {{{{79, 30}}, {"79"}}, {{{80, 30}, {81, -5}}, {"80"}}};
  for (const auto& d : days) {
    SCOPED_TRACE(d.kept.front());
    sim_.clearFaults();
    sim_.addFault("GET", "EPG_LIST_URL", dayOf(d.day));
    PastTheCache pastTheCache;
    ASSERT_FALSE(KLNetworking::performRequestWithResponse(pastTheCache).isNull());
    EXPECT_EQ(answered(), d.kept);
    EXPECT_EQ(answered(), d.kept);
  }
}

TEST_F(EpgManagerTest, FailedAnswerGivesAnEmptyMapWithError10000) {
  for (int status : {500, 503, 404, 401}) {
    SCOPED_TRACE(status);
    sim_.addFault("GET", "EPG_LIST_URL", sim::Fault::withStatus(status));
    ErrorPtr error;
    const auto map = KLEpgManager::programListForDate(now(), &error);
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 10000);
    EXPECT_EQ(error->localizedDescription(), "Server difficulties! We don't have cached data.");
  }
  EXPECT_TRUE(storedIds(kChannel, now()).empty());
}

TEST_F(EpgManagerTest, EmptyDayGivesAnEmptyListForEveryKnownChannel) {
  sim_.addFault("GET", "EPG_LIST_URL",
                sim::Fault::withStatus(200, R"({"list":[],"nextPageLink":null})", "application/json"));
  const auto map = KLEpgManager::programListForDate(now(), nullptr);
  ASSERT_TRUE(map);
  const auto channels = KLChannelManager::getAllChannelsWithError(nullptr);
  ASSERT_TRUE(channels);
  ASSERT_FALSE(channels->empty());
  EXPECT_EQ(map->size(), channels->size());
  for (const auto& [channelId, ids] : *map) {
    ASSERT_TRUE(ids.getArray()) << channelId;
    EXPECT_TRUE(ids.getArray()->empty()) << channelId;
  }
  // A channel missing from the map reads as an empty list, logged.
  platform::testing::LogCapture log;
  EXPECT_TRUE(KLEpgManager::p_programListForChannelId(Any(999999), now(), nullptr).empty());
  EXPECT_TRUE(log.contains("No EPG for channel with Id 999999"));
}

TEST_F(EpgManagerTest, GuideDaysFollowTheDeviceCalendar) {
  // 23:55 UTC: already the next day in Ljubljana (UTC+2 in April).
  clock_->set(Date::fromTimeIntervalSince1970(kNoon + 11.5 * 3600 + 25 * 60));
  const long n = maxDays();
  // 00:30 UTC n+1 days ahead by UTC, n days ahead by the Ljubljana calendar.
  const Date edge = Date::fromTimeIntervalSince1970(kNoon - 11.5 * 3600 + (n + 1) * kDay);

  EXPECT_FALSE(KLEpgManager::p_isEpgDateAvailable(edge));
  TimeZone::setDefault(TimeZone::named("Europe/Ljubljana"));
  EXPECT_TRUE(KLEpgManager::p_isEpgDateAvailable(edge));

  // The day asked for is the local one, in the device's time zone; the
  // programme on air at 01:55 local belongs to the UTC day before.
  const auto map = KLEpgManager::programListForDate(now(), nullptr);
  ASSERT_TRUE(map);
  const auto requests = sim_.requestsTo("EPG_LIST_URL");
  ASSERT_EQ(requests.size(), 1u);
  const auto params = requests[0].queryParams();
  EXPECT_EQ(params.find("date")->second, "2026-04-18");
  EXPECT_EQ(params.find("time_zone")->second, "+0200");

  const auto current = KLEpgManager::getCurrentProgramForChannelId(Any(kChannel));
  ASSERT_TRUE(current);
  EXPECT_LE(current->startDate(), now());
  EXPECT_GT(current->endDate(), now());
  const auto utcDay = simDay(kChannel, now());
  const auto onAir = std::find_if(utcDay.begin(), utcDay.end(), [&](const nlohmann::json& p) {
    const double start = p["start"].get<long long>() / 1000.0;
    return start <= now().timeIntervalSince1970() && start + p["duration"].get<long long>() * 60 > now().timeIntervalSince1970();
  });
  ASSERT_NE(onAir, utcDay.end());
  EXPECT_EQ(current->id().stringValue(), std::to_string((*onAir)["id"].get<long long>()));
}

TEST_F(EpgManagerTest, ProgramByIdIsReadFromTheDatabaseElseFetchedAndStored) {
  ASSERT_TRUE(KLEpgManager::programListForDate(now(), nullptr));
  const auto today = simDay(kChannel, now());
  ASSERT_FALSE(today.empty());
  const Any storedId(today[3]["id"].get<long long>());
  auto stored = KLEpgManager::getProgramById(storedId, nullptr);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->title(), today[3]["title"].get<std::string>());
  EXPECT_EQ(stored->startDate().milliseconds(), today[3]["start"].get<long long>());
  EXPECT_EQ(stored->duration(), today[3]["duration"].get<long long>() * 60);
  EXPECT_EQ(sim_.hitCount("PROGRAM_DETAILS_URL"), 0u);

  // Three days ahead: not loaded, so fetched once and then stored.
  const auto later = simDay(kChannel, now().dateByAddingTimeInterval(3 * kDay));
  const Any laterId(later[0]["id"].get<long long>());
  ASSERT_TRUE(KLEpgManager::getProgramById(laterId, nullptr));
  EXPECT_EQ(sim_.hitCount("PROGRAM_DETAILS_URL"), 1u);
  ASSERT_TRUE(KLEpgManager::p_programFromCacheForId(laterId));
  ASSERT_TRUE(KLEpgManager::getProgramById(laterId, nullptr));
  EXPECT_EQ(sim_.hitCount("PROGRAM_DETAILS_URL"), 1u);

  ErrorPtr error;
  EXPECT_FALSE(KLEpgManager::getProgramById(Any(kUnknownProgram), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20000);
}

// A day of which only some programmes are stored (each looked up by its
// id) still gives the programme just before or after, not the next stored.
TEST_F(EpgManagerTest, NextAndPreviousInADayOnlyPartlyStoredAreTheAdjacentProgrammes) {
  const auto later = simDay(kChannel, now().dateByAddingTimeInterval(3 * kDay));
  ASSERT_GE(later.size(), 5u);
  const auto ids = idsOf(later);
  const Any early(later[1]["id"].get<long long>()), late(later[later.size() - 2]["id"].get<long long>());
  auto first = KLEpgManager::getProgramById(early, nullptr);
  auto last = KLEpgManager::getProgramById(late, nullptr);
  ASSERT_TRUE(first && last);
  auto next = KLEpgManager::getNextProgramFrom(first, nullptr);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->id().stringValue(), ids[2]);
  auto previous = KLEpgManager::getPreviousProgramFrom(last, nullptr);
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->id().stringValue(), ids[later.size() - 3]);
}

TEST_F(EpgManagerTest, NextAndPreviousLoadTheAdjacentDay) {
  const auto today = simDay(kChannel, now());
  ASSERT_TRUE(KLEpgManager::programListForDate(now(), nullptr));
  sim_.clearRequests();

  // Inside the day: no load at all.
  auto inside = KLEpgManager::getNextProgramFrom(programOf(today[1]), nullptr);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->id().stringValue(), idsOf(today)[2]);
  EXPECT_TRUE(requestedDates().empty());

  auto next = KLEpgManager::getNextProgramFrom(programOf(today.back()), nullptr);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->id().stringValue(), idsOf(simDay(kChannel, now().dateByAddingTimeInterval(kDay))).front());
  EXPECT_EQ(requestedDates(), std::vector<std::string>{"2026-04-18"});

  sim_.clearRequests();
  auto previous = KLEpgManager::getPreviousProgramFrom(programOf(today.front()), nullptr);
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->id().stringValue(), idsOf(simDay(kChannel, now().dateByAddingTimeInterval(-kDay))).back());
  EXPECT_EQ(requestedDates(), std::vector<std::string>{"2026-04-16"});

  // A start at which nothing begins has no neighbour.
  auto odd = programOf(today[1]);
  odd->setStartDate(odd->startDate().dateByAddingTimeInterval(60));
  EXPECT_FALSE(KLEpgManager::p_programFromList(KLEpgManager::new_programListForChannelId(Any(kChannel), now(), nullptr).value(),
                                               odd->startDate(), KLEpgManager::kDirectionNext));
}

// Just after midnight a channel whose first programme of the day starts
// later is still showing the day before's last one.
TEST_F(EpgManagerTest, JustAfterMidnightTheProgrammeOnAirMayHaveBegunTheDayBefore) {
  const double midnight = std::floor(kNoon / kDay) * kDay;
  std::optional<long long> channel;
  for (const auto& c : sim::ChannelCatalogue::shared().channels()) {
    const long long id = c["id"].get<long long>();
    const auto day = simDay(id, Date::fromTimeIntervalSince1970(midnight));
    if (!day.empty() && day.front()["start"].get<long long>() >= (midnight + 120) * 1000) {
      channel = id;
      break;
    }
  }
  ASSERT_TRUE(channel) << "no channel of the sim starts its day after midnight";
  clock_->set(Date::fromTimeIntervalSince1970(midnight + 60));
  const auto yesterday = simDay(*channel, Date::fromTimeIntervalSince1970(midnight - kDay));
  ASSERT_FALSE(yesterday.empty());

  const auto current = KLEpgManager::getCurrentProgramForChannelId(Any(*channel));
  ASSERT_TRUE(current) << "nothing on air at 00:01";
  EXPECT_EQ(current->id().stringValue(), idsOf(yesterday).back());
  EXPECT_TRUE(current->isCurrent());

  // The list form finds it too, beside a channel whose day began at 00:00.
  std::optional<KLEpgManager::Programs> got;
  KLEpgManager::currentProgramsForChannelIds({Any(kChannel), Any(*channel)},
                                             [&](std::optional<KLEpgManager::Programs> programs, ErrorPtr) {
                                               got = std::move(programs);
                                             });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return got.has_value(); }, 120));
  std::vector<std::string> channels;
  for (const auto& program : *got) channels.push_back(program->channelId().stringValue());
  EXPECT_NE(std::find(channels.begin(), channels.end(), std::to_string(*channel)), channels.end());
  EXPECT_EQ(got->back()->id().stringValue(), idsOf(yesterday).back());
}

// A programme across midnight is on both days' answers: the database keeps
// it once, under the day it starts, and each day's list holds it once.
TEST_F(EpgManagerTest, AProgrammeAcrossMidnightIsKeptOnce) {
  const double midnight = std::floor(kNoon / kDay) * kDay + kDay;
  std::optional<nlohmann::json> across;
  long long channel = kChannel;
  for (; channel < kChannel + 40 && !across; ++channel) {
    const auto before = simDay(channel, Date::fromTimeIntervalSince1970(midnight - 1));
    if (!before.empty() && before.back()["start"].get<long long>() + before.back()["duration"].get<long long>() * 60000 >
                               static_cast<long long>(midnight) * 1000)
      across = before.back();
  }
  ASSERT_TRUE(across) << "no programme of the sim runs across midnight";
  --channel;
  const std::string id = std::to_string((*across)["id"].get<long long>());
  const Date today = Date::fromTimeIntervalSince1970(midnight - 3600), tomorrow = Date::fromTimeIntervalSince1970(midnight + 3600);
  for (const Date day : {today, tomorrow, today}) {
    const auto map = KLEpgManager::programListForDate(day, nullptr);
    ASSERT_TRUE(map);
    const auto ids = idsOf(mapEntry(*map, channel));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1);
  }
  const auto stored = storedIds(channel, today);
  EXPECT_EQ(std::count(stored.begin(), stored.end(), id), 1);
  const auto storedTomorrow = storedIds(channel, tomorrow);
  EXPECT_EQ(std::count(storedTomorrow.begin(), storedTomorrow.end(), id), 0);
  const auto both = KLEpgManager::programListForChannelIdList({Any(channel)}, tomorrow);
  EXPECT_EQ(std::count_if(both.begin(), both.end(), [&](const auto& p) { return p->id().stringValue() == id; }), 1);
}

TEST_F(EpgManagerTest, ProgramOnAirAndCurrentProgramsForChannels) {
  // Off the hour: a programme starting this very second is not yet on air
  // for the list form (start before now) but is for the channel form.
  clock_->advance(7 * 60 + 30);
  const auto today = simDay(kChannel, now());
  const auto current = KLEpgManager::getCurrentProgramForChannelId(Any(kChannel));
  ASSERT_TRUE(current);
  EXPECT_TRUE(current->isCurrent());
  const auto todayIds = idsOf(today);
  EXPECT_NE(std::find(todayIds.begin(), todayIds.end(), current->id().stringValue()), todayIds.end());

  // The completion comes once, on the main queue; a channel with nothing
  // stored is completed from the middleware.
  int calls = 0;
  std::optional<KLEpgManager::Programs> got;
  const long long second = sim::ChannelCatalogue::shared().channels()[1]["id"].get<long long>();
  KLEpgManager::currentProgramsForChannelIds({Any(kChannel), Any(second)},
                                             [&](std::optional<KLEpgManager::Programs> programs, ErrorPtr error) {
                                               EXPECT_TRUE(platform::dispatch::isMainThread());
                                               EXPECT_FALSE(error);
                                               ++calls;
                                               got = std::move(programs);
                                             });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return calls > 0; }, 120));
  platform::dispatch::drainMain();
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0]->id().stringValue(), current->id().stringValue());
  EXPECT_EQ((*got)[1]->channelId().stringValue(), std::to_string(second));

  // By uid: the channel manager's record of the same channel.
  const auto channel = KLChannelManager::getChannelById(Any(kChannel), nullptr);
  ASSERT_TRUE(channel);
  ASSERT_TRUE(channel->uid());
  calls = 0;
  got.reset();
  KLEpgManager::currentProgramsForChannelUids({Any(*channel->uid())},
                                              [&](std::optional<KLEpgManager::Programs> programs, ErrorPtr) {
                                                ++calls;
                                                got = std::move(programs);
                                              });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return calls > 0; }, 120));
  platform::dispatch::drainMain();
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0]->id().stringValue(), current->id().stringValue());
}

TEST_F(EpgManagerTest, ProgrammesOnAirForChannelRecordsInTheirOrderLeavingOutAChannelWithNone) {
  clock_->advance(7 * 60 + 30);
  const long long second = sim::ChannelCatalogue::shared().channels()[1]["id"].get<long long>();
  auto recordOf = [](long long id) {
    auto info = KLChannelInfo::initWithDictionary(Any(Dictionary{{"id", id}, {"name", "Channel " + std::to_string(id)}}),
                                                  nullptr);
    return KLUserChannel::initWithChannelInfo(info, nullptr, nullptr);
  };
  // Channel 999 is not in the guide: nothing is on air there.
  const std::vector<std::shared_ptr<KLUserChannel>> records = {recordOf(999), recordOf(second), recordOf(kChannel)};

  int calls = 0;
  bool onMain = false;
  std::optional<KLEpgManager::Programs> got;
  ErrorPtr error;
  KLEpgManager::currentProgramsForChannels(records, [&](std::optional<KLEpgManager::Programs> programs, ErrorPtr e) {
    onMain = platform::dispatch::isMainThread();
    ++calls;
    got = std::move(programs);
    error = e;
  });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return calls > 0; }, 120));
  platform::dispatch::drainMain();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onMain);
  EXPECT_FALSE(error);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u);
  for (const auto& [program, channel] : {std::pair{(*got)[0], second}, std::pair{(*got)[1], kChannel}}) {
    EXPECT_EQ(program->channelId().stringValue(), std::to_string(channel));
    EXPECT_TRUE(program->isCurrent());
    const auto ofDay = idsOf(simDay(channel, now()));
    EXPECT_NE(std::find(ofDay.begin(), ofDay.end(), program->id().stringValue()), ofDay.end());
  }
}

// Pay-per-view marks come from the newer road's live products that the
// active or public subscriptions sell; the middleware here answers products
// of our own, naming programmes of the day among their items.
TEST_F(EpgManagerTest, ProgrammesSoldByLiveProductsArePayPerViewWithEveryProductThatSellsThem) {
  const auto day = simDay(kChannel, now());
  ASSERT_GE(day.size(), 6u);
  const std::string a = std::to_string(day[2]["id"].get<long long>());
  const std::string b = std::to_string(day[5]["id"].get<long long>());
  auto product = [](const std::string& id, const std::string& type, const std::string& subscription,
                    const std::vector<std::string>& items) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& item : items) list.push_back({{"id", item}, {"type", type}});
    return nlohmann::json{{"id", id}, {"title", "Event " + id}, {"type", type}, {"items", list},
                          {"purchaseInfo", nlohmann::json::array({{{"subscriptionId", subscription}}})}};
  };
  const nlohmann::json products = {
      {"list",
       {product("ppv-1", "live", "sub-basic", {a, b}), product("ppv-2", "live", "sub-basic", {"1", a}),
        // Not live, or sold by no subscription of the profile: no mark.
        product("film", "on-demand", "sub-basic", {b}), product("ppv-3", "live", "sub-unknown", {b})}}};
  sim_.addFault("GET", "STORE_PRODUCTS_URL",
                sim::Fault::withStatus(200, products.dump(), sim_.mediaType()).everyTime());

  auto ask = [&] {
    std::atomic<int> calls{0};
    bool onMain = false;
    KLEpgManager::Programs got;
    KLEpgManager::programsForChannelIdList({Any(kChannel)}, now(), [&](KLEpgManager::Programs programs) {
      onMain = platform::dispatch::isMainThread();
      got = std::move(programs);
      ++calls;
    });
    EXPECT_TRUE(platform::dispatch::runMainUntil([&] { return calls.load() > 0; }, 120));
    platform::dispatch::drainMain();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(onMain);
    return got;
  };
  auto productIds = [](const std::shared_ptr<KLProgram>& program) {
    std::vector<std::string> ids;
    for (const auto& p : program->products()) ids.push_back(p->purchaseGroupId().value_or("?"));
    return ids;
  };

  const auto marked = ask();
  // The day's answer: also the programme running into it from the day before.
  ASSERT_EQ(marked.size(), simAnswer(kChannel, now()).size());
  for (const auto& program : marked) {
    const std::string id = program->id().stringValue();
    SCOPED_TRACE(id);
    if (id == a) {
      EXPECT_TRUE(program->isPayPerView());
      EXPECT_EQ(productIds(program), (std::vector<std::string>{"ppv-1", "ppv-2"}));
    } else if (id == b) {
      EXPECT_TRUE(program->isPayPerView());
      EXPECT_EQ(productIds(program), (std::vector<std::string>{"ppv-1"}));
    } else {
      EXPECT_FALSE(program->isPayPerView());
      EXPECT_TRUE(program->products().empty());
    }
  }

  // Without products the day's programmes still come, none marked.
  sim_.clearFaults();
  sim_.addFault("GET", "STORE_PRODUCTS_URL", sim::Fault::withErrorBody(500, 1, "Store down").everyTime());
  const auto unmarked = ask();
  ASSERT_EQ(unmarked.size(), simAnswer(kChannel, now()).size());
  for (const auto& program : unmarked) {
    EXPECT_FALSE(program->isPayPerView());
    EXPECT_TRUE(program->products().empty());
  }
}

TEST_F(EpgManagerTest, CurrentProgramFromListByDirection) {
  const auto today = simDay(kChannel, now());
  KLEpgManager::Programs list;
  for (std::size_t i = 0; i < 6; ++i) list.push_back(programOf(today[i]));
  const Date third = list[2]->startDate();
  struct Case {
    unsigned long direction;
    Date date;
    std::optional<std::size_t> expected;
  } cases[] = {
      {KLEpgManager::kDirectionNext, third, 3},
      {KLEpgManager::kDirectionPrevious, third, 1},
      {KLEpgManager::kDirectionNext, list[5]->startDate(), std::nullopt},
      {KLEpgManager::kDirectionPrevious, list[0]->startDate(), std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = KLEpgManager::currentProgramFromList(list, c.date, c.direction);
    auto neighbour = KLEpgManager::p_programFromList(list, c.date, c.direction);
    if (c.expected) {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->id(), list[*c.expected]->id());
      ASSERT_TRUE(neighbour);
      EXPECT_EQ(neighbour->id(), list[*c.expected]->id());
    } else {
      EXPECT_FALSE(found);
      EXPECT_FALSE(neighbour);
    }
  }
  // On air ignores the date: early morning programmes are long over at noon.
  EXPECT_FALSE(KLEpgManager::currentProgramFromList(list, third, KLEpgManager::kDirectionCurrent));

  // A programme stored by its id (as a recording names it) that starts with
  // the third is no neighbour of it, whichever of the two is asked about.
  auto twin = programOf(today[2]);
  twin->setId(Any(std::int64_t{987654321}));
  twin->setTitle("Recorded beside it");
  for (const bool twinFirst : {true, false}) {
    SCOPED_TRACE(twinFirst ? "the twin listed first" : "the twin listed last");
    KLEpgManager::Programs withTwin = list;
    withTwin.insert(twinFirst ? withTwin.begin() : withTwin.end(), twin);
    const auto next = KLEpgManager::p_programFromList(withTwin, third, KLEpgManager::kDirectionNext);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id(), list[3]->id());
    const auto previous = KLEpgManager::p_programFromList(withTwin, third, KLEpgManager::kDirectionPrevious);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->id(), list[1]->id());
  }
}

TEST_F(EpgManagerTest, RefreshTimerLoadsTodayAndTomorrowOffTheMainThread) {
  KLEpgManager::sharedInstance();
  clock_->advance(KLEpgManager::kRefreshInterval - 1);
  platform::dispatch::drainMain();
  EXPECT_EQ(sim_.hitCount("EPG_LIST_URL"), 0u);

  clock_->advance(1);
  platform::dispatch::drainMain();
  const Date tomorrow = now().dateByAddingTimeInterval(kDay);
  // The two days load side by side: either may be stored first.
  ASSERT_TRUE(platform::dispatch::runMainUntil(
      [&] { return !storedIds(kChannel, tomorrow).empty() && !storedIds(kChannel, now()).empty(); }, 120));
  auto dates = requestedDates();
  std::sort(dates.begin(), dates.end());
  EXPECT_EQ(dates, (std::vector<std::string>{"2026-04-17", "2026-04-18"}));
  EXPECT_EQ(storedIds(kChannel, now()), idsOf(simDay(kChannel, now())));
}

TEST(EpgManagerRows, FixStartEndDatesTurnsSecondsIntoTheMiddlewareUnits) {
  const Dictionary row{{"id", 7}, {"start", 1776427200}, {"end", 1776430800}, {"duration", 3600}, {"title", "T"}};
  const Dictionary fixed = KLEpgManager::fixStartEndDates(row);
  EXPECT_DOUBLE_EQ(fixed["start"].doubleValue(), 1776427200000.0);
  EXPECT_DOUBLE_EQ(fixed["end"].doubleValue(), 1776430800000.0);
  EXPECT_DOUBLE_EQ(fixed["duration"].doubleValue(), 60.0);
  EXPECT_EQ(fixed["id"], Any(7));
  EXPECT_EQ(fixed["title"], Any("T"));
  EXPECT_EQ(fixed.size(), row.size());
  // The record made from it has the row's own times.
  auto program = KLProgram::initWithDictionary(Any(fixed), nullptr);
  EXPECT_EQ(program->startDate(), Date::fromTimeIntervalSince1970(1776427200));
  EXPECT_EQ(program->duration(), 3600);
}

// The guide map lists channels in the order they first come and each
// channel's ids in answer order, once per occurrence.
TEST(EpgManagerRows, GuideMapGroupsByChannelInAnswerOrder) {
  auto programme = [](long long id, const Any& channelId) {
    return KLProgram::initWithDictionary(Any(Dictionary{{"id", id}, {"channelId", channelId}, {"title", "T"}}),
                                         nullptr);
  };
  const KLEpgManager::Programs programs{programme(1, Any(202)), programme(2, Any(101)), nullptr,
                                        programme(3, Any(202)), programme(2, Any(101)), programme(4, Any("303")),
                                        programme(5, Any(202))};
  const Dictionary map = KLEpgManager::p_mapEpgProgramsWithChannels(programs);
  auto idsOf = [](const Dictionary& map, const char* channel) {
    std::vector<std::string> ids;
    for (const Any& id : map[channel].getArray() ? *map[channel].getArray() : Array()) ids.push_back(id.stringValue());
    return ids;
  };
  EXPECT_EQ(map.keys(), (std::vector<std::string>{"202", "101", "303"}));
  EXPECT_EQ(idsOf(map, "202"), (std::vector<std::string>{"1", "3", "5"}));
  EXPECT_EQ(idsOf(map, "101"), (std::vector<std::string>{"2", "2"}));
  EXPECT_EQ(idsOf(map, "303"), (std::vector<std::string>{"4"}));
  EXPECT_TRUE(KLEpgManager::p_mapEpgProgramsWithChannels({}).empty());
}

TEST_F(EpgManagerTest, FullDescriptionIsTheLockTextForALockedProgramme) {
  ASSERT_TRUE(KLEpgManager::programListForDate(now(), nullptr));
  // Find an adult programme of the day with a description.
  std::optional<nlohmann::json> adult, open;
  for (long long channel = kChannel; channel < kChannel + 40 && (!adult || !open); ++channel) {
    for (const auto& p : simDay(channel, now())) {
      if (!adult && p["ageRating"].get<int>() >= 15) adult = p;
      if (!open && p["ageRating"].get<int>() == 0) open = p;
    }
  }
  ASSERT_TRUE(adult && open);
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  user->setAgeRating(Any(12));

  const auto lockText =
      KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_PARENTAL_LOCK_CHANNEL_DESCRIPTION", std::nullopt);
  EXPECT_EQ(KLEpgManager::getFullProgramDescriptionById(Any((*adult)["id"].get<long long>())), lockText);
  EXPECT_EQ(KLEpgManager::getFullProgramDescriptionById(Any((*open)["id"].get<long long>())),
            (*open)["description"].get<std::string>());
  EXPECT_FALSE(KLEpgManager::getFullProgramDescriptionById(Any(kUnknownProgram)));
}

}  // namespace
}  // namespace lumidor::testing
