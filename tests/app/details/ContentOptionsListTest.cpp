// The option lists of the details screens, as tables of state -> [(kind,
// enabled)]: programmes of the simulated guide past, on air and to come,
// recordings, films and products.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/middleware/MiddlewareTestSupport.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLThemeManager.h"
#include "details/KLContentOptionsManager.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/Content.h"
#include "platform/base/Clock.h"
#include "platform/foundation/TimeZone.h"
#include "pipeline/ContentInfo.h"
#include "pipeline/ContentMedia.h"
#include "core/JSON.h"
#include "pipeline/Product.h"
#include "middleware/records/KOLContent.h"
#include "sim/ChannelCatalogue.h"

namespace lumidor {
namespace {

using platform::base::Any;
using OptionRow = std::vector<std::pair<std::uint64_t, bool>>;
// Short names for the option types, so the expected tables below stay readable. The underlying
// type is fixed to match the first half of an OptionRow pair. UnmarkFavourite has no short name
// here, and the product test writes it out in full.
enum : std::uint64_t {
  Watch = KLContentOptionActionTypeWatch,
  WatchRecording = KLContentOptionActionTypeWatchRecording,
  WatchLive = KLContentOptionActionTypeWatchLive,
  PlayFromStart = KLContentOptionActionTypePlayFromStart,
  SwitchToChannel = KLContentOptionActionTypeSwitchToChannel,
  Trailer = KLContentOptionActionTypeTrailer,
  Record = KLContentOptionActionTypeRecord,
  RemoveScheduleRecord = KLContentOptionActionTypeRemoveScheduleRecord,
  DeleteRecording = KLContentOptionActionTypeDeleteRecording,
  SetReminder = KLContentOptionActionTypeSetReminder,
  UnsetReminder = KLContentOptionActionTypeUnsetReminder,
  AdoptRecording = KLContentOptionActionTypeAdoptRecording,
  Share = KLContentOptionActionTypeShare,
  Purchase = KLContentOptionActionTypePurchase,
  PurchasePackage = KLContentOptionActionTypePurchasePackage,
  Preorder = KLContentOptionActionTypePreorder,
  MarkFavourite = KLContentOptionActionTypeMarkFavourite,
  Fling = KLContentOptionActionTypeFling,
  RecordSeries = KLContentOptionActionTypeRecordSeries,
  SaveEpisode = KLContentOptionActionTypeSaveEpisode,
  ParentalUnlock = KLContentOptionActionTypeParentalUnlock,
  ParentalLock = KLContentOptionActionTypeParentalLock,
};

// Flattens a list to its (type, enabled) pairs in the order given, so a comparison checks order as
// well as content. No list and an empty list both become an empty row; a test that must tell them
// apart checks the optional itself.
OptionRow optionRowOf(const std::optional<KLContentOptions>& options) {
  OptionRow row;
  if (options) {
    for (const auto& option : *options) row.emplace_back(option->type(), option->enabled());
  }
  return row;
}

// Read from the system clock, not from platform::base::Clock, so a manual clock does not move it.
// Milliseconds since the epoch are the unit of the guide's "start".
long long listNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
constexpr long long kListHourMs = 3600 * 1000;

// Signs a profile in and finds fitting programmes in the simulated guide by predicate, so the
// tables need no fixed ids and hold at whatever time the tests run.
class ContentOptionsList : public testing::MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    user_ = signInProfile();
    // The theme is a shared instance, so each test starts from a known setting: with fling on,
    // lists gain an extra entry and the exact comparisons would fail.
    flingFeature(false);
  }

  static void flingFeature(bool on) {
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(platform::base::Dictionary{{"feature-fling", on ? 1 : 0}},
                                                              true);
  }

