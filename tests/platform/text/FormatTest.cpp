/*
 * Tests printf-like formatting with the extra %@ directive for objects, and the parser for tables
 * of quoted key and value pairs. Format results are compared with literal text. Table cases check
 * key order, unescaping and refusal of malformed input.
 */
#include <gtest/gtest.h>

#include "platform/base/Any.h"
#include "platform/base/Format.h"
#include "platform/foundation/StringsFile.h"

using platform::base::Any;
using platform::base::format;

namespace {

TEST(FormatTest, Directives) {
  struct Case {
    std::string got, want;
  };
  // Building the array runs each format call, before the first comparison. 0.125 is exact in
  // binary, so "%.2f" meets a true tie and rounds to the even digit, 0.12.
  const Case cases[] = {
      {format("%@ and %@", "a", std::string("b")), "a and b"},
      {format("%@", Any(3.0)), "3"},
      {format("%@", Any(1.5)), "1.5"},
      {format("%@", Any()), "(null)"},
      {format("%@", nullptr), "(null)"},
      {format("%ld/%li/%d", 12L, -3L, 7), "12/-3/7"},
      {format("%lu", 5UL), "5"},
      {format("%X", 1500000000L), "59682F00"},
      {format("%02d:%02d", 5, 7), "05:07"},
      {format("%.0f", 2.0), "2"},
      {format("%.2f", 0.125), "0.12"},
      {format("%ih %im %is", 1, 2, 3), "1h 2m 3s"},
      {format("100%%"), "100%"},
      {format("%s", "plain"), "plain"},
      {format("missing %@"), "missing (null)"},
      {format("%5s|%-5s|", "ab", "cd"), "   ab|cd   |"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(StringsFileTest, ReadsEntriesInOrderWithEscapesAndComments) {
  // The text opens with a UTF-8 byte order mark, and "B" precedes "A" so that sorted keys would
  // fail the order check.
  auto table = platform::foundation::StringsFile::parse(
      "\xEF\xBB\xBF/* header */\n\"B\" = \"say \\\"hi\\\"\";\n// note\n\"A\" = \"back\\\\slash\\nline\";\n"
      "\"C\" = \"\\u00e9t\\u00e9\";");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->keys(), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ((*table)["B"], Any("say \"hi\""));
  EXPECT_EQ((*table)["A"], Any("back\\slash\nline"));
  EXPECT_EQ((*table)["C"], Any("\xC3\xA9t\xC3\xA9"));
}

TEST(StringsFileTest, RejectsBrokenTables) {
  // In turn: an unclosed string, a missing semicolon, a missing equals sign and an unclosed
  // comment.
  for (const char* broken : {"\"A\" = \"unterminated;", "\"A\" = \"x\"", "\"A\" \"x\";", "/* open"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(platform::foundation::StringsFile::parse(broken));
  }
}

TEST(StringsFileTest, QuoteRoundTrips) {
  // Holds both characters that quote must escape; a bare inner quote would end the value early.
  std::string text = "a \"quoted\" \\ text";
  auto table = platform::foundation::StringsFile::parse(platform::foundation::StringsFile::quote("k") + " = " +
                                                        platform::foundation::StringsFile::quote(text) + ";");
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)["k"], Any(text));
}

}  // namespace
