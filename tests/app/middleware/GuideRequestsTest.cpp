// The guide requests: the day's URL in time zones on both sides of UTC,
// programme details and recommendations with their cache entries and the
// end-of-today cut-off, against the simulated middleware.
#include <gtest/gtest.h>

#include <string>

#include "app/middleware/MiddlewareTestSupport.h"
#include "core/KLCacheManager.h"
#include "core/KLLocalizationManager.h"
#include "middleware/responses/KLEpgResponse.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/records/KLProgram.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/foundation/TimeZone.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Date;
using platform::foundation::TimeZone;
using sim::Fault;

// 2021-03-05 10:00:00 UTC.
constexpr double k5March10h = 1614938400.0;

std::string language() { return KLLocalizationManager::sharedInstance().currentLanguageIsoLabel(); }

std::string queryOf(const std::string& url) { return url.substr(url.find('?')); }

class GuideUrlTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::base::Clock::setCurrent(clock_); }
  void TearDown() override {
    TimeZone::setDefault(std::nullopt);
    platform::base::Clock::setCurrent(nullptr);
  }
  std::shared_ptr<platform::base::ManualClock> clock_ =
      std::make_shared<platform::base::ManualClock>(Date::fromTimeIntervalSince1970(k5March10h));
};

TEST_F(GuideUrlTest, DateAndZoneOnBothSidesOfUtc) {
  const struct {
    int secondsFromGMT;
    double epgDate;  // seconds since 1970
    const char* date;
    const char* zone;
  } cases[] = {
      {3600, k5March10h, "2021-03-05", "%2B0100"},
      // 23:30 UTC on the 4th is already the 5th one hour east of UTC.
      {3600, k5March10h - 37800, "2021-03-05", "%2B0100"},
      {-18000, k5March10h, "2021-03-05", "-0500"},
      // 03:00 UTC on the 5th is still the 4th five hours west of UTC.
      {-18000, k5March10h - 25200, "2021-03-04", "-0500"},
  };
  for (const auto& c : cases) {
    TimeZone::setDefault(TimeZone::forSecondsFromGMT(c.secondsFromGMT));
    KLEpgResponse one(Date::fromTimeIntervalSince1970(c.epgDate), Any(12));
    EXPECT_EQ(queryOf(one.requestUrl()),
              platform::base::format("?channel_id=12&date=%@&page_size=100000&time_zone=%@&page=1&language=%@",
                                     c.date, c.zone, language()));
    KLEpgResponse all(Date::fromTimeIntervalSince1970(c.epgDate), Any());
    EXPECT_EQ(queryOf(all.requestUrl()),
              platform::base::format("?date=%@&page_size=100000&time_zone=%@&page=1&language=%@", c.date, c.zone,
                                     language()));
  }
}

class GuideRequestsTest : public testing::MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
  }
  KLRestAPIManager& api() { return KLRestAPIManager::sharedInstance(); }
};

TEST_F(GuideRequestsTest, OneChannelsDayFromTheCatalogue) {
  TimeZone::setDefault(TimeZone::forSecondsFromGMT(3600));
  const Date day = platform::base::Clock::currentDate();
  long status = 0;
  auto programs = api().requestEpgForDate(day, Any(101), &status);
  TimeZone::setDefault(std::nullopt);
  EXPECT_EQ(status, 200);
  ASSERT_TRUE(programs);
  ASSERT_GT(programs->size(), 5u);
  // Back to back through the local day, all of the one channel.
  for (std::size_t i = 0; i < programs->size(); ++i) {
    const auto& p = (*programs)[i];
    EXPECT_EQ(p->channelId(), Any(101));
    EXPECT_FALSE(p->title().empty());
    if (i > 0) {
      EXPECT_EQ(p->startDate(), (*programs)[i - 1]->endDate());
    }
  }
  // Every programme is on air in the local day (one hour east of UTC): the
  // first may have begun the day before.
  const long long localMidnight =
      (static_cast<long long>(day.timeIntervalSince1970()) + 3600) / 86400 * 86400 - 3600;
  for (const auto& p : *programs) {
    EXPECT_GT(p->endDate().timeIntervalSince1970(), localMidnight);
    EXPECT_LT(p->startDate().timeIntervalSince1970(), localMidnight + 86400);
  }

  // The details of one of them are the same programme, and are cached.
  const auto& chosen = (*programs)[programs->size() / 2];
  auto details = api().requestProgramById(chosen->id());
  ASSERT_TRUE(details);
  EXPECT_TRUE(details->isEqual(chosen.get()));
  EXPECT_EQ(details->title(), chosen->title());
  auto cached = KLCacheManager::sharedInstance().getObject<KLProgram>(
      platform::base::format("1-%@", chosen->id()), KLCacheType::EPG_PROGRAMS);
  EXPECT_EQ(cached, details);
}

