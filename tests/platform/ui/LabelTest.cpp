// Labels: text and attributed text in step, sizes from the text metrics,
// shrinking to fit, and the outline.
#include <gtest/gtest.h>

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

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
  label.setFont(Font::systemFontOfSize(10));
  struct Case {
    const char* name;
    const char* text;
    int lines;
    Size fitIn;
    Size expected;
  } cases[] = {
      {"empty", "", 1, {100, 100}, {0, 0}},
      {"one line ignores the width", "hello world", 1, {20, 100}, {55, 12}},
      {"wraps at spaces", "hello world", 0, {40, 100}, {25, 24}},
      {"line limit", "aa bb cc dd", 2, {10, 100}, {10, 24}},
      {"rounds up", "abc", 1, {0, 0}, {15, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    label.setText(c.text);
    label.setNumberOfLines(c.lines);
    EXPECT_EQ(label.sizeThatFits(c.fitIn), c.expected);
  }
  label.setFont(Font::systemFontOfSize(17));
  label.setNumberOfLines(1);
  label.setText("abc");
  label.sizeToFit();
  EXPECT_EQ(label.bounds().size, (Size{26, 21}));
  EXPECT_EQ(label.intrinsicContentSize(), (Size{26, 21}));
}

TEST(Label, ShrinksToFitTheWidthDownToTheMinimumScale) {
  Label label(Rect(0, 0, 50, 20));
  label.setFont(Font::systemFontOfSize(20));
  label.setText("abcdefghij");  // 100 points at 20
  EXPECT_EQ(label.displayedPointSize(), 20);
  label.setAdjustsFontSizeToFitWidth(true);
  EXPECT_EQ(label.displayedPointSize(), 10);
  label.setMinimumScaleFactor(0.8);
  EXPECT_EQ(label.displayedPointSize(), 16);
  label.setMinimumScaleFactor(8.0);  // a factor above 1 leaves nothing to shrink
  EXPECT_EQ(label.displayedPointSize(), 20);
  EXPECT_EQ(label.displayedLines(), (std::vector<std::string>{"abcd\u2026"}));
}

TEST(Label, OutlineShowsTheTextInQuotes) {
  Label label(Rect(0, 0, 100, 20));
  label.setText("Channels");
  EXPECT_NE(label.outline().find("\"Channels\""), std::string::npos) << label.outline();
}

}  // namespace
}  // namespace platform::ui