  // The first programme of the line-up's first 200 channels (all sold to
  // the profile) in [from, to) that both predicates accept.
  static std::optional<long long> programme(const std::function<bool(const nlohmann::json&)>& channelOk,
                                            const std::function<bool(const nlohmann::json&)>& programmeOk,
                                            long long from, long long to) {
    const auto& catalogue = sim::ChannelCatalogue::shared();
    const auto& channels = catalogue.channels();
    // Both bounds are needed: 200 keeps the search to channels the profile holds, and the size
    // check covers a shorter line-up.
    for (std::size_t i = 0; i < 200 && i < channels.size(); ++i) {
      if (!channelOk(channels[i])) continue;
      // The first match wins, by channel order and then by the catalogue's order within the
      // channel. Nothing found gives nullopt, which the callers assert on before using the id.
      for (const auto& p : catalogue.programmes(channels[i]["id"].get<long long>(), from, to)) {
        if (programmeOk(p)) return p["id"].get<long long>();
      }
    }
    return std::nullopt;
  }
  // A channel counts as having catch-up when the catalogue lists a timeshift limit for it,
  // whatever the length of that limit.
  static bool hasCatchup(const nlohmann::json& channel) {
    for (const auto& limit : sim::ChannelCatalogue::shared().timeshiftLimits()) {
      if (limit["channelId"] == channel["id"]) return true;
    }
    return false;
  }
  // The guide gives the start in milliseconds but the duration in minutes: a start of 1000000 with
  // a duration of 30 ends at 1000000 + 30 * 60000 = 2800000.
  static long long endOf(const nlohmann::json& p) {
    return p["start"].get<long long>() + p["duration"].get<long long>() * 60000;
  }
  static bool video(const nlohmann::json& c) { return c.value("type", "") == "video"; }
  // Leaves out what would change the expected rows: barred programmes, series episodes and ratings
  // from 12 up. An absent "barred" or "ageRating" counts as harmless, but "seriesId" is read with
  // operator[] on a const object, so that key must exist, even if null.
  static bool plain(const nlohmann::json& p) {
    return !p.value("barred", false) && !p["seriesId"].is_string() && p.value("ageRating", 0) < 12;
  }

  // The second argument is the kind of item: 1 is a programme here, while the tests below use 2
  // for a film and 3 for a recording.
  static OptionRow optionsOfProgramme(long long id) {
    return optionRowOf(KLContentOptionsManager::provideOptionsForContentId(Any(id), 1));
  }

  // Kept so that a test can lower the age limit of the signed-in profile.
  std::shared_ptr<KLUser> user_;
};

