// The newer road's channel records: changes and categories read from the
// middleware's JSON and archived, channel and stream records with their bit
// sets and signatures, and the stored entities with the device filter.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/KOLCoreDataStack.h"
#include "middleware/rest/CachedDataStore.h"
#include "pipeline/Channel.h"
#include "pipeline/ChannelCategory.h"
#include "pipeline/ChannelChange.h"
#include "pipeline/ChannelResponseData.h"
#include "pipeline/MediaResource.h"
#include "pipeline/MediaResourceResponseData.h"
#include "platform/base/Clock.h"
#include "platform/records/ManagedObjectContext.h"
#include "platform/records/PersistentStoreCoordinator.h"

namespace lumidor {
namespace {

using platform::base::Any;

// A fatal assertion cannot be used in a function that returns a value, so a text that does not
// parse is recorded as a failure and the caller goes on with a default JSON value.
JSON parsed(const std::string& text) {
  auto json = JSON::parse(text);
  EXPECT_TRUE(json) << text;
  return json.value_or(JSON());
}

// The record is default-constructed and then parsed over, so what a test sees for a missing key is
// whatever parse leaves there, which can differ from the type's initial value.
template <class R>
std::shared_ptr<R> record(const std::string& text) {
  auto out = std::make_shared<R>();
  out->parse(parsed(text));
  return out;
}

TEST(ChannelChangeRecord, ParseAndArchiveRoundTrip) {
  auto change = record<ChannelChange>(
      R"({"id":12,"name":"Mine","nameChanged":true,"number":7,"numberChanged":true,"subtitleLanguage":"sl","audioLanguage":"en"})");
  EXPECT_EQ(change->channelId, Any(12));
  EXPECT_EQ(change->name, "Mine");
  EXPECT_EQ(change->number, Any(7));
  EXPECT_EQ(change->numberChanged, true);
  // Without the key the accessor's fallback still gives a value.
  EXPECT_EQ(change->parentalHidden, false);

  // The archive must carry the untyped id and number with the optional fields, since the
  // comparison below is between whole records.
  auto data = change->archivedData();
  ASSERT_TRUE(data);
  auto back = ChannelChange::unarchive(*data);
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == *change);

  // An archive without "channelId" reads -1; absent fields stay absent.
  ChannelChange bare;
  // A null id is left out of the archive, which is what leads to the -1 below.
  bare.channelId = Any();
  auto empty = ChannelChange::unarchive(*bare.archivedData());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->channelId, Any(-1));
  // Parsing and unarchiving treat a missing flag differently: JSON without "parentalHidden" gave
  // false above, while an archive without it gives no value.
  EXPECT_FALSE(empty->parentalHidden);
  EXPECT_FALSE(empty->name);
  EXPECT_TRUE(empty->number.isNull());
}

TEST(ChannelCategoryRecord, TypeWordsChannelIdsAndFallbacks) {
  struct Case {
    const char* json;
    std::int64_t id;
    CategoryType type;
    std::optional<std::vector<std::int64_t>> channelIds;
  };
  // Type words are matched with their case, so "standard" is unknown while "STANDARD" is not. The
  // id list is taken whole or not at all: the string "102" beside a valid 101 drops both, while an
  // empty array stays a present, empty list. A missing id reads 0.
  const std::vector<Case> cases = {
      {R"({"id":3,"type":"ALL","channelIds":[101,102]})", 3, CategoryType::all, std::vector<std::int64_t>{101, 102}},
      {R"({"id":4,"type":"FAVORITES","channelIds":[]})", 4, CategoryType::favorites, std::vector<std::int64_t>{}},
      {R"({"id":5,"type":"STANDARD","channelIds":[101,"102"]})", 5, CategoryType::standard, std::nullopt},
      {R"({"id":6,"type":"standard","channelIds":[1.5]})", 6, CategoryType::unknown, std::nullopt},
      {R"({"name":"No id"})", 0, CategoryType::unknown, std::nullopt},
  };
  for (const auto& c : cases) {
    auto category = record<ChannelCategory>(c.json);
    EXPECT_EQ(category->id, c.id) << c.json;
    EXPECT_EQ(category->type, c.type) << c.json;
    EXPECT_EQ(category->channelIds, c.channelIds) << c.json;
  }
  auto full = record<ChannelCategory>(R"({"id":1,"name":"News","parentId":9,"reordable":true,"leaf":false})");
  EXPECT_EQ(full->name, "News");
  EXPECT_EQ(full->parentId, 9);
  EXPECT_EQ(full->reordable, true);
  // Not every flag has a fallback: "resizable" is missing from the JSON and stays absent.
  EXPECT_FALSE(full->resizable);
  EXPECT_EQ(full->leaf, false);
}