TEST_F(GuideRequestsTest, AWholeDayServedAgainUnchangedIsNotMadeAgain) {
  sim_.setMaxAge("EPG_LIST_URL", 3600);
  const Date day = platform::base::Clock::currentDate();
  auto ask = [&](long expectedStatus, bool pastTheCache = false) {
    long status = 0;
    auto programs = api().requestEpgForDate(day, Any(), &status, pastTheCache);
    EXPECT_EQ(status, expectedStatus);
    return programs.value_or(KLEpgResponse::Programs());
  };
  auto idsOf = [](const KLEpgResponse::Programs& programs) {
    std::vector<std::string> ids;
    for (const auto& p : programs) ids.push_back(p->id().stringValue());
    return ids;
  };
  const auto first = ask(200);
  ASSERT_GT(first.size(), 10u);
  // The stored answer, fresh: the records made of its bytes are answered again.
  const auto again = ask(304);
  ASSERT_EQ(again.size(), first.size());
  EXPECT_EQ(again.front(), first.front());
  EXPECT_EQ(again.back(), first.back());

  // Another body at the same address is read for what it says.
  sim_.addFault("GET", "EPG_LIST_URL",
                Fault::withStatus(200, R"({"list": [{"id": 9001, "channelId": 101, "title": "Other",
                                                     "start": 1614938400000, "duration": 30}]})",
                                  "application/json"));
  const auto other = ask(200, true);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other.front()->id(), Any(9001));
  sim_.clearFaults();
  EXPECT_EQ(idsOf(ask(200, true)), idsOf(first)) << "the first body, once more, is the first guide";
}

// A request answered with what an earlier one made of the same bytes stands
// as one whose answer passed, as the first did.
TEST_F(GuideRequestsTest, ARequestAnsweredWithAnUnchangedDayHasPassed) {
  const std::string text = R"({"list": [{"id": 9002, "channelId": 101, "title": "Kept",
                                         "start": 1614938400000, "duration": 30}]})";
  const KLEpgResponse::Data body(text.begin(), text.end());
  const Date day = platform::base::Clock::currentDate();
  KLEpgResponse first(day, Any());
  ASSERT_FALSE(first.answerForUnchangedBody(body));
  ASSERT_EQ(first.processPrograms(KLNetworking::parseJsonData(body, first)).size(), 1u);
  ASSERT_TRUE(first.lastResponsePassed());

  KLEpgResponse second(day, Any());
  const auto unchanged = second.answerForUnchangedBody(body);
  ASSERT_TRUE(unchanged);
  const auto programs = second.processPrograms(*unchanged);
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs.front()->id(), Any(9002));
  EXPECT_TRUE(second.lastResponsePassed());
  EXPECT_TRUE(second.isValidResponse());
}

// A day made of a body the caller hands over keeps that body itself, not a
// copy; a body left to the general reader is left as it came. Either way the
// next request for the same bytes is answered with the day made of them.
TEST_F(GuideRequestsTest, ADayReadFromAHandedBodyKeepsItAndIsAnsweredAgainUnchanged) {
  struct Case {
    const char* what;
    const char* body;
    bool taken;  // read straight, its bytes taken
  };
  const Date day = platform::base::Clock::currentDate();
  for (const Case& c : {
           Case{"a plain day", R"({"list": [{"id": 9101, "channelId": 101, "title": "Taken", "duration": 30}]})",
                true},
           Case{"a day for the general reader",
                R"({"list": [{"id": 9102, "channelId": 101, "title": "Copied", "extra": [[[]]]}, 7]})", false},
       }) {
    SCOPED_TRACE(c.what);
    const std::string text = c.body;
    const KLEpgResponse::Data bytes(text.begin(), text.end());
    KLEpgResponse first(day, Any());
    KLEpgResponse::Data handed = bytes;
    const auto answer = first.answerForBody(handed);
    ASSERT_EQ(answer.has_value(), c.taken);
    EXPECT_EQ(handed.empty(), c.taken);
    const auto programs = first.processPrograms(answer ? *answer : KLNetworking::parseJsonData(handed, first));
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_TRUE(first.lastResponsePassed());

    KLEpgResponse second(day, Any());
    KLEpgResponse::Data again = bytes;
    const auto unchanged = second.answerForBody(again);
    ASSERT_TRUE(unchanged) << "the same bytes are answered with the day kept";
    EXPECT_EQ(again, bytes) << "a body answered unchanged is left as it came";
    const auto same = second.processPrograms(*unchanged);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same.front(), programs.front()) << "the very records made the first time";
    EXPECT_TRUE(second.lastResponsePassed());
  }
}

