// Deterministic text measuring: widths by code point, line heights,
// wrapping at spaces, line limits and truncation.
#include <gtest/gtest.h>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {
namespace {

std::vector<std::string> lines(const std::string& text, double width, int maxLines, LineBreakMode mode) {
  auto layout = TextMetrics::layout(TextMetrics::glyphs(text, 10), width, maxLines, mode, 10);
  std::vector<std::string> out;
  for (auto& line : layout.lines) out.push_back(TextMetrics::encode(line.text));
  return out;
}

TEST(TextMetrics, MeasuresByCodePointAndLine) {
  auto font = Font::systemFontOfSize(10);
  struct Case {
    const char* text;
    Size size;
  } cases[] = {
      {"", {0, 0}},
      {"abcd", {20, 12}},
      {"\xC3\xA9t\xC3\xA9", {15, 12}},       // "été": three code points
      {"\xE4\xB8\xAD\xE6\x96\x87", {20, 12}},  // two ideographs, wide
      {"\xF0\x9F\x98\x80x", {15, 12}},       // an emoji is wide
      {"ab\ncdef", {20, 24}},                // a line break opens a line
      {"ab\n", {10, 12}},                    // a final break does not
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextMetrics::sizeWithFont(c.text, *font), c.size);
  }
  EXPECT_EQ(TextMetrics::length("\xC3\xA9t\xC3\xA9"), 3u);
}

TEST(TextMetrics, WrapsAtSpacesAndBreaksLongWords) {
  // 10-point glyphs are 5 wide: 30 points hold six.
  EXPECT_EQ(lines("aaa bbb ccc", 30, 0, LineBreakMode::byWordWrapping),
            (std::vector<std::string>{"aaa", "bbb", "ccc"}));
  EXPECT_EQ(lines("aaa bb ccc", 40, 0, LineBreakMode::byWordWrapping),
            (std::vector<std::string>{"aaa bb", "ccc"}));
  EXPECT_EQ(lines("aaaaaaaaa", 20, 0, LineBreakMode::byWordWrapping),
            (std::vector<std::string>{"aaaa", "aaaa", "a"}));
  EXPECT_EQ(lines("ab cdef", 20, 0, LineBreakMode::byCharWrapping), (std::vector<std::string>{"ab c", "def"}));
  // Spaces at a wrap point take no room on either line.
  auto layout = TextMetrics::layout(TextMetrics::glyphs("aaa   bbb", 10), 20, 0, LineBreakMode::byWordWrapping, 10);
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_EQ(layout.lines[0].width, 15);
  EXPECT_EQ(layout.size, (Size{15, 24}));
}

TEST(TextMetrics, LimitsLinesAndTruncates) {
  struct Case {
    const char* name;
    double width;
    int maxLines;
    LineBreakMode mode;
    std::vector<std::string> expected;
  } cases[] = {
      {"tail on one line", 30, 1, LineBreakMode::byTruncatingTail, {"hello\u2026"}},
      {"head", 30, 1, LineBreakMode::byTruncatingHead, {"\u2026world"}},
      {"middle", 30, 1, LineBreakMode::byTruncatingMiddle, {"hel\u2026ld"}},
      {"clipping keeps the first line", 30, 1, LineBreakMode::byClipping, {"hello"}},
      {"two lines, tail on the last", 30, 2, LineBreakMode::byTruncatingTail, {"hello", "world"}},
      {"fits: no ellipsis", 0, 1, LineBreakMode::byTruncatingTail, {"hello world"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines("hello world", c.width, c.maxLines, c.mode), c.expected);
  }
  EXPECT_EQ(lines("one\ntwo\nthree", 0, 2, LineBreakMode::byTruncatingTail),
            (std::vector<std::string>{"one", "two\u2026"}));
}

TEST(TextMetrics, BoundingRectIsFractionalAndFittingSizeWhole) {
  auto font = Font::systemFontOfSize(17);
  Rect r = TextMetrics::boundingRectWithSize("abc", {1000, 1000}, *font);
  EXPECT_DOUBLE_EQ(r.size.width, 25.5);
  EXPECT_DOUBLE_EQ(r.size.height, 1.2 * 17);
  EXPECT_EQ(TextMetrics::fittingSize("abc", *font, {1000, 0}, 0), (Size{26, 21}));
  // The height of a bounding rectangle is not capped by the box.
  EXPECT_DOUBLE_EQ(TextMetrics::boundingRectWithSize("aa aa aa", {10, 5}, *Font::systemFontOfSize(10)).size.height, 36);
}

TEST(TextMetrics, AttributedRunsMeasureInTheirOwnFonts) {
  AttributedString text("ab", {Font::systemFontOfSize(10)});
  TextAttributes big;
  big.font = Font::systemFontOfSize(20);
  text.append(AttributedString("cd", big));
  Rect r = TextMetrics::boundingRectWithSize(text, {0, 0}, *Font::systemFontOfSize(10));
  EXPECT_EQ(r.size, (Size{30, 24}));
}

}  // namespace
}  // namespace platform::ui
