// The recording, reminder and bookmark records: their key tables, type
// words, derived reads and the views over them.
#include <gtest/gtest.h>

#include <memory>

#include "core/KLCacheManager.h"
#include "middleware/records/KLBookmark.h"
#include "middleware/records/KLBookmarkTypesHelper.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLQuota.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLRecordingInfo.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/records/KLReminderTypesHelper.h"
#include "middleware/records/KLSeriesRecordings.h"
#include "middleware/records/KLUserRecordingsData.h"
#include "middleware/records/KLUserReminder.h"
#include "platform/base/Clock.h"
#include "platform/foundation/JSON.h"
#include "middleware/records/KLMediaResource.h"
#include "support/JsonText.h"

namespace lumidor {
namespace {

using lumidor_test::anyFromJson;
using platform::base::Any;
using platform::base::Date;

// Turns JSON text into a recording record. The check is an EXPECT, so a failed mapping is reported
// with its error text but the null pointer still goes back, and callers guard with ASSERT_TRUE
// before reading it. Tests that want the mapping to fail call initWithDictionary themselves, as
// this helper would count that as a test failure.
KLRecordingInfoPtr recordingFrom(const char* text) {
  platform::base::ErrorPtr error;
  auto info = KLRecordingInfo::initWithDictionary(anyFromJson(text), &error);
  EXPECT_TRUE(info) << (error ? error->localizedDescription() : "");
  return info;
}

// A manual clock for the time-dependent reads.
class RecordingRecordsTest : public ::testing::Test {
 protected:
  // The current clock is shared state outside the fixture, so it is replaced before each test and
  // cleared afterwards. Without the clearing, a later test would go on reading this fixture's
  // frozen time.
  void SetUp() override { platform::base::Clock::setCurrent(clock_); }
  void TearDown() override { platform::base::Clock::setCurrent(nullptr); }

