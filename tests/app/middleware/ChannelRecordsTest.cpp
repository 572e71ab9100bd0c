// The channel records as the middleware's JSON makes them: the key table,
// the transformations and the cases where a near-miss key or value must not
// be read as the real one.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "middleware/records/KLChannelCategoryInfo.h"
#include "middleware/records/KLChannelInfo.h"
#include "middleware/records/KLChannelTimeshiftInfo.h"
#include "middleware/records/KLMosaicDataInfo.h"
#include "middleware/records/KLUserChannelInfo.h"
#include "platform/foundation/JSON.h"
#include "middleware/records/KLMediaResource.h"

namespace lumidor {
namespace {

using platform::base::Any;

// Text that does not parse is reported as a failure and comes back as a null value, so the caller
// goes on to hand null to the record under test.
Any parse(const std::string& text) {
  auto value = platform::foundation::JSONSerialization::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : Any();
}

// Adds the braces, so a table row holds just the members, such as "id": 1. The result is null when
// the record is refused; callers that loop over rows assert on it before use.
std::shared_ptr<KLChannelInfo> channelFrom(const std::string& members) {
  platform::base::ErrorPtr error;
  auto channel = KLChannelInfo::initWithDictionary(parse("{" + members + "}"), &error);
  EXPECT_TRUE(channel) << members << ": " << (error ? error->localizedDescription() : "");
  return channel;
}

TEST(ChannelRecordsTest, ChannelTypeIsAnExactWordTable) {
  // The match is exact and respects case: "video" gives 1, "Video" gives 0. An unknown word, a
  // null, a number or a missing key also gives 0, and the record is still made.
  const struct {
    const char* json;
    std::uint64_t type;
  } cases[] = {
      {R"("type": "video")", 1}, {R"("type": "audio")", 2}, {R"("type": "mosaic")", 3}, {R"("type": "Video")", 0},
      {R"("type": "radio")", 0}, {R"("type": null)", 0},    {R"("type": 1)", 0},        {R"("id": 1)", 0},
  };
  for (const auto& c : cases) {
    auto channel = channelFrom(c.json);
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->type(), c.type) << c.json;
    // Of the values in the table, 3 alone makes a channel a mosaic.
    EXPECT_EQ(channel->isMosaic(), c.type == 3) << c.json;
  }
}

TEST(ChannelRecordsTest, IconAddressTreatsNullAndTheWordNullAsEmpty) {
  const struct {
    const char* json;
    // Optional, because an unset address and an empty one are different answers: a key with null,
    // "" or the word "null" gives an empty string, while a missing key leaves the address unset.
    std::optional<std::string> iconUrl;
  } cases[] = {
      {R"("icon": "null")", ""},
      {R"("icon": "")", ""},
      {R"("icon": null)", ""},
      {R"("icon": "http://img/7.png")", "http://img/7.png"},
      {R"("id": 7)", std::nullopt},  // no key at all: no address
  };
  for (const auto& c : cases) {
    auto channel = channelFrom(c.json);
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->iconUrl(), c.iconUrl) << c.json;
    // Both getters must agree, also on the difference between unset and empty.
    EXPECT_EQ(channel->channelIconUrl(), c.iconUrl) << c.json;
  }
}

TEST(ChannelRecordsTest, ChannelFieldsFollowTheirKeys) {
  auto channel = channelFrom(R"("id": 7, "uid": "ch-7", "name": "One", "shortName": "1", "number": 3,
      "activated": null, "deactivated": 1700000000000, "previewDuration": 300, "hd": 1, "timeshift": true,
      "instantRecordable": true, "programRecordable": false, "ageRating": 15, "poster": "p.jpg",
      "audioLanguage": "slv", "subtitleLanguage": "eng",
      "streams": [{"src": "http://s/1.m3u8", "protocolStack": "http,hls", "profiles": "stb,tablet", "signOauth": true},
                  {"src": "http://s/1.mpd", "protocolStack": "dash", "profiles": "stb"}])");
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->id(), Any(7));
  EXPECT_EQ(channel->uid(), "ch-7");
  // A null date reads as 0 and does not fail the record.
  EXPECT_EQ(channel->activated(), 0);
  // This value does not fit in 32 bits, so a narrower field or conversion on the way would change
  // it.
  EXPECT_EQ(channel->deactivated(), 1700000000000LL);
  EXPECT_EQ(channel->previewDuration(), 300);
  // The number 1 counts as true, just as the JSON literal does for the other flags.
  EXPECT_TRUE(channel->hd());
  // One key feeds both time-shift flags.
  EXPECT_TRUE(channel->timeshift());
  EXPECT_TRUE(channel->isTimeshiftEnabled());
  EXPECT_TRUE(channel->isInstantRecordable());
  EXPECT_FALSE(channel->isProgramRecordable());
  EXPECT_EQ(channel->ageRating(), 15);
  EXPECT_EQ(channel->channelAudioLanguage(), "slv");
  EXPECT_EQ(channel->channelSubtitleLanguage(), "eng");
  EXPECT_EQ(channel->channelNumber(), Any(3));
  ASSERT_EQ(channel->mediaResources().size(), 2u);
  // Streams keep the order of the JSON, so index 0 is the HLS one and index 1 the DASH one.
  const auto& hls = channel->mediaResources()[0];
  EXPECT_EQ(hls->originSrc(), "http://s/1.m3u8");
  // Protocols and profiles are comma-separated lists, and a match may stand anywhere in them:
  // "http,hls" is HLS by its second entry, "stb,tablet" is mobile by its second. The second
  // stream, with "dash" and "stb", is neither.
  EXPECT_TRUE(hls->isHls());
  EXPECT_TRUE(hls->isMobileMedia());
  EXPECT_TRUE(hls->needsTokenization());
  EXPECT_FALSE(channel->mediaResources()[1]->isHls());
  EXPECT_FALSE(channel->mediaResources()[1]->isMobileMedia());
  EXPECT_EQ(channel->description(), "[KLChannelInfo] id: 7, name: One");

