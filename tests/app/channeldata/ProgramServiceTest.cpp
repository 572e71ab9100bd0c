// The programme service: a day's programmes of channels read back from the
// guide database, and programme details completed from the middleware and
// written back, against the simulated middleware.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/ConsoleCapture.h"
#include "app/middleware/MiddlewareTestSupport.h"
#include "channeldata/KLProgramService.h"
#include "channeldata/KLUserChannel.h"
#include "store/KOLSdk.h"
#include "channeldata/SQLiteStore.h"
#include "livetv/ChannelsModule.h"
#include "middleware/records/KLChannelInfo.h"
#include "middleware/records/KLProgram.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Language.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Date;
using platform::base::Dictionary;
using sim::Fault;

// 2026-04-20 00:00:00 UTC.
constexpr double kDay = 1776643200.0;

// Builds the channel from a dictionary holding just an id and a name. The tests match programmes
// to channels by id, so the name merely has to be present.
std::shared_ptr<KLUserChannel> channelOf(long long id) {
  auto info = KLChannelInfo::initWithDictionary(Any(Dictionary{{"id", id}, {"name", "Channel " + std::to_string(id)}}),
                                                nullptr);
  return KLUserChannel::initWithChannelInfo(info, nullptr, nullptr);
}

// Takes the start in seconds since 1970 and makes a half-hour programme: the end is start + 1800
// and the duration is 1800 seconds. Description and genre are fixed marker values, which lets a
// test tell stored data from details fetched from the middleware.
std::shared_ptr<KLProgram> programOf(long long id, long long channelId, double start, const std::string& title) {
  auto program = std::make_shared<KLProgram>();
  program->setId(Any(id));
  program->setChannelId(Any(channelId));
  program->setTitle(title);
  program->setProgramDescription("stored description of " + title);
  program->setGenres({"Stored"});
  program->setDuration(1800);
  program->setStartDate(Date::fromTimeIntervalSince1970(start));
  program->setEndDate(Date::fromTimeIntervalSince1970(start + 1800));
  return program;
}

// Keeps the order of the programmes, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> titlesOf(const KLProgramService::Programs& programs) {
  std::vector<std::string> titles;
  for (const auto& p : programs) titles.push_back(p->title());
  return titles;
}

// Each test gets a signed-in profile, a clock standing at 10:00 UTC on the test day and a service
// fresh from the facade. Rows are put into the database by the tests themselves.
class ProgramServiceTest : public testing::MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    // Set before the sign-in and before the service is made, so both already run under the test's
    // time.
    platform::base::Clock::setCurrent(clock_);
    signInProfile();
    service_ = KOLSdk::sharedInstance().programs();
  }
  // Takes the manual clock out again; the current clock is global state and would otherwise carry
  // over into the next test of the process.
  void TearDown() override { platform::base::Clock::setCurrent(nullptr); }

  // Runs a completion form and waits for its one call on the main queue.
  KLProgramService::Programs await(
      const std::function<void(KLProgramService::Completion)>& start) {
    // The completion captures these locals by reference, so it must not run after this function
    // has returned.
    KLProgramService::Programs result;
    std::atomic<int> calls{0};
    bool onMain = false;
    platform::base::ErrorPtr error;
    start([&](KLProgramService::Programs programs, platform::base::ErrorPtr e) {
      onMain = platform::dispatch::isMainThread();
      result = std::move(programs);
      error = e;
      // Counted last: the wait below ends as soon as the count is above zero, and by then the
      // result, the error and the thread flag must be set.
      ++calls;
    });
    EXPECT_TRUE(platform::dispatch::runMainUntil([&] { return calls.load() > 0; }, 120));
    // Runs what is still queued on the main queue, so that a second completion would be counted
    // before the check for exactly one call.
    platform::dispatch::drainMain();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(onMain);
    // A null error is required of each call made through this helper, including those where the
    // middleware fails; such failures have to show in the programmes instead.
    EXPECT_EQ(error, nullptr);
    return result;
  }

  // Two programmes of the catalogue's first channel on the test day.
  static std::vector<nlohmann::json> catalogueProgrammes() {
    // The catalogue works in milliseconds: 08:00 UTC is kDay * 1000 + 28800000. The window runs
    // six hours from there, to 14:00, and the first two programmes in it are kept.
    const long long from = static_cast<long long>(kDay) * 1000 + 8 * 3600000LL;
    auto list = sim::ChannelCatalogue::shared().programmes(sim::ChannelCatalogue::kFirstChannelId, from,
                                                           from + 6 * 3600000LL);
    EXPECT_GE(list.size(), 2u);
    list.resize(2);
    return list;
  }

  std::shared_ptr<platform::base::ManualClock> clock_ =
      std::make_shared<platform::base::ManualClock>(Date::fromTimeIntervalSince1970(kDay + 10 * 3600));
  std::shared_ptr<KLProgramService> service_;
};