  // 2023-11-14 22:13:20 UTC, a whole second, so offsets of one second on either side are exact in
  // a double.
  static constexpr double kNow = 1700000000.0;
  std::shared_ptr<platform::base::ManualClock> clock_ =
      std::make_shared<platform::base::ManualClock>(Date::fromTimeIntervalSince1970(kNow));
};

TEST_F(RecordingRecordsTest, RecordingTypeWordsAndTexts) {
  struct Case {
    const char* answer;
    std::uint64_t type;
    const char* text;
  };
  // Words match with their case, so "pr" is not "PR". The JSON number 1 is not taken as type code
  // 1 either. An unknown word, a wrong kind, null and a missing key all give 0 and still leave a
  // usable record, unlike a title of the wrong kind.
  const Case cases[] = {
      {R"({"recordingType": "PR"})", 1, "Program"},       {R"({"recordingType": "IN"})", 2, "Instant"},
      {R"({"recordingType": "EPG"})", 3, "Timeshift"},    {R"({"recordingType": "SERIES"})", 4, "Series"},
      {R"({"recordingType": "pr"})", 0, "Undefined"},     {R"({"recordingType": 1})", 0, "Undefined"},
      {R"({"recordingType": null})", 0, "Undefined"},     {R"({})", 0, "Undefined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto info = recordingFrom(c.answer);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type(), c.type);
    EXPECT_EQ(KLRecordingInfo::recordingTypeDescription(info->type()), c.text);
  }
}

// Reads a full object, then an empty one, then two that must fail. The "unknown" key holds a
// nested object to show that keys outside the table are passed over rather than failing the
// mapping.
TEST_F(RecordingRecordsTest, ReadsEveryKeyOfTheRecordingObject) {
  auto info = recordingFrom(R"({"idRecording": 9001, "idChannel": 2, "idProgram": "5003", "title": "Reka",
      "recordingType": "SERIES", "parentalRating": 12, "start": 1000, "end": 1500, "seriesUid": "s-reka",
      "mediaResources": [{"src": "http://x/a.m3u8", "protocolStack": "hls", "profiles": "mobile-device"}],
      "unknown": {"ignored": true}})");
  ASSERT_TRUE(info);
  // The recording id comes out as text even though the JSON holds a number, while the channel and
  // programme ids are Any values. The programme id arrives as the text "5003" and must still
  // compare equal to the number 5003.
  EXPECT_EQ(info->id(), "9001");
  EXPECT_EQ(info->channelId(), Any(2));
  EXPECT_EQ(info->programId(), Any(5003));
  EXPECT_EQ(info->title(), "Reka");
  EXPECT_EQ(info->parentalRating(), 12);
  EXPECT_EQ(info->seriesUid(), "s-reka");
  // Dates in the JSON are milliseconds since 1970: 1000 becomes 1.0 second and 1500 becomes 1.5,
  // so the fraction of a second must survive the division.
  EXPECT_EQ(info->startDate(), Date::fromTimeIntervalSince1970(1.0));
  EXPECT_EQ(info->endDate(), Date::fromTimeIntervalSince1970(1.5));
  ASSERT_EQ(info->mediaResources().size(), 1u);
  EXPECT_EQ(info->mediaResources()[0]->originSrc(), "http://x/a.m3u8");
  EXPECT_TRUE(info->mediaResources()[0]->isHls());
  EXPECT_EQ(info->startDelta(), 0.0);

  // No key is required. An empty object maps to a record whose id and dates are absent and whose
  // resource list is empty, not null.
  auto empty = recordingFrom("{}");
  EXPECT_FALSE(empty->id());
  EXPECT_FALSE(empty->startDate());
  EXPECT_TRUE(empty->mediaResources().empty());
  // A value of the wrong kind fails the whole record.
  EXPECT_FALSE(KLRecordingInfo::initWithDictionary(anyFromJson(R"({"title": {"x": 1}})"), nullptr));
  EXPECT_FALSE(KLRecordingInfo::initWithDictionary(anyFromJson(R"({"mediaResources": 5})"), nullptr));
}

TEST_F(RecordingRecordsTest, RunningAndFullyRecordedFollowTheClock) {
  // Builds a view over a record with only a type and an end date, the end given in seconds from
  // the frozen now. The local record pointer is gone when the view is read, so the view has to
  // keep the record alive. No start date is set, which shows these two reads do not need one.
  auto at = [](std::uint64_t type, double endOffset) {
    auto info = std::make_shared<KLRecordingInfo>();
    info->setType(type);
    info->setEndDate(Date::fromTimeIntervalSince1970(kNow + endOffset));
    return KLRecording::initWithData(info);
  };
  // The same future end counts as running for type 2 and not for type 1, so both the type and the
  // end date decide.
  EXPECT_TRUE(at(2, 1)->isInstantRecordingRunning());
  EXPECT_FALSE(at(1, 1)->isInstantRecordingRunning());
  EXPECT_FALSE(at(2, 1)->isFullyRecorded());
  // Ending exactly now: neither running nor fully recorded.
  EXPECT_FALSE(at(2, 0)->isInstantRecordingRunning());
  EXPECT_FALSE(at(2, 0)->isFullyRecorded());
  EXPECT_TRUE(at(2, -1)->isFullyRecorded());
  EXPECT_FALSE(at(2, -1)->isInstantRecordingRunning());
  // Without an end date there is nothing to compare with the clock, so both answers are false
  // rather than one being the opposite of the other.
  auto noEnd = KLRecording::initWithData(std::make_shared<KLRecordingInfo>());
  EXPECT_FALSE(noEnd->isInstantRecordingRunning());
  EXPECT_FALSE(noEnd->isFullyRecorded());
}

TEST_F(RecordingRecordsTest, DurationText) {
  struct Case {
    std::optional<double> start, end;
    const char* text;
  };
  const double eight = 1700078400.0;  // 20:00:00 UTC
  // 5415 seconds is 3600 + 30 * 60 + 15, hence "1h 30m 15s". Part seconds are cut, not rounded:
  // 45.9 stays 45. Hours are not carried into days, so 30 * 3600 seconds reads "30h".
  const Case cases[] = {
      {eight, eight + 5415, "1h 30m 15s"},
      {eight, eight + 45, "0h 0m 45s"},
      {eight, eight + 45.9, "0h 0m 45s"},
      {eight, eight, "0h 0m 0s"},
      {eight, eight + 30 * 3600, "30h 0m 0s"},
      // Without either date there is no length to tell.
      {std::nullopt, eight, ""},
      {eight, std::nullopt, ""},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto info = std::make_shared<KLRecordingInfo>();
    // The setter is skipped for an empty optional, so the record really lacks that date instead of
    // holding some zero date.
    if (c.start) info->setStartDate(Date::fromTimeIntervalSince1970(*c.start));
    if (c.end) info->setEndDate(Date::fromTimeIntervalSince1970(*c.end));
    EXPECT_EQ(KLRecording::initWithData(info)->getFormattedDurationString(), c.text);
  }
}

TEST_F(RecordingRecordsTest, ViewReadsThroughAndDescribesItself) {
  auto info = recordingFrom(R"({"idRecording": "7", "idChannel": 3, "idProgram": 44, "title": "Dnevnik",
      "recordingType": "PR", "start": 1700078400000, "end": 1700082015000})");
  auto recording = KLRecording::initWithData(info);
  EXPECT_EQ(recording->recordingInfo(), info);
  // Changed after the view was made: the new title shows only because the view reads the shared
  // record each time and holds no copy of its own.
  info->setTitle("Vreme");
  EXPECT_EQ(recording->title(), "Vreme");
  // The dates print in UTC. The two millisecond values lie 3,615,000 apart, which is 3615 seconds
  // or 1h 0m 15s. The text starts with a newline and ends without one.
  EXPECT_EQ(recording->description(),
            "\nRecording: Vreme\nChannel id: 3\nProgram id: 44\nStart date: 2023-11-15 20:00:00 +0000\n"
            "End date: 2023-11-15 21:00:15 +0000\nDuration: 1h 0m 15s\nType: Program");
}

TEST_F(RecordingRecordsTest, QuotaReadsNestedKeys) {
  // Each value sits two levels deep, group first and then "free" or "limit". Groups the answer
  // leaves out read as null values and do not fail the record, so callers have to expect null
  // here.
  auto quota = KLQuota::initWithDictionary(anyFromJson(R"({"permanent": {"free": 3, "limit": 10}})"), nullptr);
  ASSERT_TRUE(quota);
  EXPECT_EQ(quota->pernamentFree(), Any(3));
  EXPECT_EQ(quota->pernamentLimit(), Any(10));
  EXPECT_TRUE(quota->temporaryFree().isNull());
  EXPECT_TRUE(quota->temporaryLimit().isNull());
  EXPECT_TRUE(quota->seriesFree().isNull());
  EXPECT_TRUE(quota->seriesLimit().isNull());
}

// The maps are handed over empty and filled afterwards, so the look-ups through the data object
// succeed only if it shares them with the caller. Any later change by either side is seen by the
// other.
TEST_F(RecordingRecordsTest, UserRecordingsDataSharesItsMaps) {
  auto all = std::make_shared<KLRecordingIdMap>();
  auto programs = std::make_shared<KLRecordingIdMap>();
  auto instants = std::make_shared<KLRecordingIdMap>();
  auto data = KLUserRecordingsData::initWithData(all, programs, instants);
  // setObject takes the value first and the key second. In all three maps the value is the
  // recording id; the key is a recording id, a programme id or, in the third map, the number 1.
  all->setObject("9001", Any("9001"));
  programs->setObject("9001", Any(5001));
  instants->setObject("9002", Any(1));
  EXPECT_EQ(data->allUserRecordingsMap()->objectForKey(Any("9001")), "9001");
  EXPECT_EQ(data->programRecordingsMap()->objectForKey(Any(5001)), "9001");
  EXPECT_EQ(data->instantRecordingsMap()->objectForKey(Any(1)), "9002");
  // Removal goes by value, so a recording can be dropped by its id without knowing the key it was
  // stored under.
  instants->removeObjectsWithValue("9002");
  EXPECT_EQ(data->instantRecordingsMap()->count(), 0u);
}

// The series view resolves ids through the recording manager, which finds
// the records in the memory cache.
TEST_F(RecordingRecordsTest, SeriesTitleAndEpisodes) {
  // Only e1 and e3 are cached. The series below also lists e2, which stays unresolved.
  for (const char* id : {"e1", "e3"}) {
    auto info = std::make_shared<KLRecordingInfo>();
    info->setId(std::string(id));
    info->setTitle(std::string("Episode ") + id);
    KLRecordingRequestsSupport::cacheRecording(info);
  }
  auto seriesInfo = KLSeriesRecordingsInfo::initWithDictionary(anyFromJson(R"({"seriesUid": "s-1", "channelId": 2})"), nullptr);
  seriesInfo->setEpisodes({Any("e1"), Any("e2"), Any("e3")});
  auto series = KLSeriesRecordings::initWithData(seriesInfo);
  EXPECT_EQ(series->seriesUid(), "s-1");
  EXPECT_EQ(series->channelId(), Any(2));
  const auto episodes = series->episodes();
  // An id that finds no record is left out, not returned as a null entry, and the others keep
  // their order. Positions in this list therefore need not match positions in the id list.
  ASSERT_EQ(episodes.size(), 2u);
  EXPECT_EQ(episodes[0]->id(), "e1");
  EXPECT_EQ(episodes[1]->id(), "e3");

  EXPECT_EQ(series->seriesTitle(), "Episode e1");
  // Kept once found.
  KLCacheManager::sharedInstance().removeObjectForKey(KLRecordingRequestsSupport::recordingCacheKey("e1"),
                                                     KLCacheType::RECORDINGS);
  // With e1 out of the cache, a new look-up would pass over it and give "Episode e3". The
  // unchanged answer shows that the first title was stored.
  EXPECT_EQ(series->seriesTitle(), "Episode e1");

  // A title set by a screen wins without a look-up.
  auto own = std::make_shared<KLSeriesRecordingsInfo>();
  own->setSeriesTitle(std::string("Moja serija"));
  own->setEpisodes({Any("missing")});
  EXPECT_EQ(KLSeriesRecordings::initWithData(own)->seriesTitle(), "Moja serija");
  // Nothing found: no title, and no cached one either.
  auto unresolved = std::make_shared<KLSeriesRecordingsInfo>();
  unresolved->setEpisodes({Any("missing")});
  EXPECT_FALSE(KLSeriesRecordings::initWithData(unresolved)->seriesTitle());
}

TEST_F(RecordingRecordsTest, ReminderReadsItsKeys) {
  auto reminder = KLUserReminder::initWithDictionary(
      anyFromJson(R"({"type": "AUTOSWITCH", "idChannel": 5, "idProgram": 77, "activationTime": 300, "start": 1000,
               "title": "Dnevnik"})"),
      nullptr);
  ASSERT_TRUE(reminder);
  // The word becomes a type code, and "start" is in milliseconds as it is for recordings, so 1000
  // is one second after 1970.
  EXPECT_EQ(reminder->type(), KLReminderTypeAutoswitch);
  EXPECT_EQ(reminder->channelId(), Any(5));
  EXPECT_EQ(reminder->programId(), Any(77));
  EXPECT_EQ(reminder->activationTime(), Any(300));
  EXPECT_EQ(reminder->startDate(), Date::fromTimeIntervalSince1970(1.0));
  EXPECT_EQ(reminder->title(), "Dnevnik");
  for (const char* word : {R"({"type": "NORMAL"})", R"({"type": "normal"})", R"({})"}) {
    auto other = KLUserReminder::initWithDictionary(anyFromJson(word), nullptr);
    // The expected code follows the upper-case word alone: "NORMAL" gives 2, while "normal" and a
    // missing type give 0. The request that sets a reminder sends the word in lower case, so that
    // spelling cannot be read back through this table.
    EXPECT_EQ(other->type(), std::string(word).find("NORMAL") != std::string::npos ? 2u : 0u) << word;
  }
}

