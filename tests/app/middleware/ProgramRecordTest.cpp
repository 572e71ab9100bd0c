// The programme record: how a guide object becomes a programme, and the
// questions screens ask of it, on a manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channeldata/KLUserChannel.h"
#include "core/KLCacheManager.h"
#include "middleware/records/KLChannelInfo.h"
#include "middleware/records/KLChannelTimeshiftInfo.h"
#include "middleware/records/KLContentTypesHelper.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLUser.h"
#include "middleware/records/KLUserChannelInfo.h"
#include "middleware/signin/KLUserManager.h"
#include "core/JSON.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/foundation/JSON.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Date;

// 2017-07-14 02:40:00 UTC.
constexpr double kStart = 1500000000.0;

// Dereferences the parse result unchecked, so the text must be valid JSON; a slip in a test's
// literal would not show up as an ordinary failed expectation.
Any parse(const std::string& text) { return *platform::foundation::JSONSerialization::parse(text); }

// Passes no place for an error, so a record that could not be made would show only as a null
// pointer, which the tests use without checking.
std::shared_ptr<KLProgram> programFrom(const std::string& json) {
  return KLProgram::initWithDictionary(parse(json), nullptr);
}

// Puts the programme records on a manual clock that stands at kStart until a test advances it.
// Starts and ends are therefore exact to the second, and the edge cases below can sit right on a
// boundary.
class ProgramRecordTest : public ::testing::Test {
 protected:
  // Has to happen before a test asks a programme about the present: on air, progress and the
  // time-shift window are worked out from the current clock.
  void SetUp() override { platform::base::Clock::setCurrent(clock_); }
  // Takes the manual clock out again, so that a later test in the same process does not read this
  // one's standing time.
  void TearDown() override { platform::base::Clock::setCurrent(nullptr); }

  // A programme from `offset` seconds after now, lasting `minutes`.
  std::shared_ptr<KLProgram> programAt(double offset, int minutes, long long channelId = 7) {
    // The guide gives starts in milliseconds. With the clock at kStart, an offset of -60 gives
    // (1500000000 - 60) * 1000 = 1499999940000. The cast makes it a whole number, so the JSON gets
    // plain digits.
    const long long startMs = static_cast<long long>((clock_->now().timeIntervalSince1970() + offset) * 1000.0);
    // Start goes in as milliseconds but duration as minutes, the same mix of units as in the guide
    // object.
    return programFrom(platform::base::format(R"({"id": 1, "channelId": %@, "start": %@, "duration": %@})",
                                              channelId, startMs, minutes));
  }

  // The time-shift limits as the recording manager keeps them.
  void cacheTimeshiftLimits(std::initializer_list<std::pair<std::int64_t, std::uint64_t>> limits) {
    // One map holds the limits of several channels, keyed by channel id, with each limit in
    // seconds under "expiration".
    auto map = std::make_shared<KLChannelTimeshiftInfoMap>();
    for (const auto& [channel, seconds] : limits) {
      (*map)[channel] = KLChannelTimeshiftInfo::initWithDictionary(
          platform::base::Dictionary{{"channelId", channel}, {"expiration", static_cast<std::int64_t>(seconds)}},
          nullptr);
    }
    // The limits are filed under the current region's text and the TIMESHIFT_INFO type. A
    // programme finds its channel's limit only if it looks under the same pair, so a change to the
    // key there needs the same change here.
    KLCacheManager::sharedInstance().setObject(
        map, platform::base::format("%@", KLUserManager::sharedInstance().getRegion()), KLCacheType::TIMESHIFT_INFO);
  }

  // googletest builds a new fixture for each test, so the clock is back at kStart however far
  // another test has moved it.
  std::shared_ptr<platform::base::ManualClock> clock_ =
      std::make_shared<platform::base::ManualClock>(Date::fromTimeIntervalSince1970(kStart));
};