// The facade does not hand out a shared service, so a caller that wants to go on using the same
// one has to keep the pointer. Each service also has a request manager distinct from the
// process-wide one.
TEST_F(ProgramServiceTest, EachReadOfTheFacadeMakesANewServiceOverItsOwnRequestManager) {
  auto other = KOLSdk::sharedInstance().programs();
  ASSERT_NE(service_, nullptr);
  EXPECT_NE(service_, other);
  ASSERT_NE(service_->apiMangaer(), nullptr);
  EXPECT_NE(service_->apiMangaer(), other->apiMangaer());
  EXPECT_NE(service_->apiMangaer().get(), &KLRestAPIManager::sharedInstance());
}

// Both forms are tried, and the completion form must still call back once on the main queue
// although there is nothing to load. A database read would show as "Query:" on the console.
TEST_F(ProgramServiceTest, AnEmptyChannelListAsksNeitherTheMiddlewareNorTheDatabase) {
  testing::ConsoleCapture console;
  // Drops what was recorded during set-up, so that the check for no requests covers just the two
  // calls below.
  sim_.clearRequests();
  EXPECT_TRUE(service_->programsForChannels({}, Date::fromTimeIntervalSince1970(kDay)).empty());
  EXPECT_TRUE(await([&](auto done) { service_->programsForChannels({}, Date::fromTimeIntervalSince1970(kDay), done); })
                  .empty());
  EXPECT_TRUE(sim_.requests().empty());
  EXPECT_FALSE(console.contains("Query:"));
}

// The test inserts no rows, so the programmes returned can only come from a guide load that was
// stored before the database was read.
TEST_F(ProgramServiceTest, TheDaysGuideIsLoadedBeforeTheDatabaseIsRead) {
  const auto programs =
      service_->programsForChannels({channelOf(101)}, Date::fromTimeIntervalSince1970(kDay + 10 * 3600));
  ASSERT_FALSE(programs.empty());
  EXPECT_GE(sim_.hitCount("EPG_LIST_URL"), 1u);
  std::vector<std::int64_t> ids;
  double previousStart = 0;
  for (const auto& p : programs) {
    EXPECT_EQ(p->channelId(), Any(101));
    // Equal starts are allowed; the answer must merely not step back in time.
    EXPECT_GE(p->startDate().timeIntervalSince1970(), previousStart);
    previousStart = p->startDate().timeIntervalSince1970();
    ids.push_back(p->id().intValue());
  }
  // Whatever the zone's day edges, the middle of the UTC day is there.
  const long long from = static_cast<long long>(kDay) * 1000;
  // Checks 03:00 to 21:00 UTC, leaving three hours free at either end of the day. Each catalogue
  // programme in that window must be in the answer, while extra ones near the edges do no harm.
  for (const auto& expected : sim::ChannelCatalogue::shared().programmes(101, from + 3 * 3600000LL, from + 21 * 3600000LL)) {
    EXPECT_NE(std::find(ids.begin(), ids.end(), expected["id"].get<std::int64_t>()), ids.end()) << expected["id"];
  }
}