// The order of the steps matters: the first tables are read with fling off, as SetUp leaves it,
// and the last two after it is turned on, with the programme on air asked about a second time to
// show the difference.
TEST_F(ContentOptionsList, ProgrammesByTheirTimeAndState) {
  // Taken once, so that all the search windows below are measured from the same moment.
  const long long now = listNowMs();
  // The flags the rules read, as the programme record answers them.
  auto record = [](long long id) {
    // A lambda that returns a value cannot use ASSERT, so a failed lookup is noted here and each
    // caller asserts on the pointer before reading it.
    auto program = KLEpgManager::getProgramById(Any(id), nullptr);
    EXPECT_TRUE(program) << id;
    return program;
  };
  // On air, with catch-up: started within the last half hour.
  auto onAir = programme([](const auto& c) { return video(c) && hasCatchup(c); },
                         [&](const auto& p) { return plain(p) && endOf(p) > now + 60000; }, now - kListHourMs / 2, now);
  // The programme must run for more than another minute, so that it does not end between this
  // search and the checks on its options.
  ASSERT_TRUE(onAir);
  auto live = record(*onAir);
  ASSERT_TRUE(live && live->isTimeshiftAvailable()) << "a channel with catch-up";
  // Read from the record instead of assumed: PlayFromStart, and later Fling, are listed either way
  // and are enabled only if the programme may be watched.
  const bool liveWatchable = live->isAvailableForWatching();
  // Keeping it is offered wherever catch-up is.
  EXPECT_EQ(optionsOfProgramme(*onAir),
            (OptionRow{{WatchLive, true}, {PlayFromStart, liveWatchable}, {AdoptRecording, true}, {Share, true}}));

  // Ended, on a channel without catch-up.
  auto past = programme([](const auto& c) { return video(c) && !hasCatchup(c); },
                        [&](const auto& p) { return plain(p) && endOf(p) < now - kListHourMs; }, now - 6 * kListHourMs,
                        now - 3 * kListHourMs);
  // Began three to six hours ago and ended over an hour ago: a start 3.5 hours back with 120
  // minutes fits (ended 1.5 hours ago), with 180 minutes it does not (ended half an hour ago).
  // Without catch-up, AdoptRecording stays in the list but disabled.
  ASSERT_TRUE(past);
  EXPECT_EQ(optionsOfProgramme(*past), (OptionRow{{SwitchToChannel, true}, {AdoptRecording, false}, {Share, true}}));

  // Tomorrow, recordable: record and remind; once both are set, they are undone instead.
  auto future = programme([](const auto& c) { return video(c) && c.value("programRecordable", false); },
                          [](const auto& p) { return plain(p) && p.value("recordable", false); }, now + 20 * kListHourMs,
                          now + 24 * kListHourMs);
  // The search asks for the recordable mark on both the channel and the programme.
  ASSERT_TRUE(future);
  auto coming = record(*future);
  ASSERT_TRUE(coming);
  const bool watchable = coming->isAvailableForWatching();
  // Record needs both the right to watch and a recordable programme, while the reminder needs only
  // the right to watch. A false value still leaves the entry in the row, disabled.
  const bool recordable = watchable && coming->isProgramRecordable();
  EXPECT_EQ(optionsOfProgramme(*future),
            (OptionRow{{SwitchToChannel, true}, {Record, recordable}, {SetReminder, watchable}, {Share, true}}));
  // The undo entries can be checked only where a recording can be scheduled. Both calls must
  // succeed before the list is asked for again.
  if (recordable) {
    ASSERT_TRUE(KLRecordingManager::startRecording(1, Any(*future), nullptr));
    ASSERT_TRUE(KLEpgManager::addReminderForProgramId(Any(*future), Any(300), nullptr));
    // The list is built from the current state on each request: RemoveScheduleRecord stands where
    // Record stood, and UnsetReminder where SetReminder stood.
    EXPECT_EQ(optionsOfProgramme(*future),
              (OptionRow{{SwitchToChannel, true}, {RemoveScheduleRecord, true}, {UnsetReminder, true}, {Share, true}}));
  }

  // A series to come also offers the series recording; never fling or play from start.
  flingFeature(true);
  auto series = programme([](const auto& c) { return video(c) && c.value("programRecordable", false); },
                          [](const auto& p) {
                            // The same limits as plain(), except that a series id is required
                            // here, which plain() rejects.
                            return p["seriesId"].is_string() && !p.value("barred", false) &&
                                   p.value("ageRating", 0) < 12 && p.value("recordable", false);
                          },
                          now + 20 * kListHourMs, now + 24 * kListHourMs);
  ASSERT_TRUE(series);
  auto episode = record(*series);
  ASSERT_TRUE(episode);
  // One condition drives two entries: Record and RecordSeries are enabled or disabled together.
  const bool episodeRecordable = episode->isAvailableForWatching() && episode->isProgramRecordable();
  // Fling is on by now, so this exact comparison also shows that a programme still to come does
  // not get it.
  EXPECT_EQ(optionsOfProgramme(*series), (OptionRow{{SwitchToChannel, true},
                                                     {Record, episodeRecordable},
                                                     {RecordSeries, episodeRecordable},
                                                     {SetReminder, episode->isAvailableForWatching()},
                                                     {Share, true}}));
  // With fling on, a programme on air offers it before Share.
  EXPECT_EQ(optionsOfProgramme(*onAir), (OptionRow{{WatchLive, true},
                                                    {PlayFromStart, liveWatchable},
                                                    {AdoptRecording, true},
                                                    {Fling, liveWatchable},
                                                    {Share, true}}));
}