// The comma lists become bit sets, with bit 1 standing for a word that is not known. The split
// does not trim spaces: in "hls, mp4" the second word is " mp4", so the result is 4 + 1 = 5,
// although "mp4" alone gives 32. For profiles, "stb,tablet" is 8 + 16 = 24 and "pc-web,stb" is 2 +
// 8 = 10.
TEST(MediaResourceRecord, CommaListsProviderAndDerivedFlags) {
  struct Case {
    const char* json;
    std::optional<std::int8_t> protocols, profiles, provider;
    bool hls, mobile;
  };
  const std::vector<Case> cases = {
      {R"({"protocolStack":"hls, mp4","profiles":"stb,tablet"})", 5, 24, std::nullopt, true, true},
      {R"({"protocolStack":"mp4","profiles":""})", 32, 1, std::nullopt, true, false},
      {R"({"protocolStack":"http","profiles":"mobile-device","provider":"GENERIC_PROVIDER"})", 2, 4, 2, false, true},
      {R"({"protocolStack":"dash","profiles":"pc-web,stb","provider":"generic_provider"})", 1, 10, 1, false, false},
      {R"({})", std::nullopt, std::nullopt, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    auto resource = record<MediaResourceResponseData>(c.json);
    EXPECT_EQ(resource->protocolStack(), c.protocols) << c.json;
    EXPECT_EQ(resource->profiles(), c.profiles) << c.json;
    EXPECT_EQ(resource->provider(), c.provider) << c.json;
    EXPECT_EQ(resource->isHls(), c.hls) << c.json;
    EXPECT_EQ(resource->isMobileMedia(), c.mobile) << c.json;
  }
}

TEST(MediaResourceRecord, SignatureHoldsUntilItsExpiry) {
  auto clock = std::make_shared<platform::base::ManualClock>();
  platform::base::Clock::setCurrent(clock);
  // Signatures carry their expiry in milliseconds, while the clock counts in seconds.
  const double nowMs = clock->now().timeIntervalSince1970() * 1000;
  auto resource = record<MediaResourceResponseData>(R"({"src":"http://raw/a.m3u8","signOauth":true})");
  EXPECT_TRUE(resource->needsTokenization());
  // A record that was never signed counts as expired, which is why src() answers with the raw
  // address.
  EXPECT_TRUE(resource->isExpired());
  EXPECT_EQ(resource->src(), "http://raw/a.m3u8");

  platform::base::Dictionary bad;
  bad.set("url", Any("http://signed/a"));
  // An expiry that is not a number makes the whole signature refused: its address is not taken
  // either.
  bad.set("expiresAt", Any("soon"));
  resource->updateWithTokenizedData(bad);
  EXPECT_FALSE(resource->tokenizedSrc());

  platform::base::Dictionary signature;
  signature.set("url", Any("http://signed/a"));
  signature.set("expiresAt", Any(nowMs + 1000));
  resource->updateWithTokenizedData(signature);
  EXPECT_FALSE(resource->isExpired());
  EXPECT_EQ(resource->src(), "http://signed/a");
  // The raw address is replaced underneath the signature and shows only once that has run out. The
  // signature lasts 1000 ms, so advancing by 2 seconds passes it and src() turns to the new raw
  // address.
  resource->setSrc("http://raw/b.m3u8");
  EXPECT_EQ(resource->src(), "http://signed/a") << "an unexpired signature wins over a new raw address";
  clock->advance(2);
  EXPECT_TRUE(resource->isExpired());
  EXPECT_EQ(resource->src(), "http://raw/b.m3u8");
  // No fixture resets the clock here. A fatal assertion added above would return early and leave
  // the manual clock in place for later tests.
  platform::base::Clock::setCurrent(nullptr);
}

TEST(ChannelRecord, ParseFallbacksTypeAndStreams) {
  auto channel = record<ChannelResponseData>(
      R"({"name":"One","number":4,"type":"Video","hd":true,"ageRating":12,"streams":[],"icon":""})");
  EXPECT_EQ(channel->id, 0) << "the accessor's fallback replaces the initial -1";
  EXPECT_EQ(channel->uid, "");
  // "Video" with a capital is not a known type word, whereas the lower-case "mosaic" below is.
  EXPECT_EQ(channel->type, ChannelTypeOptions::unknown);
  EXPECT_TRUE(channel->isHd);
  ASSERT_TRUE(channel->streams);
  // An empty array gives a present, empty list and a missing key gives none, so callers must tell
  // the two apart.
  EXPECT_TRUE(channel->streams->empty());
  EXPECT_FALSE(channel->pipStreams);

  auto mosaic = record<ChannelResponseData>(
      R"({"id":9,"uid":"u9","type":"mosaic","streams":[{"src":"a","protocolStack":"hls"}],"pipStreams":[{"src":"p"}]})");
  EXPECT_EQ(mosaic->type, ChannelTypeOptions::mosaic);
  ASSERT_EQ(mosaic->streams->size(), 1u);
  EXPECT_EQ((*mosaic->streams)[0]->src(), "a");
  ASSERT_EQ(mosaic->pipStreams->size(), 1u);
}

// The entity class is registered before anything is inserted, because the tests ask the context
// for typed Channel objects.
class ChannelEntitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Channel::registerEntityClass();
    context_ = stack_.context();
  }
  // The channel is left unsaved. A test that needs a saved state to compare with or roll back to
  // has to call save itself.
  ChannelPtr channel(const std::string& json) {
    auto entity = context_->insertNewObject<Channel>(Channel::kEntityName);
    EXPECT_TRUE(entity);
    entity->updateWithResponseData(*record<ChannelResponseData>(json));
    return entity;
  }
  KOLCoreDataStack stack_;
  std::shared_ptr<platform::records::ManagedObjectContext> context_;
};