// Covers the conversions on the way in: minutes to seconds, milliseconds to a date, a rating sent
// as text and a flag sent as a number.
TEST_F(ProgramRecordTest, ReadsTheGuideObject) {
  auto program = programFrom(R"({"id": 55, "channelId": 7, "title": "Dnevnik", "description": "Novice.",
      "duration": 90, "start": 1500000000000, "imageUrl": "http://i/55.jpg", "genres": ["Informativni", "Novice"],
      "ageRating": "12", "seriesId": "s-1", "barred": 1, "recordable": true})");
  EXPECT_EQ(program->id(), Any(55));
  EXPECT_EQ(program->channelId(), Any(7));
  EXPECT_EQ(program->title(), "Dnevnik");
  EXPECT_EQ(program->programDescription(), "Novice.");
  // 90 minutes are kept as 90 * 60 = 5400 seconds; whoever reads duration() gets seconds, not the
  // guide's minutes.
  EXPECT_EQ(program->duration(), 5400);
  // 1500000000000 milliseconds / 1000 = 1500000000 seconds, which is kStart.
  EXPECT_EQ(program->startDate(), Date::fromTimeIntervalSince1970(kStart));
  EXPECT_EQ(program->endDate(), Date::fromTimeIntervalSince1970(kStart + 5400));
  EXPECT_EQ(program->coverUrl(), "http://i/55.jpg");
  EXPECT_EQ(program->genres(), (std::vector<std::string>{"Informativni", "Novice"}));
  // The object carries the text "12"; the record hands out the number, which the parental lock can
  // compare.
  EXPECT_EQ(program->ageRating(), 12);
  EXPECT_EQ(program->seriesUid(), "s-1");
  EXPECT_TRUE(program->barred());
  EXPECT_TRUE(program->isRecordable());
  EXPECT_FALSE(program->isPayPerView());
  EXPECT_TRUE(program->products().empty());
  // This text shows the programme description but not the title, and gives both times as seconds
  // since 1970 with six decimals.
  EXPECT_EQ(program->description(),
            "KLProgram: channelId: 7, description: Novice., start: 1500000000.000000, end: 1500005400.000000");

  // The end was fixed when the record was made.
  program->setDuration(60);
  // Start and the old 5400 seconds still give the end, so setDuration leaves duration() and
  // endDate() out of step. Code that needs the real span should take it from the two dates.
  EXPECT_EQ(program->endDate(), Date::fromTimeIntervalSince1970(kStart + 5400));
}

// A key that is absent and a key that is null must read alike, so both objects go through the same
// expectations.
TEST_F(ProgramRecordTest, MissingAndNullValuesTakeTheirDefaults) {
  for (const char* json : {R"({})", R"({"title": null, "description": null, "duration": null, "start": null,
                               "imageUrl": null, "genres": null, "ageRating": null, "seriesId": null,
                               "barred": null, "recordable": null})"}) {
    auto program = programFrom(json);
    EXPECT_EQ(program->title(), "") << json;
    EXPECT_EQ(program->subtitle(), "") << json;
    // The description stays absent, where the title, subtitle, cover and series fall back to an
    // empty text. Callers have to handle the missing value here.
    EXPECT_EQ(program->programDescription(), std::nullopt) << json;
    EXPECT_EQ(program->duration(), 0) << json;
    EXPECT_EQ(program->startDate(), Date()) << json;
    EXPECT_EQ(program->coverUrl(), "") << json;
    EXPECT_TRUE(program->genres().empty()) << json;
    EXPECT_EQ(program->ageRating(), 0) << json;
    EXPECT_EQ(program->seriesUid(), "") << json;
    EXPECT_FALSE(program->barred()) << json;
    EXPECT_FALSE(program->isRecordable()) << json;
    // Starting in 1970, it is long over.
    EXPECT_TRUE(program->isPast()) << json;
  }
  // The integer value of the minutes is taken before multiplying.
  EXPECT_EQ(programFrom(R"({"duration": 1.5})")->duration(), 60);
}

// What a programme holds, field by field, with each value's kind.
std::string fieldsOf(const KLProgram& p) {
  // Puts the kind before the text, so that the number 7 and the text "7" come out as "int:7" and
  // "text:7" and do not pass for equal. Whatever matches none of the checks is labelled "int".
  auto kinded = [](const Any& v) {
    return std::string(v.isNull() ? "null" : v.isString() ? "text" : v.isDouble() ? "real" : v.isBool() ? "bool" : "int") +
           ":" + v.stringValue();
  };
  std::string genres;
  // The bar after each genre keeps the list's shape visible: "a" and "b" give "a|b|", while a
  // single "ab" gives "ab|".
  for (const auto& g : p.genres()) genres += g + "|";
  return kinded(p.id()) + " " + kinded(p.channelId()) + " [" + p.title() + "] [" +
         p.programDescription().value_or("<none>") + "] " + std::to_string(p.duration()) + " " +
         std::to_string(p.startDate().timeIntervalSince1970()) + " " + std::to_string(p.endDate().timeIntervalSince1970()) +
         " [" + p.coverUrl() + "] [" + genres + "] " + std::to_string(p.ageRating()) + " [" + p.seriesUid() + "] " +
         (p.barred() ? "barred" : "-") + " " + (p.isRecordable() ? "recordable" : "-");
}