TEST_F(ContentOptionsList, ALockedProgrammeOffersOnlyTheUnlockAndAMissingOneTheLiveChannel) {
  const long long now = listNowMs();
  // The channel's own rating is at most 1, so with the limit set to 1 below, the lock can come
  // only from the programme's rating.
  auto rated = programme([](const auto& c) { return video(c) && c.value("ageRating", 0) <= 1; },
                         [](const auto& p) { return !p.value("barred", false) && p.value("ageRating", 0) > 1; },
                         now + 20 * kListHourMs, now + 48 * kListHourMs);
  ASSERT_TRUE(rated);
  // The limit has to be lowered before the options are asked for; a programme rated above 1 then
  // loses all its usual entries, even Share, and keeps the unlock alone.
  user_->setAgeRating(Any(1));
  EXPECT_EQ(optionsOfProgramme(*rated), (OptionRow{{ParentalUnlock, true}}));
  // The guide has no such programme: the options of the channel on air (nothing locks it here).
  EXPECT_EQ(optionsOfProgramme(-7), OptionRow{});
  // Kind 5 yields no entries by id. For kind 2 the optional itself is checked on the next line,
  // since optionRowOf would turn "no list" into an empty row.
  EXPECT_EQ(optionRowOf(KLContentOptionsManager::provideOptionsForContentId(Any(1), 5)), OptionRow{});
  EXPECT_FALSE(KLContentOptionsManager::provideOptionsForContentId(Any(1), 2));
}

TEST_F(ContentOptionsList, RecordingsByTheirState) {
  // Unknown: both disabled.
  EXPECT_EQ(optionRowOf(KLContentOptionsManager::provideOptionsForContentUid("no-such-recording", 3)),
            (OptionRow{{WatchRecording, false}, {SaveEpisode, false}}));
  // Lookup by uid gives no list at all for kind 1, unlike an unknown recording of kind 3, which
  // gets a list of disabled entries.
  EXPECT_FALSE(KLContentOptionsManager::provideOptionsForContentUid("x", 1));
  // A recording of the profile that has ended: watch, delete once.
  std::shared_ptr<KLRecording> done;
  // Episodes of a series are passed over, because the row expected below is that of a recording
  // standing on its own, without SaveEpisode.
  for (const auto& recording : KLRecordingManager::getRecordings()) {
    if (recording && recording->isFullyRecorded() && !recording->seriesUid()) {
      done = recording;
      break;
    }
  }
  // Must stop the test here: the lines below dereference both the recording and its optional id.
  ASSERT_TRUE(done) << "the profile has a finished recording";
  EXPECT_EQ(optionRowOf(KLContentOptionsManager::provideOptionsForContentUid(*done->id(), 3)),
            (OptionRow{{WatchRecording, true}, {DeleteRecording, true}}));
  flingFeature(true);
  const auto withFling = optionRowOf(KLContentOptionsManager::provideOptionsForContentUid(*done->id(), 3));
  // The size is asserted first because the next line indexes the row. Fling makes the two entries
  // three and takes the second place.
  ASSERT_EQ(withFling.size(), 3u);
  EXPECT_EQ(withFling[1].first, Fling);
}

// ---- Just after midnight ----

// The options on a manual clock (UTC) moved to just after a midnight.
class ContentOptionsAfterMidnight : public ContentOptionsList {
 protected:
  // The zone and the clock are set before the base SetUp, so that signing in already runs on the
  // manual clock.
  void SetUp() override {
    platform::foundation::TimeZone::setDefault(platform::foundation::TimeZone::utc());
    platform::base::Clock::setCurrent(clock_);
    ContentOptionsList::SetUp();
  }
  void TearDown() override {
    // The clock and the default zone are set for the whole process; left in place, they would
    // carry over into the tests that run afterwards.
    platform::base::Clock::setCurrent(nullptr);
    platform::foundation::TimeZone::setDefault(std::nullopt);
  }

