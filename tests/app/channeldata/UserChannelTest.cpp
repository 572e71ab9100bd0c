// KLUserChannel, KLUserChannelCategory and KLMosaicData: user-first values,
// the parental lock with mosaics (cycles included), availability, the kept
// mobile-HLS answer, and the category edit table.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/channeldata/ChannelTestSupport.h"
#include "channeldata/KLMosaicData.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "middleware/records/KLChannelCategoryInfo.h"
#include "middleware/records/KLChannelInfo.h"
#include "middleware/records/KLMosaicDataInfo.h"
#include "middleware/records/KLUserChannelInfo.h"
#include "middleware/records/KLMediaResource.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Array;
using testing::jsonAny;

// EXPECT is used because ASSERT needs a function returning void; a failed parse is recorded and
// the null pointer still goes back to the caller.
std::shared_ptr<KLChannelInfo> channelInfo(const std::string& text) {
  auto info = KLChannelInfo::initWithDictionary(jsonAny(text), nullptr);
  EXPECT_TRUE(info);
  return info;
}
std::shared_ptr<KLUserChannelInfo> userInfo(const std::string& text) {
  auto info = KLUserChannelInfo::initWithDictionary(jsonAny(text), nullptr);
  EXPECT_TRUE(info);
  return info;
}

TEST(UserChannelValuesTest, UserSettingsWinEvenWhenEmpty) {
  auto channel = channelInfo(
      R"({"id": 7, "uid": "u7", "name": "Kanal", "number": 4, "type": "video", "icon": "http://i/7.png", "ageRating": 12,
          "hd": true, "timeshift": true, "instantRecordable": true, "programRecordable": false,
          "audioLanguage": "slv", "subtitleLanguage": "eng", "streams": []})");
  // With no user record, every value below has to come from the channel itself, including "video"
  // read as type 1.
  const KLUserChannel plain(channel, nullptr, nullptr);
  EXPECT_EQ(plain.id(), Any(7));
  EXPECT_EQ(plain.uid(), std::optional<std::string>("u7"));
  EXPECT_EQ(plain.name(), std::optional<std::string>("Kanal"));
  EXPECT_EQ(plain.number(), Any(4));
  EXPECT_EQ(plain.audioLanguage(), std::optional<std::string>("slv"));
  EXPECT_EQ(plain.subtitleLanguage(), std::optional<std::string>("eng"));
  EXPECT_EQ(plain.type(), 1u);
  EXPECT_EQ(plain.iconUrl(), std::optional<std::string>("http://i/7.png"));
  EXPECT_EQ(plain.ageRating(), 12);
  EXPECT_TRUE(plain.isHD());
  EXPECT_TRUE(plain.isInstantRecordable());
  EXPECT_FALSE(plain.isProgramRecordable());
  EXPECT_FALSE(plain.parentalHidden());
  ASSERT_TRUE(plain.mosaicData());  // present even without a mosaic record
  // Reached only when the pointer is set, since the ASSERT above ends the test on null. A channel
  // without a mosaic therefore gives an object with no matrix and an empty id list.
  EXPECT_FALSE(plain.mosaicData()->matrix());
  EXPECT_TRUE(plain.mosaicData()->channelIds().empty());

  // Same channel, now with user settings. An empty string counts as a set value, so "" hides
  // "Kanal" and "eng" just as 99 hides 4.
  const KLUserChannel mine(channel,
                           userInfo(R"({"id": 7, "name": "", "number": 99, "parentalHidden": true,
                                        "audioLanguage": "deu", "subtitleLanguage": ""})"),
                           nullptr);
  EXPECT_EQ(mine.name(), std::optional<std::string>(""));  // no fallback to the channel's name
  EXPECT_EQ(mine.channelName(), std::optional<std::string>(""));
  EXPECT_EQ(mine.number(), Any(99));
  EXPECT_EQ(mine.channelAudioLanguage(), std::optional<std::string>("deu"));
  EXPECT_EQ(mine.subtitleLanguage(), std::optional<std::string>(""));
  EXPECT_TRUE(mine.parentalHidden());
}

