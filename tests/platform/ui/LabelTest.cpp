// Labels: text and attributed text in step, sizes from the text metrics,
// shrinking to fit, and the outline.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {
namespace {

TEST(Label, DefaultsAreThePlatformsOnes) {
  Label label;
  EXPECT_EQ(label.font()->pointSize(), 17);
  EXPECT_TRUE(label.font()->isSystemFont());
  EXPECT_EQ(label.textColor(), Color::blackColor());
  EXPECT_EQ(label.numberOfLines(), 1);
  EXPECT_EQ(label.textAlignment(), TextAlignment::natural);
  EXPECT_EQ(label.lineBreakMode(), LineBreakMode::byTruncatingTail);
  EXPECT_FALSE(label.isUserInteractionEnabled());
}

TEST(Label, TextAndAttributedTextFollowEachOther) {
  Label label;
  AttributedString styled("Click here");
  styled.addAttribute(AttributeName::link, std::string("https://example.com"), {0, 5});
  label.setAttributedText(styled);
  EXPECT_EQ(label.text(), "Click here");
  EXPECT_EQ(label.attributedText()->attributesAtIndex(0).link, "https://example.com");

  label.setTextColor(Color::whiteColor());
  label.setText("Plain");
  auto made = label.attributedText();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->string(), "Plain");
  EXPECT_EQ(made->attributesAtIndex(0).foregroundColor, Color::whiteColor());
  EXPECT_FALSE(made->attributesAtIndex(0).link);

  label.setText(std::nullopt);
  EXPECT_FALSE(label.attributedText());
}