  // The length of the channel's catch-up window, or 0 if it has none, which acrossMidnight takes
  // as "nothing to find".
  static long long timeshiftSeconds(long long channelId) {
    for (const auto& limit : sim::ChannelCatalogue::shared().timeshiftLimits()) {
      if (limit["channelId"].get<long long>() == channelId) return limit["expiration"].get<long long>();
    }
    return 0;
  }

  // A programme of `channelId` begun before a midnight from 2026-04-17 on
  // and still on air a minute after it, inside the channel's catch-up
  // window: the midnight (seconds) and the programme's id.
  static std::optional<std::pair<double, long long>> acrossMidnight(long long channelId) {
    constexpr double kFirstMidnight = 1776470400;  // 2026-04-18 00:00 UTC
    const long long window = timeshiftSeconds(channelId);
    // Tries up to 60 midnights in turn and stops at the first that fits; a window of 0 ends the
    // loop before its first round.
    for (int day = 0; window > 0 && day < 60; ++day) {
      // In UTC each day has 86400 seconds, so day 1 gives 1776470400 + 86400 = 1776556800, again a
      // midnight.
      const double midnight = kFirstMidnight + day * 86400.0;
      const long long at = static_cast<long long>(midnight) * 1000;
      // The search starts 60 seconds inside the window, so the programme is still within it when
      // the clock stands just past midnight. With a window of 7200 seconds, the earliest start is
      // 7140 seconds before midnight and 7142 seconds old at two seconds past.
      const auto begun = sim::ChannelCatalogue::shared().programmes(channelId, at - (window - 60) * 1000, at);
      // Only the last programme begun before midnight is considered; if it does not fit, the next
      // day is tried. One starting at 23:30 fits with 45 minutes (ends 00:15) but not with 30
      // (ends at midnight).
      if (!begun.empty() && !begun.back().value("barred", false) && endOf(begun.back()) > at + 60000) {
        return std::make_pair(midnight, begun.back()["id"].get<long long>());
      }
    }
    return std::nullopt;
  }

  // Created with the fixture, so it exists when SetUp installs it; the test moves it through this
  // same pointer.
  std::shared_ptr<platform::base::ManualClock> clock_ = std::make_shared<platform::base::ManualClock>();
};