TEST_F(ChannelEntitiesTest, DeviceFilterNeedsOneResourceMeetingBothMasks) {
  struct Case {
    const char* streams;
    bool kept;
  };
  // One resource must share a bit with the protocol mask and with the profile mask. With the
  // profile mask 4 | 16 = 20, "stb,tablet" is 24 and 24 & 20 = 16, so it passes. In the fifth row
  // one stream meets only the profiles and the other only the protocol, so the channel is dropped.
  // A stream without profiles counts as 1, and 1 & 20 = 0.
  const std::vector<Case> cases = {
      {R"([{"protocolStack":"hls","profiles":"mobile-device"}])", true},
      {R"([{"protocolStack":"hls","profiles":"stb"}])", false},
      {R"([{"protocolStack":"hls","profiles":"stb,tablet"}])", true},
      {R"([{"protocolStack":"http","profiles":"tablet"},{"protocolStack":"hls","profiles":"mobile-device"}])", true},
      {R"([{"protocolStack":"http","profiles":"tablet"},{"protocolStack":"hls","profiles":"stb"}])", false},
      {R"([{"protocolStack":"hls"}])", false},
      {R"([])", false},
  };
  for (const auto& c : cases) {
    // The picture-in-picture stream would meet both masks in each row, so the rows that expect no
    // channel also show that the filter looks at the main streams alone.
    auto entity = channel(std::string(R"({"id":1,"streams":)") + c.streams + R"(,"pipStreams":[{"protocolStack":"hls","profiles":"tablet"}]})");
    const auto kept = Channel::filterByMediaResources({entity}, MediaResourceProtocolStackHls,
                                                      MediaResourceDeviceProfileMobileDevice | MediaResourceDeviceProfileTablet);
    EXPECT_EQ(kept.size(), c.kept ? 1u : 0u) << c.streams;
  }
  // A missing value counts as unknown: it passes a mask holding 1 and no other.
  auto bare = channel(R"({"id":2,"streams":[{}]})");
  EXPECT_EQ(Channel::filterByMediaResources({bare}, 1, 1).size(), 1u);
  EXPECT_EQ(Channel::filterByMediaResources({bare}, 4, 1).size(), 0u);
  // A mask of 0 shares no bit with anything, so it matches nothing and does not mean "no
  // restriction".
  EXPECT_EQ(Channel::filterByMediaResources({bare}, 1, 0).size(), 0u);
}