// A record can be made in two ways: initWithJSON reads the parsed body directly,
// initWithDictionary reads a tree of values. The test states no expected values; it demands that
// both ways agree, odd input included. A change to how one of them converts a value therefore has
// to be made in the other too.
TEST_F(ProgramRecordTest, ReadStraightFromABodyAsFromItsValue) {
  for (const char* json : {
           R"({"id": 55, "channelId": 7, "title": "Dnevnik", "description": "Novice.", "subtitle": "S",
               "duration": 90, "start": 1500000000000, "imageUrl": "http://i/55.jpg", "genres": ["Informativni", "Novice"],
               "ageRating": "12", "seriesId": "s-1", "barred": 1, "recordable": true})",
           R"({})",
           R"({"title": null, "description": null, "duration": null, "start": null, "imageUrl": null, "genres": null,
               "ageRating": null, "seriesId": null, "barred": null, "recordable": null, "id": null, "channelId": null})",
           // Texts where numbers and truths belong, and the other way round.
           R"({"id": "p-1", "channelId": "7", "duration": "45", "start": "1500000000000", "ageRating": "12.7",
               "barred": "yes", "recordable": "0"})",
           R"({"title": 12, "description": 1.5, "imageUrl": true, "seriesId": -0, "genres": [1, 2.5, null, true, "x"]})",
           R"({"id": 1.0, "channelId": 18446744073709551615, "duration": 1.5, "start": 1.5e12, "ageRating": -3,
               "barred": 0.0, "recordable": 2})",
           R"({"id": -9223372036854775808, "channelId": 9223372036854775807, "duration": -2, "start": -1000})",
           // A key written twice reads as its last value, also a null.
           R"({"id": 1, "id": 2, "title": "a", "title": null, "barred": true, "barred": false, "genres": ["a"],
               "genres": "Drama"})",
           R"({"title": "\"Dnevnik\" \u010d\ud83d\ude00", "description": "a\nb\u0000c", "seriesId": ""})",
           // What the record does not read may hold anything.
           R"({"id": 3, "extra": {"deep": [1, [2, {"x": null}]]}, "genres": {"a": 1}})",
       }) {
    const auto body = JSON::parse(json);
    ASSERT_TRUE(body) << json;
    const auto straight = KLProgram::initWithJSON(*body);
    ASSERT_TRUE(straight) << json;
    // Comparing one line of text covers the listed fields at once, and a failure prints both
    // lines, so the differing field can be seen.
    EXPECT_EQ(fieldsOf(*straight), fieldsOf(*programFrom(json))) << json;
  }
  // A container where a text, number or truth is read is left to the value tree.
  for (const char* json : {R"({"id": {"a": 1}})", R"({"channelId": []})", R"({"title": [1]})",
                           R"({"description": {}})", R"({"duration": [90]})", R"({"barred": {}})",
                           R"({"genres": [["x"]]})", R"({"genres": ["x", {}]})", R"([{"id": 1}])", R"("text")"}) {
    const auto body = JSON::parse(json);
    ASSERT_TRUE(body) << json;
    // The body itself parsed, so the refusal comes from the record, and a null here tells the
    // caller to take the dictionary way instead. Genres show where the limit lies: an object in
    // place of the list was read above, but a list or object inside the list is refused, and so is
    // a root that is not an object.
    EXPECT_FALSE(KLProgram::initWithJSON(*body)) << json;
  }
}

