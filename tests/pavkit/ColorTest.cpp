// Hex colours, including the texts that must raise.
#include <gtest/gtest.h>

#include "pavkit/UIColor+Pavkit.h"
#include "platform/base/Exception.h"

namespace {

using pavkit::color::colorComponentFrom;
using pavkit::color::colorWithHexString;
using platform::ui::Color;

// Checks the hex colour parser from both ends. Whole texts go through colorWithHexString, which
// drops every "#" and takes the form from the number of characters left: 3, 4, 6 or 8 give a
// colour, other lengths raise. Single parts go through colorComponentFrom, which turns one or two
// digits into a channel from 0 to 1.
TEST(PavkitColor, HexTextsOfEveryLength) {
  struct Case {
    std::string text;
    Color expected;
  };
  // Forms with alpha carry it first, and a single digit is doubled: "#8F00" splits into 8, F, 0,
  // 0, so alpha is 0x88 / 255 and red is 0xFF / 255 = 1.
  const Case cases[] = {
      {"#F80", {1.0, 0x88 / 255.0, 0.0, 1.0}},
      {"#8F00", {1.0, 0.0, 0.0, 0x88 / 255.0}},  // ARGB
      {"#ff8800", {1.0, 0x88 / 255.0, 0.0, 1.0}},
      {"FF8800", {1.0, 0x88 / 255.0, 0.0, 1.0}},
      {"80FF0000", {1.0, 0.0, 0.0, 0x80 / 255.0}},  // AARRGGBB
      {"FF001A2D", {0.0, 0x1A / 255.0, 0x2D / 255.0, 1.0}},
      {"#101010", {0x10 / 255.0, 0x10 / 255.0, 0x10 / 255.0, 1.0}},
      {"##12#3", {0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0, 1.0}},  // every "#" goes
      // Parts that do not start with a hex digit read as 0; leading digits count.
      {"#GG0000", {0.0, 0.0, 0.0, 1.0}},
      {"#1G00FF", {1 / 255.0, 0.0, 1.0, 1.0}},
      {"#ggg", {0.0, 0.0, 0.0, 1.0}},
  };
  for (const auto& c : cases) {
    Color color = colorWithHexString(c.text);
    EXPECT_DOUBLE_EQ(color.red, c.expected.red) << c.text;
    EXPECT_DOUBLE_EQ(color.green, c.expected.green) << c.text;
    EXPECT_DOUBLE_EQ(color.blue, c.expected.blue) << c.text;
    EXPECT_DOUBLE_EQ(color.alpha, c.expected.alpha) << c.text;
  }
  EXPECT_EQ(colorWithHexString("#ff8800"), colorWithHexString("FF8800"));
}

TEST(PavkitColor, OtherLengthsRaiseInvalidColorValue) {
  // Without "#" these leave 5, 0, 0, 2, 7 and 9 characters.
  for (std::string text : {"#12345", "", "#", "12", "1234567", "#123456789"}) {
    try {
      colorWithHexString(text);
      ADD_FAILURE() << "no exception for '" << text << "'";
    } catch (const platform::base::Exception& e) {
      EXPECT_EQ(e.name(), "Invalid color value");
      // The reason quotes the text as it was passed in, "#" included, not the stripped one.
      EXPECT_EQ(e.reason(), "Color value " + text +
                                " is invalid. It should be a hex value of the form #RBG, #ARGB, #RRGGBB, or #AARRGGBB!");
      EXPECT_STREQ(e.what(), e.reason().c_str());
    }
  }
}

TEST(PavkitColor, ComponentOfAPart) {
  // The numbers are start and length: two characters from index 2 are "CD", 205 / 255.
  EXPECT_DOUBLE_EQ(colorComponentFrom("ABCDEF", 2, 2), 0xCD / 255.0);
  EXPECT_DOUBLE_EQ(colorComponentFrom("F", 0, 1), 1.0);  // "F" reads as "FF"
  EXPECT_DOUBLE_EQ(colorComponentFrom("A5", 1, 1), 0x55 / 255.0);
  EXPECT_DOUBLE_EQ(colorComponentFrom("ZZ", 0, 2), 0.0);
  EXPECT_DOUBLE_EQ(colorComponentFrom("AB", 5, 2), 0.0);  // outside the text
}

}  // namespace