TEST_F(ChannelEntitiesTest, StoredChannelReadsBackWithItsChangeAndStreams) {
  auto response = record<ChannelResponseData>(
      R"({"id":7,"uid":"u7","name":"Seven","number":7,"type":"mosaic","icon":"","poster":"http://p",
          "streams":[{"src":"http://s","protocolStack":"hls","profiles":"tablet","duration":30,"signOauth":true}],
          "pipStreams":[{"src":"http://pip"}]})");
  response->userChanges = record<ChannelChange>(R"({"id":7,"number":70,"numberChanged":true,"audioLanguage":"de"})");
  auto entity = context_->insertNewObject<Channel>(Channel::kEntityName);
  entity->updateWithResponseData(*response);
  // The answer does not fill this attribute, so it is set by hand to see it survive the save.
  entity->setValue(Any(true), "isPurchased");
  ASSERT_TRUE(context_->save());

  // A second stack over the same file reads what was saved.
  KOLCoreDataStack other;
  CachedDataStore<Channel> store(other.context());
  auto [channels, expiry] = store.fetch();
  ASSERT_TRUE(channels);
  ASSERT_EQ(channels->size(), 1u);
  auto read = channels->front();
  EXPECT_EQ(read->channelId(), Any(7));
  // The user's 70 wins over the answer's 7 because numberChanged is true in the change, which
  // therefore has to be stored along with the channel.
  EXPECT_EQ(read->channelNumber(), Any(70));
  EXPECT_EQ(read->channelAudioLanguage(), "de");
  EXPECT_FALSE(read->channelSubtitleLanguage());
  EXPECT_EQ(read->channelIconUrl(), "") << "an empty icon is answered unchanged";
  EXPECT_TRUE(read->isMosaic());
  EXPECT_EQ(read->isPurchased(), true);
  ASSERT_EQ(read->mediaResources().size(), 1u);
  auto stream = read->mediaResources().front();
  EXPECT_EQ(stream->src(), "http://s");
  EXPECT_TRUE(stream->needsTokenization());
  EXPECT_TRUE(stream->isMobileMedia());
  // A stored stream without a signature is not expired, the opposite of the response record, which
  // counts as expired until it is signed.
  EXPECT_FALSE(stream->isExpired());
  EXPECT_EQ(stream->duration().doubleValue(), 30);
  EXPECT_EQ(read->pipMediaResources().size(), 1u);
}