// The three answers do not cover every moment. A 30-minute programme that began 1800 seconds ago
// ends exactly now and is neither on air, past nor future, so none of them may be derived by
// negating the others.
TEST_F(ProgramRecordTest, OnAirPastAndFutureAreStrict) {
  const struct {
    double offset;  // start relative to now, seconds
    int minutes;
    bool current, past, future;
  } cases[] = {
      {0, 30, false, false, false},      // starts now: neither on air nor to come
      {-60, 30, true, false, false},
      {-1800, 30, false, false, false},  // ends now
      {-1801, 30, false, true, false},
      {1, 30, false, false, true},
  };
  for (const auto& c : cases) {
    // The start is counted from the manual clock, which does not move between making the programme
    // and asking it, so an offset of 0 means exactly now.
    auto program = programAt(c.offset, c.minutes);
    EXPECT_EQ(program->isCurrent(), c.current) << c.offset;
    EXPECT_EQ(program->isPast(), c.past) << c.offset;
    EXPECT_EQ(program->isFuture(), c.future) << c.offset;
  }
}

TEST_F(ProgramRecordTest, ProgressFollowsTheClockAndIsZeroWithoutADuration) {
  auto program = programAt(-600, 40);
  // 600 seconds have gone of 40 * 60 = 2400, and 600 / 2400 = 0.25.
  EXPECT_DOUBLE_EQ(program->currentProgress(), 0.25);
  clock_->advance(3000);
  // Now 600 + 3000 = 3600 seconds have gone, and 3600 / 2400 = 1.5. Progress is not held to the
  // range 0 to 1, so a caller drawing a bar has to limit it.
  EXPECT_DOUBLE_EQ(program->currentProgress(), 1.5);
  // The offset counts from the advanced clock, so the start is still 600 seconds ahead: -600 /
  // 2400 = -0.25.
  EXPECT_DOUBLE_EQ(programAt(600, 40)->currentProgress(), -0.25);
  // Without a duration there is nothing to divide by, and the answer is a plain zero although the
  // start has passed.
  EXPECT_EQ(programAt(-600, 0)->currentProgress(), 0.0);
}

TEST_F(ProgramRecordTest, TimeshiftWindowCountsWholeMinutes) {
  // 119 seconds is one whole minute: the window reaches back 60 seconds.
  cacheTimeshiftLimits({{7, 119}, {8, 3600}});
  // The edge belongs to the window: a start exactly 60 seconds back is still available, and one
  // second more is not. With the 119 seconds taken as they are, the start 61 seconds back would
  // have passed as well.
  EXPECT_TRUE(programAt(-60, 30, 7)->isTimeshiftAvailable());
  EXPECT_FALSE(programAt(-61, 30, 7)->isTimeshiftAvailable());
  // 3600 seconds are 60 whole minutes, so nothing is lost in rounding. The programme lasts 90
  // minutes to be still on air at both starts tried, leaving the window alone to decide.
  EXPECT_TRUE(programAt(-3600, 90, 8)->isTimeshiftAvailable());
  EXPECT_FALSE(programAt(-3601, 90, 8)->isTimeshiftAvailable());
  // Programmes still to come are never time-shifted.
  EXPECT_FALSE(programAt(60, 30, 8)->isTimeshiftAvailable());

  // A current programme of a channel without a limit: not time-shifted, and
  // not recordable whatever the flags say.
  auto current = programFrom(platform::base::format(
      R"({"id": 2, "channelId": 9, "start": %@, "duration": 60, "recordable": true})",
      static_cast<long long>((kStart - 60) * 1000)));
  platform::testing::LogCapture log;
  EXPECT_FALSE(current->isTimeshiftAvailable());
  // The guide's own flag says recordable, so this answer takes in more than isRecordable() does;
  // channel 9 has no entry among the cached limits.
  EXPECT_FALSE(current->isProgramRecordable());
  // A programme that is over is never scheduled for recording, and nobody is asked.
  EXPECT_FALSE(programAt(-7200, 30, 9)->isScheduledForRecording());
}