// The rows go in out of order and on several channels. 9004 falls out by channel and 9005 by day,
// as it starts at 12:00 the day before. The rest must come merged across channels by start: 06:00
// on 101, 07:00 on 102, 08:00 on 101.
TEST_F(ProgramServiceTest, AFailingDayAnswersWhatTheDatabaseHoldsForTheChannelsByStart) {
  ASSERT_TRUE(SQLiteStore().insertPrograms({
      programOf(9001, 101, kDay + 8 * 3600, "late"),
      programOf(9002, 102, kDay + 7 * 3600, "middle"),
      programOf(9003, 101, kDay + 6 * 3600, "early"),
      programOf(9004, 103, kDay + 7 * 3600, "other channel"),
      programOf(9005, 101, kDay - 12 * 3600, "day before"),
  }));
  // The fault has to last for the whole test, because the completion form further down asks for
  // the same day again.
  sim_.addFault("GET", "EPG_LIST_URL", Fault::withStatus(503).everyTime());
  platform::testing::LogCapture log;

  const auto channels = std::vector{channelOf(101), channelOf(102)};
  const auto programs = service_->programsForChannels(channels, Date::fromTimeIntervalSince1970(kDay + 10 * 3600));
  EXPECT_EQ(titlesOf(programs), (std::vector<std::string>{"early", "middle", "late"}));
  ASSERT_EQ(programs.size(), 3u);
  // Read back in the record's own units.
  EXPECT_EQ(programs[0]->id(), Any(9003));
  EXPECT_EQ(programs[0]->channelId(), Any(101));
  EXPECT_EQ(programs[0]->startDate(), Date::fromTimeIntervalSince1970(kDay + 6 * 3600));
  EXPECT_EQ(programs[0]->duration(), 1800);
  EXPECT_EQ(programs[0]->programDescription(), "stored description of early");
  EXPECT_TRUE(log.contains("[DEBUG] Returning programs 3"));

  const auto later = await([&](auto done) {
    service_->programsForChannels(channels, Date::fromTimeIntervalSince1970(kDay + 10 * 3600), done);
  });
  EXPECT_EQ(titlesOf(later), (std::vector<std::string>{"early", "middle", "late"}));
}