// A day's body is read straight to records when it is a plain guide; any
// other goes the general way, and the outcome is the general reader's.
TEST_F(GuideRequestsTest, ADayIsReadStraightFromItsBytesOnlyWhenThatChangesNothing) {
  struct Case {
    const char* body;
    bool straight;
  };
  platform::testing::LogCapture log;
  const Date day = platform::base::Clock::currentDate();
  for (const Case& c : {
           Case{R"({"list": [{"id": 1, "channelId": 101, "title": "A", "start": 1614938400000, "duration": 30},
                             {"id": "2", "channelId": "101", "title": 7, "genres": ["x", 1]}], "nextPageLink": null})",
                true},
           Case{R"({"list": []})", true},
           Case{R"({"list": [{"id": 1}, 7, {"id": 3}]})", false},
           Case{R"({"list": [{"id": {"inner": 1}}]})", false},
           Case{R"({"errors": [{"errorCode": 4, "exceptionMessage": "No guide"}], "list": []})", false},
           Case{R"({"list": null})", false},
           Case{R"([{"id": 1}])", false},
           Case{R"({"list": [{"id": 1}]} trailing)", false},
           Case{"{\"list\": [{\"title\": \"\xff\"}]}", false},
       }) {
    const std::string text = c.body;
    const KLEpgResponse::Data body(text.begin(), text.end());
    KLEpgResponse straight(day, Any());
    const auto read = straight.answerReadFromBody(body);
    EXPECT_EQ(read.has_value(), c.straight) << c.body;
    KLEpgResponse general(day, Any());
    const auto expected = general.processPrograms(KLNetworking::parseJsonData(body, general));
    const auto programs = straight.processPrograms(read ? *read : KLNetworking::parseJsonData(body, straight));
    ASSERT_EQ(programs.size(), expected.size()) << c.body;
    for (std::size_t i = 0; i < programs.size(); ++i) {
      EXPECT_EQ(programs[i]->id(), expected[i]->id()) << c.body;
      EXPECT_EQ(programs[i]->title(), expected[i]->title()) << c.body;
      EXPECT_EQ(programs[i]->genres(), expected[i]->genres()) << c.body;
    }
    EXPECT_EQ(straight.answerWasAGuide(), general.answerWasAGuide()) << c.body;
    EXPECT_EQ(straight.lastResponsePassed(), general.lastResponsePassed()) << c.body;
    EXPECT_EQ(static_cast<bool>(straight.error()), static_cast<bool>(general.error())) << c.body;
  }
}

// A day for a thousand channels is read in parts side by side: its
// programmes come in the list's order, as the general reader makes them, and
// one that cannot be read, in any part, leaves the day to the general reader.
TEST_F(GuideRequestsTest, ALongDayIsReadInItsOrderAndRefusedForOneBadProgramme) {
  constexpr int kProgrammes = 10000;
  struct Case {
    const char* what;
    int bad;  // the element that is no programme; -1 for none
  };
  const Date day = platform::base::Clock::currentDate();
  for (const Case& c : {Case{"every programme readable", -1}, Case{"the first part's first", 0},
                        Case{"the last part's last", kProgrammes - 1}, Case{"one in the middle", kProgrammes / 2 + 3}}) {
    SCOPED_TRACE(c.what);
    std::string text = R"({"list": [)";
    for (int i = 0; i < kProgrammes; ++i) {
      if (i) text += ",";
      if (i == c.bad) {
        text += "7";
        continue;
      }
      text += platform::base::format(
          R"({"id": %d, "channelId": %d, "title": "P%d", "start": %lld, "duration": 30, "genres": ["g%d"]})", i + 1,
          101 + i % 1000, i, 1614938400000LL + 60000LL * (i / 1000), i % 7);
    }
    text += R"(], "nextPageLink": null})";
    const KLEpgResponse::Data body(text.begin(), text.end());
    KLEpgResponse straight(day, Any());
    const auto read = straight.answerReadFromBody(body);
    ASSERT_EQ(read.has_value(), c.bad < 0);
    if (!read) continue;
    KLEpgResponse general(day, Any());
    const auto expected = general.processPrograms(KLNetworking::parseJsonData(body, general));
    const auto programs = straight.processPrograms(*read);
    ASSERT_EQ(programs.size(), static_cast<std::size_t>(kProgrammes));
    ASSERT_EQ(expected.size(), programs.size());
    for (std::size_t i = 0; i < programs.size(); ++i) {
      ASSERT_EQ(programs[i]->id(), expected[i]->id()) << i;
      ASSERT_EQ(programs[i]->channelId(), expected[i]->channelId()) << i;
      ASSERT_EQ(programs[i]->title(), expected[i]->title()) << i;
      ASSERT_EQ(programs[i]->genres(), expected[i]->genres()) << i;
    }
  }
}