TEST(Label, SizesComeFromTheTextMetrics) {
  Label label;
  auto font = Font::systemFontOfSize(10);
  label.setFont(font);
  const double line = TextMetrics::lineHeight(*font);
  auto measured = [&](const char* text, double width, int lines) {
    return TextMetrics::ceil(TextMetrics::layout(text, *font, width, lines, LineBreakMode::byWordWrapping).size);
  };
  struct Case {
    const char* name;
    const char* text;
    int lines;
    Size fitIn;
    Size expected;
    double height;  // the lines it takes
  } cases[] = {
      {"empty", "", 1, {100, 100}, {0, 0}, 0},
      {"one line ignores the width", "hello world", 1, {20, 100}, measured("hello world", 0, 0), std::ceil(line)},
      {"wraps at spaces", "hello world", 0, {40, 100}, measured("hello world", 40, 0), std::ceil(2 * line)},
      {"line limit", "aa bb cc dd", 2, {10, 100}, measured("aa bb cc dd", 10, 2), std::ceil(2 * line)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    label.setText(c.text);
    label.setNumberOfLines(c.lines);
    EXPECT_EQ(label.sizeThatFits(c.fitIn), c.expected);
    EXPECT_EQ(label.sizeThatFits(c.fitIn).height, c.height);
  }
  // Whole points, rounded up from the measured width.
  label.setFont(Font::systemFontOfSize(17));
  label.setNumberOfLines(1);
  label.setText("abc");
  const double width = TextMetrics::sizeWithFont("abc", *Font::systemFontOfSize(17)).width;
  label.sizeToFit();
  EXPECT_EQ(label.bounds().size, (Size{std::ceil(width), std::ceil(TextMetrics::lineHeight(*label.font()))}));
  EXPECT_EQ(label.intrinsicContentSize(), label.bounds().size);
  // Sized to fit, the label shows its whole text on one line.
  EXPECT_EQ(label.displayedLines(), (std::vector<std::string>{"abc"}));
}

TEST(Label, ShowsTheLinesThatFitItsBounds) {
  auto font = Font::systemFontOfSize(10);
  const double line = TextMetrics::lineHeight(*font);
  Label label(Rect(0, 0, 40, std::ceil(2 * line)));
  label.setFont(font);
  label.setNumberOfLines(0);
  label.setText("aaaa bbbb cccc dddd");
  // Four lines wrap within 40 points; two fit the height, the second cut.
  ASSERT_EQ(label.displayedLines().size(), 2u);
  EXPECT_EQ(label.displayedLines()[0], "aaaa");
  EXPECT_EQ(label.displayedLines()[1].substr(0, 4), "bbbb");
  EXPECT_TRUE(label.textLayout().truncated);
  // Lines are set by the alignment within the bounds, centred vertically.
  label.setTextAlignment(TextAlignment::right);
  const auto& layout = label.textLayout();
  EXPECT_DOUBLE_EQ(label.lineOrigin(0).x, 40 - layout.lines[0].width);
  EXPECT_DOUBLE_EQ(label.lineOrigin(0).y, (label.bounds().height() - layout.size.height) / 2);
  EXPECT_DOUBLE_EQ(label.lineOrigin(1).y, label.lineOrigin(0).y + layout.lines[0].height);
}

// A label shows what its lines and width hold of a text of any length: a
// title or description of 100 KB shows the very lines, ellipsis and all, of
// its beginning and end alone (all a cut line can show of it), in each way
// of cutting, with a line limit or with the lines its height holds.
TEST(Label, AVeryLongTextShowsWhatItsBeginningAndEndAloneShow) {
  std::string longText;
  for (int word = 0; longText.size() < 100 * 1024; ++word) longText += "word" + std::to_string(word) + " ";
  longText.pop_back();
  const auto head = longText.substr(0, longText.rfind(' ', 200));
  const auto tail = longText.substr(longText.find(' ', longText.size() - 200) + 1);
  const std::string shortText = head + " " + tail;
  auto font = Font::systemFontOfSize(12);
  const double line = TextMetrics::lineHeight(*font);
  struct Case {
    const char* name;
    int lines;
    LineBreakMode mode;
    double height;  // 0: as high as the lines
  };
  const Case cases[] = {
      {"one line, cut at its end", 1, LineBreakMode::byTruncatingTail, 0},
      {"one line, cut at its head", 1, LineBreakMode::byTruncatingHead, 0},
      {"one line, cut in its middle", 1, LineBreakMode::byTruncatingMiddle, 0},
      {"two lines, cut at the end", 2, LineBreakMode::byTruncatingTail, 0},
      {"three lines, the last cut in its middle", 3, LineBreakMode::byTruncatingMiddle, 0},
      {"two lines clipped", 2, LineBreakMode::byWordWrapping, 0},
      {"no limit, three lines high", 0, LineBreakMode::byTruncatingTail, std::ceil(3 * line)},
      {"no limit, two lines high, cut at the head", 0, LineBreakMode::byTruncatingHead, std::ceil(2 * line)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shown = [&](const std::string& text) {
      const double height = c.height > 0 ? c.height : std::ceil(c.lines * line);
      Label label(Rect(0, 0, 240, height));
      label.setFont(font);
      label.setNumberOfLines(c.lines);
      label.setLineBreakMode(c.mode);
      label.setText(text);
      EXPECT_TRUE(label.textLayout().truncated);
      return label.displayedLines();
    };
    const auto expected = shown(shortText);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(shown(longText), expected);
    if (c.mode != LineBreakMode::byWordWrapping) {
      EXPECT_NE(expected.back().find("\u2026"), std::string::npos) << expected.back();
    }
  }
}

TEST(Label, ShrinksToFitTheWidthDownToTheMinimumScale) {
  Label label(Rect(0, 0, 50, 20));
  label.setFont(Font::systemFontOfSize(20));
  label.setText("abcdefghij");
  const double full = TextMetrics::sizeWithFont("abcdefghij", *label.font()).width;
  ASSERT_GT(full, 50 / 0.8) << "wider than the label even at the minimum scale";
  EXPECT_EQ(label.displayedPointSize(), 20);
  label.setAdjustsFontSizeToFitWidth(true);
  EXPECT_DOUBLE_EQ(label.displayedPointSize(), 20 * 50 / full);
  EXPECT_LE(label.textLayout().size.width, 50 + 1e-9);
  label.setMinimumScaleFactor(0.8);
  EXPECT_DOUBLE_EQ(label.displayedPointSize(), 16);
  label.setMinimumScaleFactor(8.0);  // a factor above 1 leaves nothing to shrink
  EXPECT_EQ(label.displayedPointSize(), 20);
  ASSERT_EQ(label.displayedLines().size(), 1u);
  const std::string shown = label.displayedLines()[0];
  EXPECT_EQ(shown.substr(0, 2), "ab");
  EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026");
  EXPECT_LE(label.textLayout().size.width, 50);
}

TEST(Label, OutlineShowsTheTextInQuotes) {
  Label label(Rect(0, 0, 100, 20));
  label.setText("Channels");
  EXPECT_NE(label.outline().find("\"Channels\""), std::string::npos) << label.outline();
}

}  // namespace
}  // namespace platform::ui
