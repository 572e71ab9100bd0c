// The push stream's framer on its own: whole JSON texts out of body bytes
// in any pieces, junk between them handed out, and a text that never ends
// given up at the limit without losing the texts after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "middleware/push/KLPushStreamFramer.h"

namespace lumidor {
namespace {

// Each piece as "J:text" (a JSON text) or "X:text" (junk).
std::vector<std::string> frame(const std::vector<std::string>& chunks) {
  KLPushStreamFramer framer;
  std::vector<KLPushStreamFramer::Piece> pieces;
  for (const auto& chunk : chunks) framer.append(chunk, pieces);
  std::vector<std::string> out;
  for (const auto& piece : pieces) out.push_back((piece.json ? "J:" : "X:") + piece.text);
  return out;
}

struct FramerCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> pieces;
};

class PushStreamFramerTest : public ::testing::TestWithParam<FramerCase> {};

TEST_P(PushStreamFramerTest, CutsTexts) { EXPECT_EQ(frame(GetParam().chunks), GetParam().pieces); }

INSTANTIATE_TEST_SUITE_P(
    Streams, PushStreamFramerTest,
    ::testing::Values(
        FramerCase{"TwoTextsInOneChunk", {"[1]\n{\"a\":2}"}, {"J:[1]", "J:{\"a\":2}"}},
        FramerCase{"TextOverThreeChunks", {"[{\"id\":", "\"m1\"}", "]  "}, {"J:[{\"id\":\"m1\"}]"}},
        FramerCase{"BracketsAndEscapesInStrings", {"[\"]}\\\"{\", \"\\\\\"]"}, {"J:[\"]}\\\"{\", \"\\\\\"]"}},
        FramerCase{"JunkBetweenTexts", {"ping [1] pong\n", "{}"}, {"X:ping ", "J:[1]", "X:pong\n", "J:{}"}},
        FramerCase{"NothingBeforeTheEnd", {"[[1],", "[2]"}, {}}),
    [](const ::testing::TestParamInfo<FramerCase>& info) { return std::string(info.param.name); });

TEST(PushStreamFramerLimitTest, AnUnfinishedTextPastTheLimitFailsTheStreamForGood) {
  KLPushStreamFramer framer;
  std::vector<KLPushStreamFramer::Piece> pieces;
  EXPECT_TRUE(framer.append("[1] [\"", pieces));
  EXPECT_FALSE(framer.append(std::string(KLPushStreamFramer::kMaxText, 'a'), pieces));
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].text, "[1]");
  EXPECT_FALSE(framer.append("\"]\n[3]", pieces));
  EXPECT_EQ(pieces.size(), 1u);
}

TEST(PushStreamFramerLimitTest, AWholeTextPastTheLimitInOneChunkIsNotHandedOut) {
  KLPushStreamFramer framer;
  std::vector<KLPushStreamFramer::Piece> pieces;
  EXPECT_FALSE(framer.append("[\"" + std::string(KLPushStreamFramer::kMaxText, 'a') + "\"]", pieces));
  EXPECT_TRUE(pieces.empty());
}

}  // namespace
}  // namespace lumidor