// Two seconds after midnight the favourite's programme on air began the day
// before. "Save as recording" is offered wherever catch-up is; the recording
// manager starts it only on a channel he may watch (POP TV is sold in the
// sport subscription, which he does not hold) that records programmes, and
// a refused start is never reported as kept.
TEST_F(ContentOptionsAfterMidnight, WhatIsOfferedToRecordIsRecorded) {
  constexpr long long kPopTv = 104;
  // The search reads only the catalogue and the fixed midnights, so it can fill the cases before
  // the clock has been set to any of them.
  auto firstChannel = [&](const std::function<bool(const nlohmann::json&)>& ok) -> std::optional<long long> {
    const auto& channels = sim::ChannelCatalogue::shared().channels();
    for (std::size_t i = 0; i < 200 && i < channels.size(); ++i) {
      const long long id = channels[i]["id"].get<long long>();
      // 102 to 104 are sold apart; the first three hold the profile's recordings.
      if (id > kPopTv && video(channels[i]) && ok(channels[i]) && acrossMidnight(id)) return id;
    }
    return std::nullopt;
  };
  // "kept" is both the answer expected from adoptRecording and whether a recording must exist
  // afterwards. The two searched cases use opposite defaults for "programRecordable", so a channel
  // without that field fits neither of them.
  struct Case {
    const char* name;
    std::optional<long long> channel;
    bool kept;
  } cases[] = {
      {"a channel he holds that records programmes",
       firstChannel([](const auto& c) { return c.value("programRecordable", false); }), true},
      {"POP TV, which he does not hold", acrossMidnight(kPopTv) ? std::optional(kPopTv) : std::nullopt, false},
      {"a channel he holds that records no programmes",
       firstChannel([](const auto& c) { return !c.value("programRecordable", true); }), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.channel) << "no such programme in the simulated guide";
    // Repeats the search that chose the channel; it gives the same result, now with the midnight
    // and the programme id needed here.
    const auto [midnight, programId] = *acrossMidnight(*c.channel);
    // The clock must move before the guide is asked what is on air, since the managers' answers
    // depend on it.
    clock_->set(platform::base::Date::fromTimeIntervalSince1970(midnight + 2));
    // Found as home finds it on a long press of the channel's card.
    const auto onAir = KLEpgManager::getCurrentProgramForChannelId(Any(*c.channel));
    ASSERT_TRUE(onAir);
    // Ties the two lookups together: the programme the manager finds on air must be the one the
    // catalogue search picked, or the checks below would be about another programme.
    ASSERT_EQ(onAir->id().intValue(), programId);
    ASSERT_TRUE(onAir->isTimeshiftAvailable());
    const OptionRow options = optionsOfProgramme(programId);
    // Searched by type, because the place of the entry and its neighbours are not what this test
    // is about.
    const auto keep = std::find_if(options.begin(), options.end(), [](const auto& o) { return o.first == AdoptRecording; });
    ASSERT_NE(keep, options.end());
    // Expected in all three cases, including the two whose recording is refused just below: the
    // offer follows catch-up, not the outcome.
    EXPECT_TRUE(keep->second) << "offered";
    platform::base::ErrorPtr error;
    // The answer and the stored recording are checked separately, so a "yes" with nothing recorded
    // fails, and so does a "no" that left a recording behind.
    EXPECT_EQ(KLRecordingManager::adoptRecording(Any(programId), &error), c.kept) << "answered";
    EXPECT_EQ(KLRecordingManager::getRecordingByProgramId(Any(programId), nullptr) != nullptr, c.kept) << "recorded";
  }
}

// ---- Products (records made here; no middleware asked) ----

// Each item with a film rated 0, so no parental lock applies.
void withContents(Product& p) {
  // The items are optional; a product without them is left as it is.
  if (!p.items) return;
  for (const auto& item : *p.items) {
    auto info = std::make_shared<ContentInfo>();
    info->parse(*JSON::parse(R"({"id":"5000","title":"Film","ageRating":0})"));
    auto media = std::make_shared<ContentMedia>();
    // The media takes the item's own id, so each item gets a matching one: item "1" yields
    // {"id":"1","contentInfoId":"5000","quality":"sd"}. The contentInfoId must equal the id of the
    // info built above.
    media->parse(*JSON::parse(R"({"id":")" + item->id + R"(","contentInfoId":"5000","quality":"sd"})"));
    item->setContent(Content::make(info, media));
  }
}

// Builds a product that can be consumed now, from an hour ago until 100 hours ahead. "extra" is
// pasted straight after the period, so it must begin with a comma, as in ,"type":"on-demand".
std::shared_ptr<Product> listProduct(const std::string& extra) {
  const long long now = listNowMs();
  auto p = std::make_shared<Product>();
  const std::string periods = R"("consumptionPeriod":{"from":)" + std::to_string(now - kListHourMs) + R"(,"to":)" +
                              std::to_string(now + 100 * kListHourMs) + "}";
  p->parse(*JSON::parse("{" + periods + extra + "}"));
  withContents(*p);
  return p;
}