TEST_F(ChannelEntitiesTest, DerivedValuesFollowTheStoredAttributes) {
  auto plain = channel(R"({"id":3,"number":3,"poster":""})");
  EXPECT_FALSE(plain->channelIconUrl()) << "an empty poster is no icon";
  EXPECT_FALSE(plain->isMosaic());
  // This stores a null in the type attribute, a state apart from the unknown type that a missing
  // key gives.
  plain->setValue(Any(), "type");
  EXPECT_FALSE(plain->isMosaic()) << "no type is no mosaic";
  // The number 30 is ignored both while numberChanged is left untouched and when it is false. The
  // change is handed over again after the edit, so the check does not depend on whether the
  // channel keeps the object or a copy.
  auto change = std::make_shared<ChannelChange>();
  change->number = Any(30);
  plain->setUserChanges(change);
  EXPECT_EQ(plain->channelNumber(), Any(3)) << "a user number counts only when numberChanged says so";
  change->numberChanged = false;
  plain->setUserChanges(change);
  EXPECT_EQ(plain->channelNumber(), Any(3));

  // A resource signed with an expired signature stores the raw address.
  auto stream = record<MediaResourceResponseData>(R"({"src":"http://raw"})");
  platform::base::Dictionary signature;
  signature.set("url", Any("http://signed"));
  // 1000 ms is one second after the start of 1970, long past on the real clock this test runs
  // with.
  signature.set("expiresAt", Any(1000.0));
  stream->updateWithTokenizedData(signature);
  auto entity = context_->insertNewObject<MediaResource>(MediaResource::kEntityName);
  entity->updateWithResponseData(*stream);
  EXPECT_EQ(entity->src(), "http://raw");
}

// A channel filled again from a newer answer: what the answer no longer
// holds is cleared as a change of the saved channel, and every value keeps
// its attribute's kind either way.
TEST_F(ChannelEntitiesTest, FilledAgainClearsWhatTheAnswerNoLongerHolds) {
  using Kind = Any::Kind;
  // This first answer holds the values that the second one leaves out: name, number, hd, icon and
  // streams.
  auto entity = channel(R"({"id":5,"uid":"u5","name":"Five","number":5,"type":"video","hd":true,
      "activated":1483228800000,"icon":"http://i","ageRating":12,"streams":[{"src":"http://s","protocolStack":"hls"}]})");
  struct Kept {
    const char* key;
    Kind kind;
  };
  // Two keys here are not in the answer: isHidden still gets a boolean, while isPurchased stays
  // null because filling does not touch it.
  const std::vector<Kept> kinds = {{"id", Kind::Int},       {"uid", Kind::String},     {"name", Kind::String},
                                   {"number", Kind::Int},   {"type", Kind::Int},       {"isHd", Kind::Bool},
                                   {"activated", Kind::Double}, {"ageRating", Kind::Int}, {"icon", Kind::String},
                                   {"isHidden", Kind::Bool}, {"isPurchased", Kind::Null}};
  for (const auto& k : kinds) EXPECT_EQ(entity->valueForKey(k.key).kind(), k.kind) << k.key;
  ASSERT_EQ(entity->mediaResources().size(), 1u);
  auto stream = entity->mediaResources().front();
  EXPECT_EQ(stream->valueForKey("protocolStack").kind(), Kind::Int);
  EXPECT_EQ(stream->valueForKey("signOAuth").kind(), Kind::Bool);
  EXPECT_TRUE(stream->valueForKey("oTag").isNull());
  // The save gives the refill something to differ from: isUpdated speaks of a saved object, and
  // the rollback returns to these values.
  ASSERT_TRUE(context_->save());

  entity->updateWithResponseData(*record<ChannelResponseData>(R"({"id":5,"uid":"u5","type":"video"})"));
  EXPECT_TRUE(entity->isUpdated());
  EXPECT_FALSE(entity->name());
  EXPECT_FALSE(entity->icon());
  EXPECT_EQ(entity->number(), 5) << "a number only when the answer holds one";
  // A missing flag is written as false and not as null, so the attribute keeps its boolean kind
  // while name and icon become absent.
  EXPECT_EQ(entity->valueForKey("isHd").kind(), Kind::Bool);
  EXPECT_EQ(entity->boolForKey("isHd"), false);
  context_->rollback();
  EXPECT_EQ(entity->name(), "Five");
  EXPECT_EQ(entity->boolForKey("isHd"), true);
}