TEST(UserChannelValuesTest, TheMobileHlsAnswerIsKept) {
  auto channel = channelInfo(
      R"({"id": 1, "streams": [{"src": "http://s/a.m3u8", "protocolStack": "hls", "profiles": "stb"}]})");
  const KLUserChannel record(channel, nullptr, nullptr);
  // This call must come before the flag changes, because it produces the false that the record
  // then keeps.
  EXPECT_FALSE(record.hasMobileResourcesInHls());
  channel->mediaResources()[0]->setIsMobileMedia(true);
  EXPECT_FALSE(record.hasMobileResourcesInHls());  // the first answer stands
  // A new record on the same channel answers true, which shows that the flag did take effect and
  // that the false above was the kept answer.
  EXPECT_TRUE(KLUserChannel(channel, nullptr, nullptr).hasMobileResourcesInHls());
}

TEST(UserChannelCategoryTest, EditTable) {
  struct Case {
    const char* name;
    // Takes the category by reference, so the edit acts on the object the loop then checks.
    std::function<void(KLUserChannelCategory&)> edit;
    Array expected;
  };
  // Each row starts from 1, 2, 3. A reorder first takes the id out and then counts the index in
  // what is left: moving 1 to index 2 turns 2, 3 into 2, 3, 1. An index past the end, such as 40,
  // appends, and an id that was not listed is simply inserted.
  const Case cases[] = {
      {"add appends", [](auto& c) { c.addChannelById(Any(9)); }, {1, 2, 3, 9}},
      {"add twice keeps both", [](auto& c) { c.addChannelById(Any(2)); }, {1, 2, 3, 2}},
      {"add twice then remove removes both",
       [](auto& c) {
         // The list is now 1, 2, 3, 2; the removal drops both 2s, the original one included, and
         // leaves 1, 3.
         c.addChannelById(Any(2));
         c.removeChannelById(Any(2));
       },
       {1, 3}},
      {"remove of a missing id", [](auto& c) { c.removeChannelById(Any(8)); }, {1, 2, 3}},
      {"reorder to the front", [](auto& c) { c.reorderChannelById(Any(3), 0); }, {3, 1, 2}},
      {"reorder to the end of the shortened list", [](auto& c) { c.reorderChannelById(Any(1), 2); }, {2, 3, 1}},
      {"reorder of an id not listed inserts it", [](auto& c) { c.reorderChannelById(Any(7), 1); }, {1, 7, 2, 3}},
      {"reorder beyond the end appends", [](auto& c) { c.reorderChannelById(Any(1), 40); }, {2, 3, 1}},
  };
  // The edits change the records in place, so both are parsed anew for each row; otherwise one
  // row's result would be the next row's starting list.
  for (const auto& c : cases) {
    // Without the profile's version the region's record is edited.
    auto region = KLChannelCategoryInfo::initWithDictionary(
        jsonAny(R"({"id": 4, "parentId": 2, "name": "Šport", "type": "STANDARD", "leaf": true, "channelIds": [1, 2, 3]})"),
        nullptr);
    KLUserChannelCategory plain(region, nullptr);
    c.edit(plain);
    // Checked on the record as well as through the category, so an edit held only inside the
    // category would fail.
    EXPECT_EQ(region->channelIds(), c.expected) << c.name;
    EXPECT_EQ(plain.channelIds(), c.expected) << c.name;

    // With it, only the profile's version changes.
    auto other = KLChannelCategoryInfo::initWithDictionary(jsonAny(R"({"id": 4, "channelIds": [5, 6]})"), nullptr);
    auto mineInfo = KLUserChannelCategoryInfo::initWithDictionary(
        jsonAny(R"({"id": 4, "name": "", "channelIds": [1, 2, 3]})"), nullptr);
    // The region's list is 5, 6 here so that a read or write on the wrong record shows: adding 9
    // to it would give 5, 6, 9.
    KLUserChannelCategory mine(other, mineInfo);
    c.edit(mine);
    EXPECT_EQ(mineInfo->channelIds(), c.expected) << c.name;
    // The parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(other->channelIds(), (Array{5, 6})) << c.name;
    EXPECT_EQ(mine.name(), std::optional<std::string>("")) << c.name;
  }

  auto region = KLChannelCategoryInfo::initWithDictionary(
      jsonAny(R"({"id": 4, "parentId": null, "name": "Vsi", "type": "ALL", "leaf": true, "reorderable": true})"), nullptr);
  KLUserChannelCategory category(region, nullptr);
  EXPECT_EQ(category.id(), Any(4));
  // A null parent id reads as -1.
  EXPECT_EQ(category.parentId(), -1);
  EXPECT_EQ(category.type(), 1u);
  EXPECT_TRUE(category.isLeaf());
  EXPECT_TRUE(category.isReorderable());
  EXPECT_FALSE(category.isResizable());
  EXPECT_FALSE(category.shouldUpdate());
  category.setShouldUpdate(true);
  EXPECT_TRUE(category.shouldUpdate());
}

// Adds nothing to the base fixture; it gives the tests below their own suite name.
class UserChannelLockTest : public testing::ChannelDataTest {};

TEST_F(UserChannelLockTest, ProfileRuleTable) {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  ASSERT_TRUE(user);
  // The channel record is given no profile, so the age limit is set on the shared manager's
  // current user.
  user->setAgeRating(Any(12));
  struct Case {
    const char* name;
    const char* channel;
    const char* settings;  // nullptr: none
    bool unlocked;
    bool locked;
  };
  // The age check is strict: 15 against 12 locks, 12 against 12 does not. Hiding locks even at
  // rating 0, and an open lock overrides both reasons at once, as in the last row.
  const Case cases[] = {
      {"rated above the profile", R"({"id": 1, "ageRating": 15})", nullptr, false, true},
      {"rated as the profile", R"({"id": 1, "ageRating": 12})", nullptr, false, false},
      {"hidden by the parent", R"({"id": 1, "ageRating": 0})", R"({"id": 1, "parentalHidden": true})", false, true},
      {"lock open", R"({"id": 1, "ageRating": 18})", R"({"id": 1, "parentalHidden": true})", true, false},
  };
  for (const auto& c : cases) {
    user->setParentalyUnlocked(c.unlocked);
    const KLUserChannel record(channelInfo(c.channel), c.settings ? userInfo(c.settings) : nullptr, nullptr);
    EXPECT_EQ(record.isParentalLocked(), c.locked) << c.name;
    // No row has an icon, so an unlocked channel yields nullopt and a locked one the name of the
    // placeholder image.
    EXPECT_EQ(record.iconUrlOrParentalLockedImage(),
              c.locked ? std::optional<std::string>("defaultImageParentalLockProgram") : std::nullopt)
        << c.name;
  }
  // The last row leaves the lock open on the shared user, so it is closed again here.
  user->setParentalyUnlocked(false);
}

TEST_F(UserChannelLockTest, MosaicsAreLockedByTheirChannelsAndCyclesEnd) {
  // 101 shows 102, 103 (hidden by the parent) and 104; 105 shows itself;
  // 107 and 108 show each other.
  sim_.catalogue().updateProfile(1001, [](nlohmann::json& p) { p["_parentalHiddenChannels"] = {103}; });
  // The canned answer has to be in place before the channels are loaded below.
  sim_.addFault("GET", "CHANNEL_MOSAICS_URL",
                body(200, R"({"list": [
                  {"id": 1, "uid": "m1", "linkedChannelID": 101, "listChannelId": [102, 103, 104], "matrix": "2x2"},
                  {"id": 2, "uid": "m2", "linkedChannelID": 105, "listChannelId": [105, 106], "matrix": "1x2"},
                  {"id": 3, "uid": "m3", "linkedChannelID": 107, "listChannelId": [108, 99999], "matrix": "1x2"},
                  {"id": 4, "uid": "m4", "linkedChannelID": 108, "listChannelId": [107], "matrix": "1x1"}],
                  "nextPageLink": "null"})"));
  auto all = KLChannelManager::getAllChannelsWithError(nullptr);
  ASSERT_TRUE(all);
  // Capture starts after loading, so the messages checked below come from the lock questions and
  // not from the fetch.
  platform::testing::LogCapture log;
  EXPECT_TRUE(all->at(103)->isParentalLocked());
  // 101 is not hidden itself; it is locked because 103 is in its list.
  EXPECT_TRUE(all->at(101)->isParentalLocked());
  EXPECT_TRUE(log.contains("Mosaic channel locked: " + *all->at(103)->name()));
  // 105 lists itself, and 107 leads to 108 and back, so the walk must stop at a channel it has
  // already met. The unknown id 99999 is logged and does not lock 107.
  EXPECT_FALSE(all->at(105)->isParentalLocked());
  EXPECT_FALSE(all->at(107)->isParentalLocked());
  EXPECT_TRUE(log.contains("Failed to get Channel with ID: 99999"));
  // The ids are numbers in the answer but come back as strings, in the order listed.
  EXPECT_EQ(all->at(101)->mosaicData()->channelIds(), (std::vector<std::string>{"102", "103", "104"}));
}

TEST_F(UserChannelLockTest, AvailabilityFollowsThePurchaseStatus) {
  // 101 is sold by the free line-up of the profile's basic subscription;
  // the last channel by no product.
  auto all = KLChannelManager::getAllChannelsWithError(nullptr);
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->at(101)->isAvailableForWatching());
  // One is subtracted because the first id is itself part of the count.
  const long long outside = sim::ChannelCatalogue::kFirstChannelId + sim::ChannelCatalogue::kChannelCount - 1;
  // The record carries nothing but the id, so no other channel field can influence the result.
  auto info = channelInfo(R"({"id": )" + std::to_string(outside) + "}");
  EXPECT_FALSE(KLUserChannel(info, nullptr, nullptr).isAvailableForWatching());
}

}  // namespace
}  // namespace lumidor