  // The protocol's id setter leaves the id alone; the record's own changes it.
  channel->setChannelId(Any(9));
  EXPECT_EQ(channel->channelId(), Any(7));
  channel->setId(Any(9));
  EXPECT_EQ(channel->channelId(), Any(9));

  // The opposite value must also reach both flags.
  auto bare = channelFrom(R"("timeshift": false)");
  EXPECT_FALSE(bare->timeshift());
  EXPECT_FALSE(bare->isTimeshiftEnabled());
}

TEST(ChannelRecordsTest, AValueOfTheWrongKindFailsTheRecord) {
  platform::base::ErrorPtr error;
  // An object cannot be read as a name, so no record is made and the error is filled in. Compare
  // "type": 1 in the word table above, which merely gives type 0.
  EXPECT_FALSE(KLChannelInfo::initWithDictionary(parse(R"({"id": 1, "name": {"first": "x"}})"), &error));
  ASSERT_TRUE(error);
  // Cleared before each further case, so an error left by the one before cannot satisfy the next
  // check.
  error.reset();
  // The bad value sits inside one stream, yet the whole channel is refused, not just that stream.
  EXPECT_FALSE(KLChannelInfo::initWithDictionary(parse(R"({"id": 1, "streams": [{"src": ["x"]}]})"), &error));
  EXPECT_TRUE(error);
  error.reset();
  // The top level must be an object; a JSON array is refused as well.
  EXPECT_FALSE(KLChannelInfo::initWithDictionary(parse(R"([1, 2])"), &error));
  EXPECT_TRUE(error);
}

TEST(ChannelRecordsTest, CategoryParentTypeAndFlags) {
  const struct {
    const char* json;
    // A null parent gives -1, but a missing key gives 0, as in the last row, so the two can be
    // told apart. Digits sent as text are converted: "12" becomes 12.
    std::int64_t parentId;
    // The words must match in capitals: "ALL" gives 1, while "All" falls back to 0.
    std::uint64_t type;
    bool isReorderable;
  } cases[] = {
      {R"({"parentId": null, "type": "ALL", "reorderable": true})", -1, 1, true},
      {R"({"parentId": 0, "type": "FAVORITES", "reorderable": 1})", 0, 2, true},
      {R"({"parentId": 5, "type": "STANDARD", "reordable": true})", 5, 3, false},  // misspelt key
      {R"({"parentId": "12", "type": "All", "reorderable": null})", 12, 0, false},
      {R"({"type": null})", 0, 0, false},
  };
  for (const auto& c : cases) {
    platform::base::ErrorPtr error;
    auto category = KLChannelCategoryInfo::initWithDictionary(parse(c.json), &error);
    ASSERT_TRUE(category) << c.json;
    EXPECT_EQ(category->parentId(), c.parentId) << c.json;
    EXPECT_EQ(category->type(), c.type) << c.json;
    EXPECT_EQ(category->isReorderable(), c.isReorderable) << c.json;
  }
  // Passing no error pointer is allowed when the caller does not need the reason.
  auto category = KLChannelCategoryInfo::initWithDictionary(
      parse(R"({"id": 4, "name": "Šport", "type": "STANDARD", "leaf": 1, "resizable": false, "channelIds": [3, 1, 2],
                "description": "d"})"),
      nullptr);
  ASSERT_TRUE(category);
  EXPECT_TRUE(category->isLeaf());
  EXPECT_FALSE(category->isResizable());
  // The ids stay in the order sent, 3, 1, 2, and are not sorted.
  EXPECT_EQ(category->channelIds(), (platform::base::Array{3, 1, 2}));
  // The JSON key "description" is read through categoryDescription(), because description() is the
  // record's own summary text, with the type as its number.
  EXPECT_EQ(category->categoryDescription(), "d");
  EXPECT_EQ(category->description(), "[KLChannelCategoryInfo] id: 4, name: Šport, type: 3");
}