// Channels and streams are filled by attribute positions found once per
// entity: a context over a model that orders the attributes otherwise, or
// lacks one, must get them right, and the first model again after it.
TEST_F(ChannelEntitiesTest, FilledRightWhateverModelTheContextHas) {
  namespace records = platform::records;
  // Builds a second model from the first, with the attributes of each entity in reverse order and
  // the channel's poster removed. Relationships, indexes and class names are carried over, so only
  // the attribute positions and the one missing attribute differ.
  std::vector<records::EntityDescription> entities;
  for (const auto& e : stack_.model()->entities()) {
    std::vector<records::AttributeDescription> attributes(e.attributes().rbegin(), e.attributes().rend());
    std::erase_if(attributes, [&](const auto& a) { return e.name() == Channel::kEntityName && a.name == "poster"; });
    entities.emplace_back(e.name(), attributes, e.relationships(), e.indexes(), e.managedObjectClassName());
  }
  auto coordinator = std::make_shared<records::PersistentStoreCoordinator>(records::ManagedObjectModel::make(entities));
  // An in-memory store keeps this context apart from the file that the fixture's stack uses.
  ASSERT_TRUE(coordinator->addPersistentStore(records::kInMemoryStoreType, std::nullopt, "", {}));
  auto reordered = records::ManagedObjectContext::make();
  reordered->setPersistentStoreCoordinator(coordinator);

  auto response = record<ChannelResponseData>(
      R"({"id":7,"uid":"u7","name":"Seven","number":70,"type":"video","poster":"http://p","hd":true,
          "streams":[{"src":"http://s","protocolStack":"hls","profiles":"tablet","duration":30,"signOauth":true}]})");
  // The same response is filled into a fresh channel of the given context. Values written to wrong
  // positions would show up as swapped or mistyped attributes. A fatal assertion in here leaves
  // only the lambda, so the remaining calls still run.
  auto check = [&](const std::shared_ptr<records::ManagedObjectContext>& context, bool hasPoster) {
    auto entity = context->insertNewObject<Channel>(Channel::kEntityName);
    ASSERT_TRUE(entity);
    entity->updateWithResponseData(*response);
    EXPECT_EQ(entity->id(), 7);
    EXPECT_EQ(entity->uid(), "u7");
    EXPECT_EQ(entity->name(), "Seven");
    EXPECT_EQ(entity->number(), 70);
    EXPECT_EQ(entity->type(), ChannelTypeOptions::video);
    EXPECT_EQ(entity->boolForKey("isHd"), true);
    // The answer has no such key, so this false must have been written to the right position as
    // well.
    EXPECT_EQ(entity->boolForKey("isBroadcasting"), false);
    EXPECT_EQ(entity->poster(), hasPoster ? std::optional<std::string>("http://p") : std::nullopt);
    ASSERT_EQ(entity->mediaResources().size(), 1u);
    auto stream = entity->mediaResources().front();
    // Reads the stored address itself, without the choice between signed and raw that src() makes.
    EXPECT_EQ(stream->storedSrc(), "http://s");
    EXPECT_EQ(stream->protocolStack(), MediaResourceProtocolStackHls);
    EXPECT_EQ(stream->profiles(), MediaResourceDeviceProfileTablet);
    EXPECT_EQ(stream->duration(), Any(30.0));
    EXPECT_EQ(stream->signOAuth(), true);
    EXPECT_FALSE(stream->provider());
  };
  // The order matters: the first call lets positions be found for the usual model, the second
  // fails if they are reused for the reversed one, and the third fails if the reversed positions
  // then stick.
  check(context_, true);
  check(reordered, false);
  check(context_, true);
}

}  // namespace
}  // namespace lumidor