// The order of the rules matters. An unlocked profile opens everything, even a hidden channel.
// Next a hidden channel locks, whatever the ages. After that a user age of 0 means no limit, and
// otherwise either rating locks when it is above the user's age: 15 against 12 locks, 12 against
// 12 does not.
TEST_F(ProgramRecordTest, ParentalLockTable) {
  const struct {
    std::int64_t userAge;
    std::int64_t programAge;
    std::int64_t channelAge;
    bool channelHidden;
    bool unlocked;
    bool locked;
  } cases[] = {
      {12, 0, 0, false, false, false},
      {12, 15, 0, false, false, true},
      {12, 0, 15, false, false, true},  // the channel's rating counts too
      {12, 12, 12, false, false, false},
      {0, 18, 18, false, false, false},  // no limit set
      {12, 0, 0, true, false, true},     // hidden channel: locked whatever the ratings
      {0, 0, 0, true, false, true},
      {12, 18, 0, true, true, false},    // unlocked profile: nothing is locked
  };
  for (const auto& c : cases) {
    auto user = std::make_shared<KLUser>(Any(1002), Any(1));
    user->setAgeRating(Any(c.userAge));
    user->setParentalyUnlocked(c.unlocked);
    auto channelInfo = KLChannelInfo::initWithDictionary(
        platform::base::Dictionary{{"id", 7}, {"ageRating", c.channelAge}}, nullptr);
    auto userInfo = std::make_shared<KLUserChannelInfo>();
    userInfo->setParentalHidden(c.channelHidden);
    auto channel = KLUserChannel::initWithChannelInfo(channelInfo, userInfo, nullptr);

    auto program = programAt(0, 30);
    program->setAgeRating(c.programAge);
    // The user is set on the programme itself, so the case does not depend on who is signed in.
    program->setActiveUser(user);
    // Copies the channel's rating and its hidden mark onto the programme. isParentalLocked() is
    // then asked without the channel, so a programme that skipped this step would be judged
    // without them.
    program->applyChannelAgeRatingForChannel(channel);
    EXPECT_EQ(program->channelAgeRating(), c.channelAge);
    // The hidden mark is kept as a number, 1 or 0, not as a truth value.
    EXPECT_EQ(program->channelParentalHidden(), c.channelHidden ? 1 : 0);
    EXPECT_EQ(program->isParentalLocked(), c.locked)
        << c.userAge << " " << c.programAge << " " << c.channelAge << " " << c.channelHidden << " " << c.unlocked;
  }

  // Nobody signed in: nothing is locked.
  auto program = programAt(0, 30);
  program->setActiveUser(nullptr);
  // Hidden would lock the programme for a user who is not unlocked, so the false below comes from
  // having no user.
  program->setChannelParentalHidden(1);
  EXPECT_FALSE(program->isParentalLocked());
}

TEST_F(ProgramRecordTest, ApplyingNoChannelChangesNothing) {
  auto program = programAt(0, 30);
  // A rating other than the default, so that resetting it to 0 would be noticed.
  program->setChannelAgeRating(15);
  // Has to exist before the call, or the logged line would be missed.
  platform::testing::LogCapture log;
  program->applyChannelAgeRatingForChannel(nullptr);
  EXPECT_EQ(program->channelAgeRating(), 15);
  EXPECT_TRUE(log.contains("Could not apply channel age rating on program!"));
}

// Only the id counts: the same id with another title is equal, the same title with another id is
// not. Equal records must also give equal hashes, or hashed containers would treat them as
// different.
TEST_F(ProgramRecordTest, EqualityByIdAndProducts) {
  auto a = programFrom(R"({"id": 5, "title": "A"})");
  auto b = programFrom(R"({"id": 5, "title": "B"})");
  auto c = programFrom(R"({"id": 6, "title": "A"})");
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(c.get()));
  EXPECT_FALSE(a->isEqual(nullptr));

  const auto before = a->products();
  // A null product is not dropped; it takes a place in the list, as the size of 1 below shows.
  a->addProduct(nullptr);
  EXPECT_TRUE(before.empty());  // a new list replaced the old one
  EXPECT_EQ(a->products().size(), 1u);
}

// The numbers have a gap: 4, 5 and 6 have no word although 7 does, so a caller cannot treat the
// types as a closed range and must handle the absent word.
TEST(ContentTypesHelperTest, WordsAndTheirReverse) {
  const struct {
    std::uint64_t type;
    std::optional<std::string> word;
  } cases[] = {{1, "PROGRAM"}, {2, "MOVIE"}, {3, "RECORDING"}, {7, "INSTANT"},
               {0, std::nullopt}, {4, std::nullopt}, {5, std::nullopt}, {6, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(KLContentTypesHelper::contentTypeToString(c.type), c.word) << c.type;
  const auto& map = KLContentTypesHelper::contentTypeDictionaryStringMap();
  // The count catches a word added to the reverse map without a matching row in the table above.
  EXPECT_EQ(map.size(), 4u);
  EXPECT_EQ(map["INSTANT"], Any(7));
  EXPECT_EQ(map["RECORDING"], Any(3));
}

}  // namespace
}  // namespace lumidor
