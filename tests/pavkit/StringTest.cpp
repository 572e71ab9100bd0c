// Helpers on texts: HTML entities, searching, trimming, hex, URL parameters,
// the e-mail and web-address tests and the digests.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "pavkit/NSArray+Pavkit.h"
#include "pavkit/NSString+Pavkit.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextMetrics.h"

namespace {

namespace s = pavkit::string;

// One row of the table-driven tests below: a text and what the helper under test must make of it.
struct TextCase {
  std::string input;
  std::string expected;
};

TEST(PavkitHTML, DecodingReplacesNamedAndNumericReferences) {
  const TextCase cases[] = {
      {"Tom &amp; Jerry", "Tom & Jerry"},
      {"&lt;b&gt;&quot;x&quot;&apos;", "<b>\"x\"'"},
      {"caf&eacute; &euro;5 &thetasym; &hearts;", "café €5 ϑ ♥"},
      {"&#233;&#xE9;&#XE9;&#x1F600;", "ééé😀"},
      {"&amp;lt;", "&lt;"},           // decoded once
      {"&AMP; &foo; &amp &;", "&AMP; &foo; &amp &;"},  // unknown, wrong case, unterminated, empty
      {"&#0; &#xD800; &#x110000; &#12a; &#x; &#;", "&#0; &#xD800; &#x110000; &#12a; &#x; &#;"},
      {"a & b; c", "a & b; c"},
      {"&&amp;&", "&&&"},
      {"", ""},
  };
  // One pass from left to right: in "&amp;lt;" the first five characters become "&" and the "lt;"
  // after them is copied, never read again. Names are case-sensitive, while the x of a hex
  // reference may be a capital. What cannot be decoded stays as written: zero, a surrogate such as
  // D800, a value above 10FFFF, or wrong or absent digits.
  for (const auto& c : cases) EXPECT_EQ(s::stringByDecodingHTMLEntities(c.input), c.expected) << c.input;
}

TEST(PavkitHTML, EncodingGivesAsciiOnlyHTML) {
  const TextCase cases[] = {
      {R"(<a href="x">Tom & Jerry's</a>)", "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s&lt;/a&gt;"},
      {"café €", "caf&eacute; &euro;"},
      {"\u00A0\u0151\u2014", "&nbsp;&#337;&mdash;"},
      {"😀", "&#128512;"},  // the character's code point, not its two UTF-16 halves
      {"plain text 123", "plain text 123"},
  };
  // A character with a name in the table gets that name, another one outside ASCII its decimal
  // code point: U+0151 has no name and becomes &#337;, as 0x151 is 337.
  for (const auto& c : cases) EXPECT_EQ(s::stringByEncodingHTMLEntities(c.input), c.expected) << c.input;
}

TEST(PavkitHTML, EncodeThenDecodeGivesTheTextBack) {
  std::string text;
  // Printable ASCII, Latin-1, Latin Extended, Greek, the special and symbol
  // ranges of the entity table, and a character outside the BMP.
  auto append = [&text](char32_t cp) {
    std::string utf8;
    // UTF-8 by hand: the size of the code point decides the number of bytes, and each byte after
    // the first carries six bits under the mark 0x80.
    if (cp < 0x80) {
      utf8 += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // Two bytes, for example U+00E9: 0xE9 >> 6 is 3, giving C3, and the low six bits are 0x29,
      // giving A9.
      utf8 += static_cast<char>(0xC0 | (cp >> 6));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // Three bytes, for example U+20AC: the top part is 2, giving E2, then 02 and 2C give 82 and
      // AC.
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Four bytes, for example U+1F600: the top part is 0, giving F0, then 1F, 18 and 00 give 9F,
      // 98 and 80.
      utf8 += static_cast<char>(0xF0 | (cp >> 18));
      utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
    text += utf8;
  };
  // None of the ranges touches the surrogates D800 to DFFF, which have no valid UTF-8 form and
  // could not come back unchanged.
  for (char32_t cp = 0x20; cp < 0x3D0; ++cp) append(cp);
  for (char32_t cp = 0x2000; cp < 0x2300; ++cp) append(cp);
  for (char32_t cp = 0x25C0; cp < 0x2670; ++cp) append(cp);
  append(0x1F600);

  std::string encoded = s::stringByEncodingHTMLEntities(text);
  // The cast is needed where char is signed: a byte above 0x7F would be negative there and pass
  // the comparison.
  for (char c : encoded) ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
  // This holds only because "&" itself is encoded; otherwise an ampersand of the text could form a
  // reference with what follows it.
  EXPECT_EQ(s::stringByDecodingHTMLEntities(encoded), text);
}

TEST(PavkitHTML, ConvertingToPlainText) {
  const TextCase cases[] = {
      {" <b>Hello</b> &amp; bye ", "Hello & bye"},
      {"<p>One</p>\n<p class=\"x\">Two</p>", "One\nTwo"},
      {"x<br/>y<br/>z", "xyz"},
      {"a < b", "a < b"},  // a "<" without ">" removes nothing
      {"no tags (null)> here", "no tags (null)> here"},
      {"  &lt;kept&gt;  ", "<kept>"},  // references are decoded after the tags are gone
      {"", ""},
  };
  // Tags vanish without a replacement, so <br/> joins its neighbours to "xyz", while the line
  // break already between the two paragraphs stays. Decoding before removing the tags would turn
  // "&lt;kept&gt;" into a tag and lose it. Blanks at both ends are trimmed.
  for (const auto& c : cases) EXPECT_EQ(s::stringByConvertingHTMLToPlainText(c.input), c.expected) << c.input;
}

TEST(PavkitString, IndexOfCountsUTF16Units) {
  struct Case {
    std::string text, find;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"hello", "l", 2},  {"hello", "hello", 0}, {"€uro", "u", 1}, {"😀a", "a", 2},
      {"hello", "x", s::kNotFound}, {"hello", "", s::kNotFound}, {"", "", s::kNotFound},
  };
  // The place is counted neither in bytes nor in characters: "€" takes three bytes but one unit,
  // so "u" is at 1; the emoji is one character but two units, so "a" is at 2.
  for (const auto& c : cases) EXPECT_EQ(s::indexOf(c.text, c.find), c.expected) << c.text << " / " << c.find;
  // This is the greatest signed 64-bit value, so a "not found" must be compared with the constant
  // and not with -1.
  EXPECT_EQ(s::kNotFound, 9223372036854775807ull);
}

TEST(PavkitString, ContainsStringNeverFindsTheEmptyText) {
  EXPECT_TRUE(s::containsString("abc", "bc"));
  EXPECT_FALSE(s::containsString("abc", "cb"));
  // std::string::find would report the empty text at position 0, so containsString cannot be
  // replaced by a bare find.
  EXPECT_FALSE(s::containsString("abc", ""));
  EXPECT_FALSE(s::containsString("", ""));
}

TEST(PavkitString, TrimRemovesWhiteSpaceAndLineBreaks) {
  const TextCase cases[] = {
      {"  \t\nabc def \r\n", "abc def"},
      {"\u00A0\u2003x\u3000\u2028\u0085", "x"},
      {"   ", ""},
      {"", ""},
      {"a", "a"},
  };
  // The blanks include characters of several bytes, such as U+00A0 and U+3000, so a test of single
  // bytes would not do. Blanks inside the text are kept, and a text of blanks only becomes empty.
  for (const auto& c : cases) EXPECT_EQ(s::trim(c.input), c.expected) << c.input;
}

// The measure screens size their labels by: whole points, wrapped to the
// field's width, nothing for a missing font or a blank text.
TEST(PavkitString, TextSizeWithFontWrapsInTheFieldAndRoundsUp) {
  namespace ui = platform::ui;
  const auto font = ui::Font::systemFontOfSize(17);
  const std::string text = "The evening news from the capital";
  // The helper takes a plain pointer, which may be null as tested at the end; the shared pointer
  // here keeps the font alive through the calls.
  const ui::Size oneLine = s::textSizeWithFont(text, font.get(), {999, 40});
  const double width = ui::TextMetrics::sizeWithFont(text, *font).width;
  // 999 points leave room for the whole text in one line, so the only difference from the raw
  // measure is the rounding up.
  EXPECT_EQ(oneLine.width, std::ceil(width));
  EXPECT_EQ(oneLine.height, std::ceil(ui::TextMetrics::lineHeight(*font)));

  // A narrower field wraps: no wider than the field, taller than a line.
  const ui::Size wrapped = s::textSizeWithFont(text, font.get(), {120, 40});
  EXPECT_LE(wrapped.width, 120);
  EXPECT_GT(wrapped.height, oneLine.height);
  // A number equal to its floor is whole; the wrapped size is rounded like the single line.
  EXPECT_EQ(wrapped.width, std::floor(wrapped.width));
  EXPECT_EQ(wrapped.height, std::floor(wrapped.height));

  // A blank text has no height either, not the height of an empty line, so a label sized by it
  // disappears.
  for (const char* blank : {"", "   ", " \n\t "}) {
    const ui::Size none = s::textSizeWithFont(blank, font.get(), {999, 40});
    EXPECT_EQ(none.width, 0) << blank;
    EXPECT_EQ(none.height, 0) << blank;
  }
  const ui::Size noFont = s::textSizeWithFont(text, nullptr, {999, 40});
  EXPECT_EQ(noFont.width, 0);
  EXPECT_EQ(noFont.height, 0);
}

TEST(PavkitString, HexValueWritesEachUTF16Unit) {
  const TextCase cases[] = {
      {"A", "41"}, {"€", "20ac"}, {"Ab\n", "41620a"}, {"😀", "d83dde00"}, {"", ""},
  };
  // Each unit is written in small hex digits without leading zeros: "\n" is "a", not "000a", so
  // "Ab\n" gives 41, 62 and a. The digits therefore cannot always be split back into units. The
  // emoji gives its two surrogates, d83d and de00.
  for (const auto& c : cases) EXPECT_EQ(s::hexValue(c.input), c.expected) << c.input;
}

TEST(PavkitString, AddUrlParam) {
  // A "?" already in the address decides the joint: without one the parameter starts the query,
  // with one it is added after "&".
  EXPECT_EQ(s::addUrlParam("a", "name", "v"), "a?name=v");
  EXPECT_EQ(s::addUrlParam("a?x=1", "name", "v"), "a?x=1&name=v");
  // A value holding "&" thus starts another parameter, so callers have to encode the value first
  // where that matters.
  EXPECT_EQ(s::addUrlParam("a", "q", "x y&z"), "a?q=x y&z");  // nothing escaped
}

// The slash is escaped too, so this suits a single value and would break a whole address.
TEST(PavkitString, UrlEncode) { EXPECT_EQ(s::urlEncode("a b&c/d"), "a%20b%26c%2Fd"); }

TEST(PavkitString, Base64TextSkipsBlanksAndRejectsNonAscii) {
  auto bytes = [](std::string_view t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
  EXPECT_EQ(s::dataFromBase64String("SGVsbG8="), bytes("Hello"));
  EXPECT_EQ(s::dataFromBase64String("SGVs\r\nbG8="), bytes("Hello"));
  // Besides the scattered blanks, this text lacks the closing "=" and still decodes in full.
  EXPECT_EQ(s::dataFromBase64String(" SG Vs bG 8 "), bytes("Hello"));
  // One character outside ASCII discards the whole result, not just the rest after it. A caller
  // cannot tell this from an empty input, as both give no bytes.
  EXPECT_TRUE(s::dataFromBase64String("SGVsbG8é").empty());
  EXPECT_TRUE(s::dataFromBase64String("").empty());
}

TEST(PavkitString, EmailPattern) {
  const std::pair<const char*, bool> cases[] = {
      {"user@example.com", true},      {"first.last+tag%x@sub-domain.example.org", true},
      {"USER@EXAMPLE.INFO", true},     {"user@example.museum", false},
      {"user@example", false},         {"@example.com", false},
      {"user@exa mple.com", false},    {"user@example.com ", false},
      {"user@@example.com", false},    {"", false},
  };
  // The pattern has to cover the whole text, so one trailing space is enough to fail. The last
  // part of the domain has a length limit: "INFO" passes with four letters, "museum" fails with
  // six.
  for (auto [text, valid] : cases) EXPECT_EQ(s::isEmailValid(text), valid) << text;
}

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(PavkitString, WebAddressPattern) {
  const std::pair<std::string, bool> cases[] = {
      {"http://example.com", true},
      {"https://www.example.com/path/to/page.html", true},
      {"http://host-name_1.example/x|y", true},
      {"http://localhost", false},  // needs a dot or a slash after the host
      {"ftp://example.com", false},
      {"http://example.com/a?b=c", false},
      {"http://exa mple.com", false},
      {"http://", false},
      {"http:///", true},
      {"http://a-b-c.d", true},
      {"http://a.b-c", false},    // after a "." or "/" a part is all word characters or all "-" and "_"
      {"http://a.b|-_", true},
      {"http://a|b", true},
      {"http://a|b-c", false},
      // Long inputs that fail only at their end finish (the nested repetitions
      // must not backtrack without end).
      {"http://" + std::string(5000, 'a') + "!", false},
      {"http://" + std::string(2000, 'a') + "." + std::string(2000, 'b') + " ", false},
      {"http://" + std::string(5000, '|') + "!", false},
      {"http://a." + std::string(3000, '_') + "-a", false},
      {"http://a/" + repeat("_|", 3000) + "!", false},
      {"http://a" + repeat("|_", 3000) + "-a", false},
      {"http://a" + repeat("/_|-", 3000) + "/é", true},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(s::isURLValid(text), valid) << text.substr(0, 40);
}

// The web-address test answers exactly as the written pattern does; short
// texts keep the written pattern's backtracking affordable.
TEST(PavkitString, WebAddressAnswersAsTheWrittenPattern) {
  // Inside the square brackets "|" is an ordinary character and not an alternative, which is why
  // the pieces below include it.
  const std::string written = R"((http|https)://((\w)*|([0-9]*)|([-|_])*)+([\.|/]((\w)*|([0-9]*)|([-|_])*))+)";
  const std::vector<std::string> pieces = {"a", "Z", "7", "_", "-", "|", ".", "/", "?", " ", "é", ":", "%"};
  // The fixed seed gives the same texts in each run. The plain remainder is used for picking
  // because the results of the standard distributions differ between libraries.
  std::mt19937 random(12345);
  for (int i = 0; i < 3000; ++i) {
    std::string text = i % 5 == 0 ? "https://" : (i % 7 == 0 ? "htp://" : "http://");
    int length = static_cast<int>(random() % 9);
    for (int k = 0; k < length; ++k) text += pieces[random() % pieces.size()];
    // Stops at the first disagreement and prints the text that caused it.
    ASSERT_EQ(s::isURLValid(text), platform::foundation::RegularExpression::evaluateWholeMatch(written, text)) << text;
  }
}

TEST(PavkitString, DigestsCoverAllUTF8Bytes) {
  EXPECT_EQ(s::MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(s::SHA1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The text has 13 characters but 17 bytes, so a digest that took the character count as its
  // length would leave out the last four bytes. Digests are written in small hex digits.
  EXPECT_EQ(s::MD5("héllo wörld €"), "4c214b3ff3f857948d6e94f3c4bea9be");
  EXPECT_EQ(s::SHA1("héllo wörld €"), "e8d02b6e2c8ba427cea42c9e54e133943a3486f4");
}

TEST(PavkitArray, ReversedArray) {
  EXPECT_EQ(pavkit::array::reversedArray(std::vector<int>{1, 2, 3}), (std::vector<int>{3, 2, 1}));
  // An empty array is allowed and gives an empty one.
  EXPECT_TRUE(pavkit::array::reversedArray(std::vector<std::string>{}).empty());
}

}  // namespace
