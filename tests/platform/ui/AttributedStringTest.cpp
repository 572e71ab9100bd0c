// Attributed strings: runs over code-point ranges, adding and removing
// attributes, appending, and ranges that reach past the end.
#include <gtest/gtest.h>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"

namespace platform::ui {
namespace {

TEST(AttributedString, AttributesSplitAndMergeRuns) {
  AttributedString text("Hello world");
  EXPECT_EQ(text.length(), 11u);
  text.addAttribute(AttributeName::foregroundColor, Color::whiteColor(), {0, 5});
  text.addAttribute(AttributeName::link, std::string("https://example.com"), {6, 5});
  // The colour covers 0 to 4 and the link 6 to 10, so the space at 5 becomes a bare run of its own
  // between them.
  auto runs = text.runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].first, (TextRange{0, 5}));
  EXPECT_EQ(runs[0].second.foregroundColor, Color::whiteColor());
  EXPECT_EQ(runs[1].first, (TextRange{5, 1}));
  EXPECT_TRUE(runs[1].second.empty());
  EXPECT_EQ(runs[2].second.link, "https://example.com");

  // Index 8 lies inside the link's run, and the out parameter receives that whole run, not just
  // the part from 8 onwards.
  TextRange effective;
  EXPECT_EQ(text.attributesAtIndex(8, &effective).link, "https://example.com");
  EXPECT_EQ(effective, (TextRange{6, 5}));

  // The range may cover characters that lack the attribute. Once both attributes are gone the
  // three runs are equal, and they are reported as one.
  text.removeAttribute(AttributeName::foregroundColor, {0, 11});
  text.removeAttribute(AttributeName::link, {0, 11});
  EXPECT_EQ(text.runs().size(), 1u);
}

TEST(AttributedString, AppendKeepsEachPartsAttributes) {
  TextAttributes white;
  white.foregroundColor = Color::whiteColor();
  white.font = Font::systemFontOfSize(12);
  AttributedString text("New user? ", white);
  // Copied from the first style, so the second part has the same font and colour and differs only
  // by its link.
  TextAttributes link = white;
  link.link = "https://example.com/join";
  text.append(AttributedString("Click here", link));
  EXPECT_EQ(text.string(), "New user? Click here");
  EXPECT_FALSE(text.attributesAtIndex(0).link);
  // The first part is 10 characters long, so index 10 is the "C" of "Click" and index 19 is the
  // last character of the joined text.
  EXPECT_EQ(text.attributesAtIndex(10).link, "https://example.com/join");
  EXPECT_EQ(text.attributesAtIndex(19).font->pointSize(), 12);
  ParagraphStyle centred;
  centred.alignment = TextAlignment::center;
  text.addAttribute(AttributeName::paragraphStyle, centred, {0, text.length()});
  EXPECT_EQ(text.attributesAtIndex(3).paragraphStyle->alignment, TextAlignment::center);
}

TEST(AttributedString, RangesCountCodePointsAndAreCutAtTheEnd) {
  AttributedString text("\xC3\xA9t\xC3\xA9!");  // "été!"
  // Each accented letter takes two bytes in UTF-8, so the string is six bytes but four code
  // points.
  EXPECT_EQ(text.length(), 4u);
  // Starts at the second accented letter and is cut to the two code points left, 2 and 3.
  text.addAttribute(AttributeName::underlineStyle, UnderlineStyle::single, {2, 100});
  EXPECT_FALSE(text.attributesAtIndex(1).underlineStyle);
  EXPECT_EQ(text.attributesAtIndex(3).underlineStyle, UnderlineStyle::single);
  // An index past the end gives empty attributes instead of failing.
  EXPECT_TRUE(text.attributesAtIndex(99).empty());
  EXPECT_EQ(text.attributedSubstringFromRange({2, 2}).string(), "\xC3\xA9!");
  // Replaces one code point, so both bytes of the first letter go and no stray byte stays in front
  // of the "E".
  text.replaceCharactersInRange({0, 1}, "E");
  EXPECT_EQ(text.string(), "Et\xC3\xA9!");

  // Index 1 is plain and index 3 underlined, so there are at least two runs to visit. A count of 1
  // therefore shows that setting the stop flag ends the walk.
  int runs = 0;
  text.enumerateAttributesInRange({0, 4}, [&](const TextAttributes&, TextRange, bool& stop) {
    ++runs;
    stop = true;
  });
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace platform::ui
