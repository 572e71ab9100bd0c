/*
 * Decodes pushed messages from JSON and checks what comes out. The type word is turned into a
 * number, and that number decides which kind of body is built from the "body" object. Most of this
 * is one table of cases run by a single parameterised test; the tests after it look at the raw
 * body, at failures of the whole message and at the tables from words to numbers. The last test
 * does the same for the mode that tells the client how to connect. Throughout, a word that is not
 * known gives 0 instead of an error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "middleware/push/KLBSMessage.h"
#include "platform/foundation/JSON.h"
#include "support/JsonText.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using lumidor_test::anyFromJson;
using platform::base::Any;
using platform::base::ErrorPtr;

// One row of the table: the message text and what must come of it. An empty body function is
// itself an expectation, namely that the message ends up without a body.
struct MessageCase {
  // Becomes part of the googletest name, so it has to be unique in the table and made of letters
  // and digits.
  const char* name;
  std::string json;
  std::uint64_t type;
  std::string typeString;
  // Checks the body (nullptr when the message must have none).
  std::function<void(const KLBSMessage&)> body;
  std::size_t bodyFailureLines;  // "Could not decode" lines the message logs
};

// Test names and failures show the case's name.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class PushMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(PushMessageTest, DecodesTypeAndBody) {
  const MessageCase& c = GetParam();
  // Starts before the decoding, so that the lines counted at the end are those logged by this
  // message.
  platform::testing::LogCapture log;
  ErrorPtr error;
  auto message = KLBSMessage::initWithDictionary(anyFromJson(c.json), &error);
  // A body that cannot be decoded does not fail the message: the rows with a null or text body get
  // past this line too. The error's text is added only when there is an error to ask.
  ASSERT_TRUE(message) << (error ? error->localizedDescription() : "");
  EXPECT_EQ(message->type(), c.type);
  EXPECT_EQ(message->getTypeString(), c.typeString);
  // Checks that a body exists before handing the message on, because some of the functions use the
  // result of bodyAs without checking it.
  if (c.body) {
    ASSERT_TRUE(message->body());
    c.body(*message);
  } else {
    EXPECT_FALSE(message->body());
  }
  // Tells apart two cases that both end without a body: one that was never sent logs nothing, one
  // that is not an object logs a line.
  EXPECT_EQ(log.count("Could not decode"), c.bodyFailureLines);
}

// Type words and resource names must match exactly, including case: "generic" gives type 0 and
// "recordings" gives resource 0. With an unknown type even a well-formed body is left out, and
// nothing is logged about it.
INSTANTIATE_TEST_SUITE_P(
    Snippets, PushMessageTest,
    ::testing::Values(
        MessageCase{"ResourceChangedRecordings",
                    R"({"id":"m1","senderId":"mw","type":"ResourceChanged","body":{"resource":"RECORDINGS"}})", 3,
                    "ResourceChanged",
                    [](const KLBSMessage& m) {
                      // A failed ASSERT leaves only this function, not the test; it is here to
                      // keep the next line from using a null body.
                      ASSERT_TRUE(m.bodyAs<KLResourceChangedBody>());
                      EXPECT_EQ(m.bodyAs<KLResourceChangedBody>()->resource(), KLResourceTypeRecordings);
                      EXPECT_EQ(m.id(), std::optional<std::string>("m1"));
                      EXPECT_EQ(m.senderId(), std::optional<std::string>("mw"));
                    },
                    0},
        MessageCase{"ResourceOtherCaseIsUnknown", R"({"type":"ResourceChanged","body":{"resource":"recordings"}})", 3,
                    "ResourceChanged",
                    [](const KLBSMessage& m) { EXPECT_EQ(m.bodyAs<KLResourceChangedBody>()->resource(), 0u); }, 0},
        MessageCase{"UserToUserRecommendations",
                    R"({"type":"ResourceChanged","body":{"resource":"USER_TO_USER_RECOMMENDATIONS"}})", 3,
                    "ResourceChanged",
                    [](const KLBSMessage& m) { EXPECT_EQ(m.bodyAs<KLResourceChangedBody>()->resource(), 14u); }, 0},
        MessageCase{"GenericText", R"({"type":"Generic","body":{"bodyString":"Hello"}})", 2, "Generic",
                    [](const KLBSMessage& m) {
                      // The text travels under the key "bodyString", though the record hands it
                      // out as content(). The next row shows that a key named "content" is not
                      // read.
                      EXPECT_EQ(m.bodyAs<KLGenericBody>()->content(), std::optional<std::string>("Hello"));
                    },
                    0},
        MessageCase{"GenericWithContentKeyHasNoText", R"({"type":"Generic","body":{"content":"Hello"}})", 2,
                    "Generic", [](const KLBSMessage& m) { EXPECT_FALSE(m.bodyAs<KLGenericBody>()->content()); }, 0},
        MessageCase{"CommandWithArguments",
                    R"({"type":"CommandInvoke","body":{"command":"live-channel-change","arguments":["12","now"]}})",
                    1, "CommandInvoke",
                    [](const KLBSMessage& m) {
                      auto body = m.bodyAs<KLCommandBody>();
                      ASSERT_TRUE(body);
                      EXPECT_EQ(body->command(), KLCommandTypeLiveChannelChange);
                      ASSERT_EQ(body->arguments().size(), 2u);
                      // Arguments keep the kind they were sent with: "12" stays a text, so a
                      // command that wants a number has to convert it.
                      EXPECT_EQ(body->arguments()[0], Any("12"));
                      EXPECT_EQ(body->arguments()[1], Any("now"));
                    },
                    0},
        MessageCase{"RecordingPlayoutCommand", R"({"type":"CommandInvoke","body":{"command":"recording-playout"}})", 1,
                    "CommandInvoke",
                    [](const KLBSMessage& m) { EXPECT_EQ(m.bodyAs<KLCommandBody>()->command(), 3u); }, 0},
        MessageCase{"NullBodyFailsToDecode", R"({"type":"Generic","body":null})", 2, "Generic", nullptr, 1},
        MessageCase{"TextBodyFailsToDecode", R"({"type":"ResourceChanged","body":"CHANNELS"})", 3, "ResourceChanged",
                    nullptr, 1},
        MessageCase{"NoBody", R"({"type":"Generic"})", 2, "Generic", nullptr, 0},
        MessageCase{"UnknownTypeKeepsNoBody", R"({"type":"Broadcast","body":{"bodyString":"x"}})", 0, "Unknown type",
                    nullptr, 0},
        MessageCase{"TypeInOtherCase", R"({"type":"generic","body":{"bodyString":"x"}})", 0, "Unknown type", nullptr,
                    0},
        MessageCase{"MissingType", R"({"body":{"bodyString":"x"}})", 0, "Unknown type", nullptr, 0}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// The raw object and the decoded body are held separately. The raw one keeps keys that the decoded
// body does not read, such as "x", and clearing it later does not undo or repeat the decoding.
TEST(PushMessageRecordTest, BodyRawKeepsTheObjectAndHasASetter) {
  auto message = KLBSMessage::initWithDictionary(anyFromJson(R"({"type":"Generic","body":{"bodyString":"Hi","x":1}})"),
                                                 nullptr);
  ASSERT_TRUE(message);
  ASSERT_TRUE(message->bodyRaw());
  EXPECT_EQ((*message->bodyRaw())["x"], Any(1));
  message->setBodyRaw(std::nullopt);
  EXPECT_FALSE(message->bodyRaw());
  // The decoded body stays what it was.
  EXPECT_TRUE(message->bodyAs<KLGenericBody>());
}

// Here the whole message is refused, unlike with a bad body: the root is a list, or the id holds
// an object where a text belongs. The caller gets null and an error to report.
TEST(PushMessageRecordTest, WhatIsNotAMessageObjectFailsWithTheMappersError) {
  for (const char* text : {R"(["Generic"])", R"({"type":"Generic","id":{"a":1}})"}) {
    ErrorPtr error;
    EXPECT_FALSE(KLBSMessage::initWithDictionary(anyFromJson(text), &error)) << text;
    EXPECT_TRUE(error) << text;
  }
}

TEST(PushMessageRecordTest, TypeNamesAndWords) {
  const std::pair<std::uint64_t, const char*> names[] = {
      {0, "Unknown type"}, {1, "CommandInvoke"}, {2, "Generic"}, {3, "ResourceChanged"}, {4, "Unknown type"}};
  // Both ends lie outside the known types: 0 and 4 give the same words, so the name cannot be
  // turned back into the number.
  for (const auto& [type, name] : names) EXPECT_EQ(KLBSMessage::typeString(type), name);
  const std::pair<const char*, std::uint64_t> resources[] = {
      {"USER_INFO", 1}, {"USER_LIST", 2}, {"CHANNELS", 3}, {"CHANNEL_CATEGORIES", 4}, {"FAVOURITE_MOVIES", 5},
      {"FAVOURITE_PRODUCTS", 6}, {"REMINDERS", 7}, {"RECORDINGS", 8}, {"SERIES", 9}, {"SUBSCRIPTION", 10},
      {"PURCHASED_PRODUCTS", 11}, {"BUDDY_LIST", 12}, {"GIFT_LIST", 13}, {"USER_TO_USER_RECOMMENDATIONS", 14},
      {"Channels", 0}, {"", 0}};
  // Numbers run from 1 to 14 and leave 0 for a name that is not in the table, as with "Channels",
  // which differs from "CHANNELS" only in case.
  for (const auto& [name, number] : resources) EXPECT_EQ(KLResourceChangedBody::resourceForName(name), number) << name;
  EXPECT_EQ(KLCommandBody::commandForWord("vod-movie-playout"), 2u);
  // Command words are written with hyphens; the same word with underscores is unknown and gives 0.
  EXPECT_EQ(KLCommandBody::commandForWord("vod_movie_playout"), 0u);
}

// An unknown or missing type word does not stop the mode from being made. It still has its
// address, with type 0, so a caller must look at the type before connecting.
TEST(MessagingClientModeTest, ModeTypeWords) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {R"({"type":"nginxstream","address":"http://push:9080/sub"})", 2},
      {R"({"type":"NGINXSTREAM","address":"http://push:9080/sub"})", 0},
      {R"({"type":"poll","address":"http://push:9080/poll"})", 1},
      {R"({"address":"http://push:9080/sub"})", 0},
  };
  for (const auto& [text, type] : cases) {
    auto mode = KLMessagingClientMode::initWithDictionary(anyFromJson(text), nullptr);
    ASSERT_TRUE(mode) << text;
    EXPECT_EQ(mode->type(), type) << text;
    EXPECT_TRUE(mode->address()) << text;
  }
  auto mode = KLMessagingClientMode::initWithDictionary(anyFromJson(R"({"type":"poll"})"), nullptr);
  // This mode was sent without an address. The setters work on the two values independently, and
  // setType takes the number, not the word.
  mode->setAddress("http://elsewhere");
  mode->setType(KLMessagingClientModeTypeNginxStream);
  EXPECT_EQ(mode->address(), std::optional<std::string>("http://elsewhere"));
  EXPECT_EQ(mode->type(), 2u);
}

}  // namespace
}  // namespace lumidor