// The current and next programmes picked from the narrowed read are those
// picked from the whole day, at the moment asked and within the hour after;
// the programmes that ended before it, and those that start after the hour
// and follow none read, are not read.
TEST_F(ProgramServiceTest, TheOnAirAndNextReadHoldsWhatTheCurrentAndNextArePickedFrom) {
  const double at = kDay + 10 * 3600;
  // Times are given relative to the moment asked. Only the end date follows the length; the
  // duration stays at the 1800 seconds set by programOf. The long film is therefore on air by its
  // end, at + 1800, whereas its start plus duration would put it in the past.
  auto slot = [](long long id, long long channel, double start, double length, const std::string& title) {
    auto program = programOf(id, channel, start, title);
    program->setEndDate(Date::fromTimeIntervalSince1970(start + length));
    return program;
  };
  ASSERT_TRUE(SQLiteStore().insertPrograms({
      // Back to back on 101.
      slot(9101, 101, at - 3 * 3600, 3600, "101 long ended"),
      slot(9102, 101, at - 1200, 1800, "101 on air"),
      slot(9103, 101, at + 600, 1800, "101 next"),
      slot(9104, 101, at + 2400, 1800, "101 after next"),
      slot(9105, 101, at + 4200, 7200, "101 evening"),
      slot(9106, 101, at + 11400, 1800, "101 night"),
      // Two on air at once on 102, one with a successor; then a gap.
      slot(9201, 102, at - 7200, 9000, "102 long film"),
      slot(9202, 102, at - 600, 1200, "102 short"),
      slot(9203, 102, at + 1800, 1800, "102 after the film"),
      slot(9204, 102, at + 3000, 1800, "102 after a gap"),
      // Begins within the hour on 103, its successor after the hour.
      slot(9301, 103, at - 3600, 3000, "103 ended"),
      slot(9302, 103, at + 1500, 2400, "103 later"),
      slot(9303, 103, at + 3900, 1800, "103 later still"),
      // A channel not asked.
      slot(9401, 104, at - 600, 1800, "104 on air"),
  }));
  sim_.addFault("GET", "EPG_LIST_URL", Fault::withStatus(503).everyTime());
  platform::testing::LogCapture log;
  const std::vector<std::shared_ptr<KLChannelProtocol>> channels{channelOf(101), channelOf(102), channelOf(103)};
  const auto whole = service_->programsForChannelList(channels, Date::fromTimeIntervalSince1970(at));
  const auto narrowed = service_->programsOnAirAndNextForChannelList(channels, Date::fromTimeIntervalSince1970(at), 3600);
  auto idsOf = [](const KLProgramService::Programs& programs) {
    std::vector<std::int64_t> ids;
    for (const auto& p : programs) ids.push_back(p->id().intValue());
    return ids;
  };
  // Ordered by start across the channels. 9303 starts at + 3900, after the hour, but is read as
  // the successor of 9302, which ends then. 9105 likewise follows 9104 at + 4200. The chain stops
  // there: 9106 follows 9105 but is left out. 9101 and 9301 had ended, and 9401 is on a channel
  // not asked.
  EXPECT_EQ(idsOf(narrowed), (std::vector<std::int64_t>{9201, 9102, 9202, 9103, 9302, 9203, 9104, 9204, 9303, 9105}));
  // The offsets sit around the changes: at 600 both 9102 and 9202 end and 9103 begins, 1500.5 is
  // just after 9302 starts, 1799 is the last second of the long film and 3599 the last of the
  // hour. At each one the narrowed read must give the same picks as the whole day.
  for (const double later : {0.0, 0.5, 599.0, 600.0, 1500.5, 1799.0, 3599.0}) {
    const Date now = Date::fromTimeIntervalSince1970(at + later);
    EXPECT_EQ(idsOf(ChannelsModule::currentAndNextPrograms(narrowed, now)),
              idsOf(ChannelsModule::currentAndNextPrograms(whole, now)))
        << later << " s later";
  }
  const auto later = await([&](auto done) {
    service_->programsOnAirAndNextForChannelList(channels, Date::fromTimeIntervalSince1970(at), 3600, done);
  });
  EXPECT_EQ(idsOf(later), idsOf(narrowed));
  EXPECT_TRUE(service_->programsOnAirAndNextForChannelList({}, Date::fromTimeIntervalSince1970(at), 3600).empty());
}