TEST_F(RecordingRecordsTest, ReminderExpiryDividesTheActivationTimeByThree) {
  struct Case {
    long long activationTime;
    double secondsAfterStart;
    bool expired;
  };
  // A reminder expires once the clock passes its start plus activationTime / 3 minutes, in
  // whole-number division. For -7 the quotient is -2, so the limit lies 120 seconds before the
  // start: at -121 it is still ahead, at -119 it is past. Rounding down to -3 would put the limit
  // at -180 and make both of those cases expired.
  const Case cases[] = {
      {300, 0, false},           // starts now
      {300, 100 * 60, false},    // 300 / 3 = 100 minutes: not yet
      {300, 101 * 60, true},     // 101 minutes after the start
      {0, 0, false},             // exactly at the start
      {0, 1, true},              // as soon as the start has passed
      {2, 1, true},              // 2 / 3 = 0 minutes
      {-7, -121, false},         // -7 / 3 = -2 minutes (toward zero): two
      {-7, -119, true},          // minutes before a start still ahead
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.activationTime << " @ " << c.secondsAfterStart);
    KLUserReminder reminder;
    reminder.setActivationTime(Any(c.activationTime));
    // The offset is subtracted, so a positive value puts the start in the past and -121 puts it
    // 121 seconds ahead of the frozen now.
    reminder.setStartDate(Date::fromTimeIntervalSince1970(kNow - c.secondsAfterStart));
    EXPECT_EQ(reminder.hasExpired(), c.expired);
  }
  KLUserReminder noStart;
  EXPECT_FALSE(noStart.hasExpired());
}

