/*
 * Checks how response bodies become typed values. Raw bytes go into a static mapResponse, which
 * gives nothing for a body it cannot read and otherwise a list of records or plain values; the
 * tests compare that list with what the body held. The JSON accessor's converting reads and the
 * advertisement record's defaults are checked in the same way. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/Ad.h"
#include "pipeline/ChannelCategory.h"
#include "pipeline/Parsable.h"
#include "pipeline/Product.h"
#include "pipeline/Promotion.h"
#include "pipeline/Subscription.h"

namespace lumidor {
namespace {

platform::net::Data bytes(const std::string& text) { return platform::net::Data(text.begin(), text.end()); }

// A "list" wins over "items" even when it is empty. Without it, "items" is unpacked, unless the
// object is of type "on-demand": then the object itself is the one record, so "p" comes back and
// not "i1". A bare object with an id counts as a list of one.
TEST(Parsable, ListExtractionTable) {
  struct Case {
    std::string body;
    std::optional<std::vector<std::string>> ids;  // nothing: unreadable
  };
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"not json", std::nullopt},
      {R"({"errors":[{"errorCode":6,"errorMessage":"Not found"}]})", std::nullopt},
      {R"({"list":[],"items":[{"id":"x"}]})", std::vector<std::string>{}},
      {R"({"list":[{"id":"a"},{"id":"b"}],"nextPageLink":"null"})", std::vector<std::string>{"a", "b"}},
      {R"({"items":[{"id":"i1"},{"id":"i2"}]})", std::vector<std::string>{"i1", "i2"}},
      {R"({"id":"p","type":"on-demand","items":[{"id":"i1"}]})", std::vector<std::string>{"p"}},
      {R"({"id":"p","type":"live","items":[{"id":"i1"},{"id":"i2"}]})", std::vector<std::string>{"i1", "i2"}},
      {R"([{"id":"1"},{"id":"2"},{"id":"3"}])", std::vector<std::string>{"1", "2", "3"}},
      {R"({"id":"single"})", std::vector<std::string>{"single"}},
  };
  for (const auto& c : cases) {
    auto products = Product::mapResponse(bytes(c.body));
    // Equal presence is asserted here so that *c.ids below may be read once products is known to
    // be set.
    ASSERT_EQ(products.has_value(), c.ids.has_value()) << c.body;
    if (!products) continue;
    std::vector<std::string> ids;
    for (const auto& p : *products) ids.push_back(p->id.value_or(""));
    EXPECT_EQ(ids, *c.ids) << c.body;
  }
}

TEST(Parsable, PlainValueAndRecordMappers) {
  // A number sent as text is converted, "7" to 7, and a fraction is cut rather than rounded, 2.9
  // to 2.
  EXPECT_EQ(IntMapper::mapResponse(bytes("[3, 1, \"7\", 2.9]")), (std::vector<std::int64_t>{3, 1, 7, 2}));
  EXPECT_EQ(StringMapper::mapResponse(bytes(R"(["vg3", 5])")), (std::vector<std::string>{"vg3", "5"}));

  auto products = Product::mapResponse(bytes(
      R"({"list":[{"id":"g1","type":"on-demand","title":"Film","items":[{"id":"11","type":"on-demand"},{"id":"12","type":"live"}],
                   "purchaseInfo":[{"subscriptionId":"2"}]},{"id":"g2","type":"live"}]})"));
  ASSERT_TRUE(products);
  ASSERT_EQ(products->size(), 2u);
  const auto& film = *(*products)[0];
  EXPECT_EQ(film.type, ProductType::onDemand);
  EXPECT_TRUE(film.isPackage());
  EXPECT_EQ(film.purchaseInfoItems().at(0)->subscriptionId(), "2");
  // The film itself is on-demand, so the match can come only from its item 12. The product's own
  // type does not count, as the live g2 shows.
  EXPECT_TRUE(film.containsItemTypes({KLProductItemTypeLive}));
  EXPECT_FALSE((*products)[1]->containsItemTypes({KLProductItemTypeLive}));  // no items

  auto subscriptions = Subscription::mapResponse(
      bytes(R"([{"id":"1","subscriptionId":"s1","type":"extra"},{"id":2}])"));
  ASSERT_TRUE(subscriptions);
  // With both keys sent, id() answers "subscriptionId", here s1, and the plain "id" is reached
  // through activeSubscriptionId().
  EXPECT_EQ((*subscriptions)[0]->id(), "s1");
  EXPECT_EQ((*subscriptions)[0]->activeSubscriptionId(), "1");
  EXPECT_EQ((*subscriptions)[0]->type(), SubscriptionType::extra);
  EXPECT_FALSE((*subscriptions)[1]->id());  // a number is not a text
  EXPECT_FALSE((*subscriptions)[1]->activeSubscriptionId());

  auto promotions = Promotion::mapResponse(bytes(R"({"list":[{"id":"1","title":"Spring"}]})"));
  ASSERT_TRUE(promotions);
  EXPECT_EQ((*promotions)[0]->title, "Spring");
  auto categories = ChannelCategory::mapResponse(bytes(R"({"list":[{"id":5,"name":"News","channelIds":[3,4]}]})"));
  ASSERT_TRUE(categories);
  EXPECT_EQ((*categories)[0]->channelIds, std::optional(std::vector<std::int64_t>{3, 4}));
}

// The reads ending in Value convert and fall back to a default, while int64() takes a real number
// and refuses the text "12". A key holding null still exists, and an index past the end of an
// array reads as 0 instead of failing.
TEST(JSONAccessor, FallbackReads) {
  auto json = JSON::parse(R"({"n":7,"s":"12","b":"yes","f":1.5,"z":null,"a":[1]})");
  ASSERT_TRUE(json);
  EXPECT_EQ((*json)["n"].intValue(), 7);
  EXPECT_EQ((*json)["s"].intValue(), 12);
  EXPECT_FALSE((*json)["s"].int64());
  EXPECT_TRUE((*json)["b"].boolValue());
  EXPECT_EQ((*json)["n"].stringValue(), "7");
  EXPECT_EQ((*json)["missing"].stringValue(), "");
  EXPECT_FALSE((*json)["missing"].exists());
  EXPECT_TRUE((*json)["z"].exists());
  EXPECT_EQ((*json)["a"][0].intValue(), 1);
  EXPECT_EQ((*json)["a"][5].intValue(), 0);
}

// An advertisement may be skipped unless its answer says it may not; it is
// over once the position, cut to whole seconds, passes its length.
TEST(AdRecord, SkippableUnlessSaidOtherwiseAndEndedPastItsLength) {
  struct Case {
    const char* body;
    std::int64_t id;
    std::int64_t duration;
    bool skippable;
  };
  const Case cases[] = {
      {R"([{"id":7,"duration":15}])", 7, 15, true},
      {R"([{"id":7,"duration":15,"skippableAd":true}])", 7, 15, true},
      {R"([{"id":8,"duration":30,"skippableAd":false}])", 8, 30, false},
      {R"([{}])", 0, 0, true},  // a missing id reads as 0
  };
  for (const auto& c : cases) {
    auto ads = ParsableRecord<Ad>::mapResponse(bytes(c.body));
    ASSERT_TRUE(ads && ads->size() == 1) << c.body;
    const Ad& ad = *ads->front();
    EXPECT_EQ(ad.id, c.id) << c.body;
    EXPECT_EQ(ad.duration, c.duration) << c.body;
    EXPECT_EQ(ad.isSkippable, c.skippable) << c.body;
  }
  Ad ad;
  ad.duration = 15;
  // 15.9 is cut to 15, which does not pass a length of 15; 16.0 does.
  EXPECT_FALSE(ad.hasEndedOn(15.9));
  EXPECT_TRUE(ad.hasEndedOn(16.0));
}

}  // namespace
}  // namespace lumidor