// Across the day's edge, read from what the guide stored: just after midnight the
// programme on air began the day before, and late in the evening the next
// one begins the day after; both are read where the guide keeps them.
TEST_F(ProgramServiceTest, TheOnAirAndNextReadCrossesTheDaysEdge) {
  struct Case {
    const char* name;
    double at;
  };
  for (const Case& c : {Case{"00:10", kDay + 600}, Case{"23:50", kDay + 86400 - 600}}) {
    SCOPED_TRACE(c.name);
    // The clock moves along with the moment asked, so the service's idea of now agrees with the
    // date passed to it.
    clock_->set(Date::fromTimeIntervalSince1970(c.at));
    const long long atMs = static_cast<long long>(c.at) * 1000;
    std::vector<std::shared_ptr<KLChannelProtocol>> channels;
    std::vector<std::int64_t> expected;
    std::vector<std::int64_t> successors;
    bool crossesTheEdge = false;
    // The first five channels run without gaps: each has a programme on air and a next one.
    for (long long id = sim::ChannelCatalogue::kFirstChannelId; id < sim::ChannelCatalogue::kFirstChannelId + 5; ++id) {
      channels.push_back(channelOf(id));
      const auto list = sim::ChannelCatalogue::shared().programmes(id, atMs - 6 * 3600000LL, atMs + 6 * 3600000LL);
      // Stops one short of the end, because the entry after the one on air is taken as its
      // successor.
      for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        const long long start = list[i]["start"].get<long long>();
        // The catalogue gives the start in milliseconds but the duration in minutes, hence the
        // factor 60000.
        const long long end = start + list[i]["duration"].get<long long>() * 60000;
        if (start >= atMs || end <= atMs) continue;
        expected.push_back(list[i]["id"].get<std::int64_t>());
        successors.push_back(list[i + 1]["id"].get<std::int64_t>());
        // Picks the midnight nearest to the case: kDay itself for 00:10, kDay + 86400 for 23:50,
        // with noon as the dividing line.
        const long long midnight = static_cast<long long>(kDay + (c.at > kDay + 43200 ? 86400 : 0)) * 1000;
        // At least one programme on air must span that midnight; without one the case would pass
        // without testing the edge at all.
        crossesTheEdge = crossesTheEdge || (start < midnight && end > midnight);
      }
    }
    ASSERT_EQ(expected.size(), channels.size()) << "the guide has a programme on air on each";
    ASSERT_TRUE(crossesTheEdge) << "no programme on air runs over midnight";
    // Gives the list the same shape as the picks: five programmes on air, then their five
    // successors.
    expected.insert(expected.end(), successors.begin(), successors.end());
    const Date at = Date::fromTimeIntervalSince1970(c.at);
    const auto read = service_->programsOnAirAndNextForChannelList(channels, at, 3600);
    std::vector<std::int64_t> picked;
    for (const auto& p : ChannelsModule::currentAndNextPrograms(read, at)) picked.push_back(p->id().intValue());
    // The programmes on air, then their successors, each by start.
    const auto half = static_cast<std::ptrdiff_t>(channels.size());
    // The expected list was built channel by channel while the picks come by start, so each half
    // is sorted by id before comparing. Sorting the halves apart still catches a programme that
    // landed in the wrong one. The size is asserted first because begin() + half must lie within
    // the list.
    for (auto* list : {&picked, &expected}) {
      ASSERT_EQ(list->size(), 2 * channels.size());
      std::sort(list->begin(), list->begin() + half);
      std::sort(list->begin() + half, list->end());
    }
    EXPECT_EQ(picked, expected);
  }
}

// The stored titles, descriptions and genres are markers of the test, so the rows read back show
// which columns the update wrote and which it left alone.
TEST_F(ProgramServiceTest, ProgrammesByIdKeepTheOrderOfTheIdsLeaveOutUnknownOnesAndWriteTheirDetails) {
  const auto known = catalogueProgrammes();
  const long long first = known[0]["id"].get<long long>();
  const long long second = known[1]["id"].get<long long>();
  // Channel index 999 does not exist: the middleware answers 404.
  const long long unknown = (first / 1000000) * 1000000 + 999000;
  // The database holds the guide's short versions and one programme not asked for.
  ASSERT_TRUE(SQLiteStore().insertPrograms({
      programOf(first, 101, kDay + 8 * 3600, "first"),
      programOf(second, 101, kDay + 9 * 3600, "second"),
      programOf(9100, 101, kDay + 11 * 3600, "untouched"),
  }));
  platform::testing::LogCapture log;

  // Asked as second, unknown, first: the answer must be second, first. That is neither the order
  // of insertion nor by start, and the 404 in the middle neither ends the call nor leaves a gap.
  const auto programs =
      await([&](auto done) { service_->programs({Any(second), Any(unknown), Any(first)}, done); });
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[0]->id(), Any(second));
  EXPECT_EQ(programs[1]->id(), Any(first));
  EXPECT_TRUE(log.contains("Manage to update data in DB."));

  auto rows = SQLiteStore().queryForProgramIds({Any(first), Any(second), Any(9100)});
  ASSERT_TRUE(rows);
  // Still three rows: the details went into the existing rows rather than adding new ones.
  ASSERT_EQ(rows->size(), 3u);
  for (const auto& row : *rows) {
    const long long id = row["id"].intValue();
    // This programme was not among the ids asked for, so its stored description and genre must
    // have survived the update.
    if (id == 9100) {
      EXPECT_EQ(row["description"], Any("stored description of untouched"));
      EXPECT_EQ(row["genres"], Any(platform::base::Array{Any("Stored")}));
      continue;
    }
    const auto& source = id == first ? known[0] : known[1];
    EXPECT_EQ(row["description"], Any(source["description"].get<std::string>())) << id;
    platform::base::Array genres;
    // The app asks in English.
    for (const auto& g : source["genres"]) genres.push_back(Any(sim::inLanguage(g.get<std::string>(), sim::Language::English)));
    EXPECT_EQ(row["genres"], Any(genres)) << id;
    // Only descriptions and genres change.
    EXPECT_EQ(row["title"], Any(id == first ? "first" : "second"));
  }
}