TEST_F(RecordingRecordsTest, ReminderOfAProgramme) {
  platform::base::ErrorPtr error;
  auto program = KLProgram::initWithDictionary(
      anyFromJson(R"({"id": 55, "channelId": 7, "title": "Dnevnik", "start": 1700078400000, "duration": 30})"), &error);
  ASSERT_TRUE(program);
  // Title, channel, programme id and start are taken from the programme; the activation time comes
  // from the caller, and the type is set to normal without being asked for.
  auto reminder = KLUserReminder::initWithData(program, Any(300));
  EXPECT_EQ(reminder->type(), KLReminderTypeNormal);
  EXPECT_EQ(reminder->title(), "Dnevnik");
  EXPECT_EQ(reminder->channelId(), Any(7));
  EXPECT_EQ(reminder->programId(), Any(55));
  EXPECT_EQ(reminder->startDate(), Date::fromTimeIntervalSince1970(1700078400.0));
  EXPECT_EQ(reminder->activationTime(), Any(300));
}

TEST_F(RecordingRecordsTest, TypeWordsOfRemindersAndBookmarks) {
  EXPECT_EQ(KLReminderTypesHelper::reminderTypeToString(1), "AUTOSWITCH");
  EXPECT_EQ(KLReminderTypesHelper::reminderTypeToString(2), "NORMAL");
  // A code without a word gives an empty optional, not an empty string, so callers can tell that
  // there is nothing to send.
  EXPECT_FALSE(KLReminderTypesHelper::reminderTypeToString(0));
  EXPECT_EQ(KLReminderTypesHelper::reminderTypeDictionaryStringMap(),
            (platform::base::Dictionary{{"AUTOSWITCH", 1}, {"NORMAL", 2}}));
  EXPECT_EQ(KLBookmarkTypesHelper::bookmarkTypeToString(1), "AUTO");
  EXPECT_EQ(KLBookmarkTypesHelper::bookmarkTypeToString(2), "MANUAL");
  EXPECT_FALSE(KLBookmarkTypesHelper::bookmarkTypeToString(3));
  EXPECT_EQ(KLBookmarkTypesHelper::bookmarkTypeDictionaryStringMap(),
            (platform::base::Dictionary{{"AUTO", 1}, {"MANUAL", 2}}));
}