TEST(ChannelRecordsTest, UserRecordsMosaicsAndTimeshiftLimits) {
  auto user = KLUserChannelInfo::initWithDictionary(
      parse(R"({"id": "7", "name": "", "number": 12, "parentalHidden": 1, "audioLanguage": "eng"})"), nullptr);
  ASSERT_TRUE(user);
  // The id arrives as the text "7" and is held as a number.
  EXPECT_EQ(user->id(), 7);
  // An empty name is kept as an empty string, whereas the subtitle language, whose key is missing,
  // is unset.
  EXPECT_EQ(user->name(), "");
  EXPECT_TRUE(user->parentalHidden());
  EXPECT_EQ(user->subtitleLanguage(), std::nullopt);

  auto userCategory = KLUserChannelCategoryInfo::initWithDictionary(
      parse(R"({"id": 2, "name": "Moji", "channelIds": [9, 8]})"), nullptr);
  ASSERT_TRUE(userCategory);
  EXPECT_EQ(userCategory->channelIds(), (platform::base::Array{9, 8}));

  auto mosaic = KLMosaicDataInfo::initWithDictionary(
      parse(R"({"id": 1, "uid": "m", "linkedChannelID": 300, "listChannelId": [101, 102], "matrix": "2x2",
                "mediaResources": [{"src": "http://m/1.m3u8", "protocolStack": "hls", "profiles": "tablet"}]})"),
      nullptr);
  ASSERT_TRUE(mosaic);
  // The key ends in a capital "ID", and the channel list comes from "listChannelId"; the record
  // offers both under other names.
  EXPECT_EQ(mosaic->linkedChannelId(), Any(300));
  EXPECT_EQ(mosaic->channelIds(), (platform::base::Array{101, 102}));
  EXPECT_EQ(mosaic->matrix(), "2x2");
  ASSERT_EQ(mosaic->mediaResources().size(), 1u);
  EXPECT_TRUE(mosaic->mediaResources()[0]->isHls());

  // "linkedChannelId" (small d) is another key: the mosaic has no linked channel.
  auto misspelt = KLMosaicDataInfo::initWithDictionary(parse(R"({"id": 2, "linkedChannelId": 300})"), nullptr);
  ASSERT_TRUE(misspelt);
  EXPECT_TRUE(misspelt->linkedChannelId().isNull());

  auto limit = KLChannelTimeshiftInfo::initWithDictionary(parse(R"({"channelId": 7, "expiration": 7200})"), nullptr);
  ASSERT_TRUE(limit);
  EXPECT_EQ(limit->channelId(), Any(7));
  // The limit is read from the key "expiration" and passed on unchanged.
  EXPECT_EQ(limit->maxOffset(), 7200u);
  auto none = KLChannelTimeshiftInfo::initWithDictionary(parse(R"({"channelId": 7, "expiration": null})"), nullptr);
  ASSERT_TRUE(none);
  // A null expiration leaves the limit unset, which is not the same as a limit of 0.
  EXPECT_EQ(none->maxOffset(), std::nullopt);
}

TEST(ChannelRecordsTest, MediaResourceProtocolAndProfiles) {
  // "mp4" counts as HLS here, as does "hls" in a list, but "HLS" in capitals does not. Profiles
  // are compared just as strictly: " tablet" with its leading blank and "Tablet" are not mobile,
  // while "mobile-device" is, alone or in a list.
  const struct {
    const char* json;
    const char* protocol;
    bool isHls;
    bool isMobile;
  } cases[] = {
      {R"({"protocolStack": "mp4", "profiles": "mobile-device"})", "mp4", true, true},
      {R"({"protocolStack": "hls,http", "profiles": " tablet"})", "hls,http", true, false},  // blanks are kept
      {R"({"protocolStack": "null", "profiles": "Tablet"})", "", false, false},
      {R"({"protocolStack": null})", "", false, false},
      {R"({"protocolStack": "HLS", "profiles": "stb,mobile-device"})", "HLS", false, true},
  };
  for (const auto& c : cases) {
    auto resource = KLMediaResource::initWithDictionary(parse(c.json), nullptr);
    ASSERT_TRUE(resource) << c.json;
    // The protocol text comes back as sent, case included, except that null and the word "null"
    // both become empty.
    EXPECT_EQ(resource->protocol(), c.protocol) << c.json;
    EXPECT_EQ(resource->isHls(), c.isHls) << c.json;
    EXPECT_EQ(resource->isMobileMedia(), c.isMobile) << c.json;
  }
}

// The length travels in milliseconds; a film's bar shows it, so it must be read.
TEST(ChannelRecordsTest, MediaResourceKeepsItsLength) {
  auto resource = KLMediaResource::initWithDictionary(parse(R"({"src": "a", "duration": 5400500})"), nullptr);
  ASSERT_TRUE(resource);
  // The value stays in milliseconds without rounding: 5400500 is one hour, thirty minutes and half
  // a second.
  EXPECT_EQ(resource->duration().intValue(), 5400500);
  auto none = KLMediaResource::initWithDictionary(parse(R"({"src": "a"})"), nullptr);
  ASSERT_TRUE(none);
  // A missing length is null and not 0, so an unknown length can be told from an empty one.
  EXPECT_TRUE(none->duration().isNull());
}

}  // namespace
}  // namespace lumidor