// Covers two ways to an empty answer: every details request fails, or no ids are given. In both
// the completion arrives once with a null error, so a caller cannot tell a failure from there
// being nothing to return.
TEST_F(ProgramServiceTest, NoProgrammeAnsweredCompletesEmptyAndWritesNothing) {
  ASSERT_TRUE(SQLiteStore().insertPrograms({programOf(9200, 101, kDay + 8 * 3600, "kept")}));
  sim_.addFault("GET", "PROGRAM_DETAILS_URL", Fault::withStatus(500).everyTime());
  platform::testing::LogCapture log;

  EXPECT_TRUE(await([&](auto done) { service_->programs({Any(9200), Any(9201)}, done); }).empty());
  EXPECT_TRUE(await([&](auto done) { service_->programs({}, done); }).empty());
  // Leaves out the start of the message, so any wording that ends this way counts as an attempted
  // write.
  EXPECT_FALSE(log.contains("to update data in DB."));
  auto rows = SQLiteStore().queryForProgramIds({Any(9200)});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0]["description"], Any("stored description of kept"));
}

// Rows hold seconds throughout, while the middleware's form has start and end in milliseconds and
// the duration in minutes: 1000 becomes 1000000, 4600 becomes 4600000, and 3600 seconds become 60
// minutes. Other fields pass through and no key is added or lost.
TEST_F(ProgramServiceTest, RowsTurnIntoTheMiddlewaresUnitsBeforeRecordsAreMade) {
  const Dictionary row{{"id", 7}, {"start", 1000}, {"end", 4600}, {"duration", 3600}, {"title", "t"}};
  const Dictionary fixed = KLProgramService::fixStartEndDates(row);
  EXPECT_EQ(fixed["start"].doubleValue(), 1000000.0);
  EXPECT_EQ(fixed["end"].doubleValue(), 4600000.0);
  EXPECT_EQ(fixed["duration"].doubleValue(), 60.0);
  EXPECT_EQ(fixed["title"], Any("t"));
  EXPECT_EQ(fixed.keys(), row.keys());

  // Parsing converts the row and then makes the record, which brings the values back to seconds:
  // 3600 goes to 60 minutes and returns as 3600. The second row has neither end nor title and must
  // still give a record.
  const auto programs = service_->p_parseProgramsFrom({row, Dictionary{{"id", 8}, {"start", 2000}, {"duration", 60}}});
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[0]->startDate(), Date::fromTimeIntervalSince1970(1000));
  EXPECT_EQ(programs[0]->duration(), 3600);
  EXPECT_EQ(programs[1]->id(), Any(8));
}

TEST_F(ProgramServiceTest, AServiceDroppedByItsCallerStillCompletesOnce) {
  std::atomic<int> calls{0};
  // The caller's only pointer to the service is a temporary that is gone at the end of this
  // statement, so the pending work itself has to see the completion through. What it answers is
  // ignored; only the number of calls matters.
  KLProgramService::make()->programs({Any(9300)}, [&](auto, auto) { ++calls; });
  EXPECT_TRUE(platform::dispatch::runMainUntil([&] { return calls.load() > 0; }, 120));
  // Lets a possible second call be counted, and keeps it from reaching the captured counter after
  // the test has returned.
  platform::dispatch::drainMain();
  EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace lumidor