TEST_F(RecordingRecordsTest, BookmarkReadsItsKeysButNotItsId) {
  auto bookmark = KLBookmark::initWithDictionary(
      anyFromJson(R"({"id": 99, "type": "MANUAL", "contentUid": "film-1", "offset": 125, "subtitleLanguage": "sl",
               "audioLanguage": "en"})"),
      nullptr);
  ASSERT_TRUE(bookmark);
  // The id in the answer is ignored on purpose of the key table: the bookmark list request numbers
  // the bookmarks itself, counting from 0 over all pages.
  EXPECT_TRUE(bookmark->id().isNull());
  EXPECT_EQ(bookmark->type(), KLBookmarkTypeManual);
  EXPECT_EQ(bookmark->contentUid(), "film-1");
  EXPECT_EQ(bookmark->offset(), Any(125));
  EXPECT_EQ(bookmark->subtitleLanguage(), "sl");
  EXPECT_EQ(bookmark->audioLanguage(), "en");

  // The last two arguments are both optional strings and easily swapped: the subtitle language
  // comes first, then the audio language.
  auto made = KLBookmark::initWithData(Any(1042), KLBookmarkTypeAuto, std::string("rec-1"), Any(60), std::nullopt,
                                       std::string("de"));
  // The text gives the type as its number, 1 for an automatic bookmark, and leaves the languages
  // out.
  EXPECT_EQ(made->description(), "\nBookmark\nId: 1042\nContent Uid: rec-1\nType: 1\nOffset: 60\nType: 1\n");
  EXPECT_EQ(made->audioLanguage(), "de");
  EXPECT_FALSE(made->subtitleLanguage());
}

}  // namespace
}  // namespace lumidor