TEST_F(ContentOptionsList, ProductsByPurchaseStateAndConfiguration) {
  // The configuration is shared and decides whether buying entries appear at all, so the test sets
  // it itself and turns it off again for its last check.
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.PURCHASE_OPTION_VISIBLE", true}}, true);
  const long long now = listNowMs();
  // Open from an hour ago to an hour ahead. Without this text a product has no purchase period,
  // which is what the third case uses.
  const std::string inPeriod = R"(,"purchasePeriod":{"from":)" + std::to_string(now - kListHourMs) + R"(,"to":)" +
                               std::to_string(now + kListHourMs) + "}";
  const std::string terms =
      R"(,"purchaseInfo":[{"clientPurchaseEnabled":true,"priceList":[{"price":{"value":3,"type":"currency"}}]}])";
  // The cases differ in one point each: one item gives Purchase, two items give PurchasePackage,
  // and the same priced product without a purchase period gives neither.
  struct Case {
    const char* name;
    std::shared_ptr<Product> product;
    OptionRow options;
  } cases[] = {
      {"priced, in its purchase period", listProduct(R"(,"type":"on-demand","items":[{"id":"1","type":"on-demand"}])" +
                                                 inPeriod + terms),
       {{MarkFavourite, true}, {Purchase, true}}},
      {"a package", listProduct(R"(,"type":"on-demand","items":[{"id":"1","type":"on-demand"},{"id":"2","type":"on-demand"}])" +
                            inPeriod + terms),
       {{MarkFavourite, true}, {PurchasePackage, true}}},
      {"outside its purchase period", listProduct(R"(,"type":"on-demand","items":[{"id":"1","type":"on-demand"}])" + terms),
       {{MarkFavourite, true}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(optionRowOf(KLContentOptionsManager::provideOptionsForProduct(c.product)), c.options) << c.name;
  }
  // The same product as the first case, but bought and marked as a favourite: Purchase gives way
  // to Watch, Share and Fling, and the favourite entry turns into its removal.
  auto bought = listProduct(R"(,"type":"on-demand","items":[{"id":"1","type":"on-demand"}])" + inPeriod + terms);
  bought->setIsPurchased(true);
  bought->setIsFavourited(true);
  flingFeature(true);
  EXPECT_EQ(optionRowOf(KLContentOptionsManager::provideOptionsForProduct(bought)),
            (OptionRow{{KLContentOptionActionTypeUnmarkFavourite, true}, {Watch, true}, {Share, true}, {Fling, true}}));
  // Pre-order: starts later.
  auto later = std::make_shared<Product>();
  // Parsed directly because listProduct would add a consumption period that has already begun;
  // this one begins in an hour, which makes the offer Preorder instead of Purchase.
  later->parse(*JSON::parse(R"({"consumptionPeriod":{"from":)" + std::to_string(now + kListHourMs) + R"(,"to":)" +
                            std::to_string(now + 9 * kListHourMs) + "}" + terms + R"(,"items":[{"id":"1","type":"on-demand"}]})"));
  withContents(*later);
  EXPECT_EQ(optionRowOf(KLContentOptionsManager::provideOptionsForProduct(later)), (OptionRow{{MarkFavourite, true}, {Preorder, true}}));
  // Only the setting changes, not the product, so the loss of Preorder is due to it alone. The
  // favourite entry does not depend on it.
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.PURCHASE_OPTION_VISIBLE", false}}, true);
  EXPECT_EQ(optionRowOf(KLContentOptionsManager::provideOptionsForProduct(later)), (OptionRow{{MarkFavourite, true}}));
}

// A film's list beside its product: outside the held subscriptions only the
// trailer rule and Share; a product whose consumption is over loses Watch
// and Share; a bought or free consumable product always gets Watch.
TEST_F(ContentOptionsList, AFilmsOptionsBesideItsProduct) {
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.PURCHASE_OPTION_VISIBLE", true}}, true);
  const long long now = listNowMs();
  const std::string item = R"(,"type":"on-demand","items":[{"id":"1","type":"on-demand"}])";
  // Ran from nine hours ago to one hour ago, so it is over now.
  const std::string over = R"(,"consumptionPeriod":{"from":)" + std::to_string(now - 9 * kListHourMs) + R"(,"to":)" +
                           std::to_string(now - kListHourMs) + "}";
  // Used where listProduct does not fit, since that one sets a current consumption period of its
  // own. Here "extra" comes first in the object, so substr(1) drops its leading comma; it must not
  // be empty.
  auto product = [&](const std::string& extra, bool bought, std::optional<std::string> subscription) {
    auto p = std::make_shared<Product>();
    p->parse(*JSON::parse("{" + extra.substr(1) + "}"));
    withContents(*p);
    p->setIsPurchased(bought);
    if (subscription) p->setSubscriptionId(*subscription);
    return p;
  };
  struct Case {
    const char* name;
    std::shared_ptr<Product> product;
    // Set only where the whole row is known. The other cases are checked just for the presence of
    // Watch and Share.
    std::optional<OptionRow> exactly;  // else only the checks below
    bool watch;
    bool share;
  } cases[] = {
      {"a subscription not held", listProduct(item), OptionRow{{Trailer, false}, {Share, true}}, false, true},
      {"bought, its consumption over", product(item + over, true, std::nullopt), std::nullopt, false, false},
      {"bought and consumable", listProduct(item), std::nullopt, true, true},
  };
  // listProduct takes neither a subscription nor a bought mark, so these are added before the
  // loop. The cases hold pointers, so the loop sees the changes.
  cases[0].product->setSubscriptionId(std::string("sub-nobody-holds"));
  cases[2].product->setIsPurchased(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each product here has one item, and withContents gave it a film; front() relies on that.
    const auto content = c.product->contentItems().front();
    ASSERT_TRUE(content);
    const OptionRow row = optionRowOf(KLContentOptionsManager::provideOptionsForContent(content, c.product, 2));
    if (c.exactly) {
      EXPECT_EQ(row, *c.exactly);
    }
    auto has = [&](std::uint64_t type) {
      return std::any_of(row.begin(), row.end(), [&](const auto& o) { return o.first == type; });
    };
    EXPECT_EQ(has(Watch), c.watch);
    EXPECT_EQ(has(Share), c.share);
    // The film's own list offers no Watch here: the product's appends it.
    if (c.watch) {
      EXPECT_EQ(row.back(), (std::pair<std::uint64_t, bool>{Watch, true}));
    }
  }
}

TEST_F(ContentOptionsList, OptionsCarryTheirTitlesIconsAndHandlers) {
  const auto watch = KLContentOptionAction::initWithType(Watch, true);
  EXPECT_EQ(watch->title(), "Watch");
  EXPECT_EQ(watch->icon(), "contentOptionsWatchAction");
  EXPECT_EQ(watch->selectorString(), "contentOptionActionWatch:");
  EXPECT_EQ(watch->description(), "Content Option Action: Watch");
  // Different types may share a handler: a pre-order goes through the one for purchases.
  EXPECT_EQ(KLContentOptionAction::initWithType(Preorder, false)->selectorString(), "contentOptionActionPurchase:");
  // A type without texts of its own still yields an object, whose title and handler are empty, so
  // a caller has to check both before using them.
  const auto beyond = KLContentOptionAction::initWithType(25, true);
  EXPECT_FALSE(beyond->title());
  EXPECT_FALSE(beyond->selectorString());
}

TEST_F(ContentOptionsList, AContentSelectionOutsideItsMediaIsNotPurchased) {
  auto info = std::make_shared<ContentInfo>();
  info->parse(*JSON::parse(R"({"id":"5000","title":"Film"})"));
  // The empty braces give the film no media, so no selection can point at one. The answer must
  // then be "not purchased", without reading from the empty list.
  auto content = KOLContent::initWithContentInfo(KLContentInfoPtr(info), {});
  EXPECT_FALSE(KLContentOptionsManager::isContentPurchased(*content));
}

}  // namespace
}  // namespace lumidor
