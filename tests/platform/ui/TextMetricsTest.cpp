// Text measuring with the project's fonts: which files set which faces,
// real line heights, wrapping at word boundaries, line limits and
// truncation, and the glyph runs a renderer draws.
#include <gtest/gtest.h>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {
namespace {

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class TextMetricsTest : public ::testing::Test {
 protected:
  // The app's regular face, as resources/Info.json names it.
  FontPtr font_ = Font::fontWithName("OpenSans", 10);

  double width(const std::string& text) const { return TextMetrics::sizeWithFont(text, *font_).width; }
  std::vector<std::string> lines(const std::string& text, double maxWidth, int maxLines, LineBreakMode mode) const {
    std::vector<std::string> out;
    for (auto& line : TextMetrics::layout(text, *font_, maxWidth, maxLines, mode).lines) {
      out.push_back(TextMetrics::encode(line.text));
    }
    return out;
  }
};

TEST_F(TextMetricsTest, FacesComeFromTheProjectsFontFiles) {
  ASSERT_TRUE(font_) << "resources/Info.json names OpenSans";
  struct Case {
    FontPtr font;
    const char* file;
  } cases[] = {
      {font_, "/open-sans/OpenSans-Regular.ttf"},
      {Font::fontWithName("OpenSans-Semibold", 10), "/open-sans/OpenSans-Semibold.ttf"},
      {Font::fontWithName("OpenSans-Light", 10), "/open-sans/OpenSans-Light.ttf"},
      {Font::fontWithName("DejaVuSerif-Bold", 10), "/dejavu/DejaVuSerif-Bold.ttf"},
      // The system font is the app's face: alerts and statuses read as the screens do.
      {Font::systemFontOfSize(10), "/open-sans/OpenSans-Regular.ttf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(c.font);
    EXPECT_TRUE(endsWith(TextMetrics::faceFileForFont(*c.font).path, c.file))
        << TextMetrics::faceFileForFont(*c.font).path;
  }
  // A face registered at run time with no file of its own falls back to the system font's.
  Font::registerFontName("Nowhere-Regular");
  EXPECT_TRUE(endsWith(TextMetrics::faceFileForFont(*Font::fontWithName("Nowhere-Regular", 10)).path,
                       "/open-sans/OpenSans-Regular.ttf"));
  // The glyphs of a line are set in the face's own file.
  auto layout = TextMetrics::layout("Guide", *Font::fontWithName("OpenSans-Bold", 12), 0, 0,
                                    LineBreakMode::byWordWrapping);
  ASSERT_EQ(layout.lines.size(), 1u);
  ASSERT_EQ(layout.lines[0].runs.size(), 1u);
  EXPECT_TRUE(endsWith(layout.lines[0].runs[0].face.path, "/OpenSans-Bold.ttf"));
  EXPECT_DOUBLE_EQ(layout.lines[0].runs[0].size, 12);
}

TEST_F(TextMetricsTest, LinesAreAsHighAsTheFontsAscentAndDescent) {
  // The face's own vertical metrics (units per em 2048): Open Sans, the
  // system font's face too, 2189 + 600.
  EXPECT_NEAR(TextMetrics::lineHeight(*font_), 10.0 * (2189 + 600) / 2048, 0.01);
  EXPECT_NEAR(TextMetrics::lineHeight(*Font::systemFontOfSize(20)), 20.0 * (2189 + 600) / 2048, 0.01);
  auto layout = TextMetrics::layout("Ag", *font_, 0, 0, LineBreakMode::byWordWrapping);
  EXPECT_NEAR(layout.lines[0].ascent, 10.0 * 2189 / 2048, 0.01);
}

TEST_F(TextMetricsTest, MeasuresProportionallyByLine) {
  const double line = TextMetrics::lineHeight(*font_);
  EXPECT_EQ(TextMetrics::sizeWithFont("", *font_), (Size{0, 0}));
  EXPECT_LT(width("iiii"), width("WWWW"));  // a proportional face
  EXPECT_GT(width("abcd"), width("abc"));
  // "été" is three characters, each with a glyph of its own.
  auto accented = TextMetrics::layout("\xC3\xA9t\xC3\xA9", *font_, 0, 0, LineBreakMode::byWordWrapping);
  EXPECT_EQ(accented.lines[0].text.size(), 3u);
  EXPECT_EQ(accented.lines[0].runs[0].glyphs.size(), 3u);
  // A line break opens a line; a final one does not.
  EXPECT_EQ(TextMetrics::sizeWithFont("ab\ncdef", *font_), (Size{width("cdef"), 2 * line}));
  EXPECT_EQ(TextMetrics::sizeWithFont("ab\n", *font_), TextMetrics::sizeWithFont("ab", *font_));
  // A character no font has still takes room (drawn as a box).
  auto ideographs = TextMetrics::layout("\xE4\xB8\xAD", *font_, 0, 0, LineBreakMode::byWordWrapping);
  ASSERT_EQ(ideographs.lines[0].runs.size(), 1u);
  EXPECT_TRUE(ideographs.lines[0].runs[0].glyphs[0].glyph & TextMetrics::kUnknownGlyph);
  EXPECT_GT(ideographs.size.width, 0);
}

TEST_F(TextMetricsTest, WrapsAtWordsAndBreaksLongWords) {
  const double pair = width("aaa aaa");
  EXPECT_EQ(lines("aaa aaa aaa", pair + 0.1, 0, LineBreakMode::byWordWrapping),
            (std::vector<std::string>{"aaa aaa", "aaa"}));
  EXPECT_EQ(lines("aaa aaa aaa", pair - 0.1, 0, LineBreakMode::byWordWrapping),
            (std::vector<std::string>{"aaa", "aaa", "aaa"}));
  EXPECT_EQ(lines("aaaaaaaaa", width("aaaa") + 0.1, 0, LineBreakMode::byWordWrapping),
            (std::vector<std::string>{"aaaa", "aaaa", "a"}));
  EXPECT_EQ(lines("ab cdef", width("ab c") + 0.1, 0, LineBreakMode::byCharWrapping),
            (std::vector<std::string>{"ab c", "def"}));
  // Spaces at a wrap point take no room on either line.
  auto layout = TextMetrics::layout("aaa   bbb", *font_, width("aaa b"), 0, LineBreakMode::byWordWrapping);
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_DOUBLE_EQ(layout.lines[0].width, width("aaa"));
  EXPECT_EQ(layout.size, (Size{std::max(width("aaa"), width("bbb")), 2 * TextMetrics::lineHeight(*font_)}));
}

TEST_F(TextMetricsTest, LimitsLinesAndTruncatesWithAnEllipsis) {
  struct Case {
    const char* name;
    double width;
    int maxLines;
    LineBreakMode mode;
    std::vector<std::string> expected;
  } cases[] = {
      {"tail on one line", width("hello\u2026") + 0.1, 1, LineBreakMode::byTruncatingTail, {"hello\u2026"}},
      {"head", width("\u2026world") + 0.1, 1, LineBreakMode::byTruncatingHead, {"\u2026world"}},
      {"middle", width("hel\u2026ld") + 0.1, 1, LineBreakMode::byTruncatingMiddle, {"hel\u2026ld"}},
      {"clipping keeps the first line", width("hello") + 0.1, 1, LineBreakMode::byClipping, {"hello"}},
      {"two lines, tail on the last", std::max(width("hello"), width("world")) + 0.1, 2,
       LineBreakMode::byTruncatingTail, {"hello", "world"}},
      {"fits: no ellipsis", 0, 1, LineBreakMode::byTruncatingTail, {"hello world"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shown = lines("hello world", c.width, c.maxLines, c.mode);
    EXPECT_EQ(shown, c.expected);
    for (const auto& line : TextMetrics::layout("hello world", *font_, c.width, c.maxLines, c.mode).lines) {
      if (c.width > 0) {
        EXPECT_LE(line.width, c.width);
      }
    }
  }
  auto cut = TextMetrics::layout("one\ntwo\nthree", *font_, 0, 2, LineBreakMode::byTruncatingTail);
  EXPECT_TRUE(cut.truncated);
  ASSERT_EQ(cut.lines.size(), 2u);
  EXPECT_EQ(TextMetrics::encode(cut.lines[1].text), "two\u2026");
  // The ellipsis is a glyph of the line, measured with it.
  EXPECT_EQ(cut.lines[1].runs[0].glyphs.size(), 4u);
  EXPECT_DOUBLE_EQ(cut.lines[1].width, width("two\u2026"));
}

TEST_F(TextMetricsTest, BoundingRectIsFractionalAndFittingSizeWhole) {
  Rect r = TextMetrics::boundingRectWithSize("abc", {1000, 1000}, *font_);
  EXPECT_DOUBLE_EQ(r.size.width, width("abc"));
  EXPECT_NE(r.size.width, std::ceil(r.size.width));
  EXPECT_EQ(TextMetrics::fittingSize("abc", *font_, {1000, 0}, 0), TextMetrics::ceil(r.size));
  // The height of a bounding rectangle is not capped by the box.
  EXPECT_DOUBLE_EQ(TextMetrics::boundingRectWithSize("aa aa aa", {width("aa") + 0.1, 5}, *font_).size.height,
                   3 * TextMetrics::lineHeight(*font_));
}

TEST_F(TextMetricsTest, AttributedRunsMeasureAndDrawInTheirOwnFontsAndColours) {
  auto big = Font::fontWithName("OpenSans-Bold", 20);
  AttributedString text("ab", {font_});
  TextAttributes attributes;
  attributes.font = big;
  attributes.foregroundColor = Color::redColor();
  attributes.underlineStyle = UnderlineStyle::single;
  text.append(AttributedString("cd", attributes));
  auto layout = TextMetrics::layout(text, *font_, 0, 0, LineBreakMode::byWordWrapping);
  ASSERT_EQ(layout.lines.size(), 1u);
  const auto& line = layout.lines[0];
  EXPECT_NEAR(line.width, width("ab") + TextMetrics::sizeWithFont("cd", *big).width, 1e-6);
  EXPECT_DOUBLE_EQ(line.height, TextMetrics::lineHeight(*big));
  ASSERT_EQ(line.runs.size(), 2u);
  EXPECT_FALSE(line.runs[0].color);
  EXPECT_FALSE(line.runs[0].underline);
  EXPECT_EQ(line.runs[1].color, Color::redColor());
  EXPECT_TRUE(line.runs[1].underline);
  EXPECT_TRUE(endsWith(line.runs[1].face.path, "/OpenSans-Bold.ttf"));
  // Runs follow each other along the line, glyph by glyph.
  EXPECT_DOUBLE_EQ(line.runs[1].x, line.runs[0].x + line.runs[0].width);
  EXPECT_GT(line.runs[1].glyphs[1].x, line.runs[1].glyphs[0].x);
  // A colour alone splits the glyphs into runs without changing the widths.
  AttributedString plain("abcd", {font_});
  plain.addAttribute(AttributeName::foregroundColor, Color::blueColor(), {2, 2});
  auto split = TextMetrics::layout(plain, *font_, 0, 0, LineBreakMode::byWordWrapping);
  EXPECT_EQ(split.lines[0].runs.size(), 2u);
  EXPECT_DOUBLE_EQ(split.size.width, width("abcd"));
}

}  // namespace
}  // namespace platform::ui