TEST_F(GuideRequestsTest, UnusableAndMissingAnswers) {
  platform::testing::LogCapture log;
  sim_.addFault("GET", "EPG_LIST_URL", Fault::withStatus(200, R"({"list": null})", "application/json"));
  long status = 0;
  auto programs = api().requestEpgForDate(platform::base::Clock::currentDate(), Any(101), &status);
  ASSERT_TRUE(programs);
  EXPECT_TRUE(programs->empty());
  EXPECT_TRUE(log.contains("Failed to process epg response!"));

  sim_.addFault("GET", "PROGRAM_DETAILS_URL", Fault::withStatus(200, R"([{"id": 1}])", "application/json"));
  EXPECT_FALSE(api().requestProgramById(Any(1)));
  EXPECT_TRUE(log.contains("Failed to process program response!"));
}

TEST_F(GuideRequestsTest, RecommendationsEndWithToday) {
  auto clock = std::make_shared<platform::base::ManualClock>(Date::fromTimeIntervalSince1970(k5March10h));
  platform::base::Clock::setCurrent(clock);
  // 2021-03-05 23:59:58, 23:59:59 and 2021-03-06 00:00:01 UTC.
  sim_.addFault("GET", "RECOMENDATIONS_URL",
                Fault::withStatus(200,
                                  R"({"list": [{"id": 11, "start": 1614988798000, "duration": 30},
                                               {"id": 12, "start": 1614988799000, "duration": 30},
                                               {"id": 13, "start": 1614988801000, "duration": 30}]})",
                                  "application/json"));
  long status = 0;
  auto ids = api().requestTVRecomendations(&status);
  EXPECT_EQ(status, 200);
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, (platform::base::Array{11}));
  auto& cache = KLCacheManager::sharedInstance();
  for (int id : {11, 12, 13}) {
    auto program = cache.getObject<KLProgram>(platform::base::format("1-%@", id), KLCacheType::EPG_PROGRAMS);
    ASSERT_TRUE(program) << id;
    EXPECT_EQ(program->id(), Any(id));
  }
  EXPECT_EQ(cache.objectForKey("1-1001", KLCacheType::TV_RECOMMENDATIONS), Any(platform::base::Array{11}));

  // An empty list is stored and answered; an unusable answer leaves the cache alone.
  sim_.addFault("GET", "RECOMENDATIONS_URL", Fault::withStatus(200, R"({"list": []})", "application/json"));
  ids = api().requestTVRecomendations(nullptr);
  ASSERT_TRUE(ids);
  EXPECT_TRUE(ids->empty());
  EXPECT_EQ(cache.objectForKey("1-1001", KLCacheType::TV_RECOMMENDATIONS), Any(platform::base::Array{}));
  sim_.addFault("GET", "RECOMENDATIONS_URL", Fault::withErrorBody(500, 1, "Down"));
  cache.setObject(Any(platform::base::Array{99}), "1-1001", KLCacheType::TV_RECOMMENDATIONS);
  EXPECT_FALSE(api().requestTVRecomendations(&status));
  EXPECT_EQ(status, 500);
  EXPECT_EQ(cache.objectForKey("1-1001", KLCacheType::TV_RECOMMENDATIONS), Any(platform::base::Array{99}));

  platform::base::Clock::setCurrent(nullptr);
}

}  // namespace
}  // namespace lumidor
