/*
 * Checks how Util reads text that comes from outside: HTML tags, the error code in a sign-in page
 * and the token lifetime in a form-encoded answer. Each test walks a table of inputs and expected
 * results, and SCOPED_TRACE names the input that failed. The functions take their input as
 * arguments, and the tests need no fixture or order of calls. Input without a usable value has its
 * own answer: -1 for the error code and an empty optional for the lifetime.
 */
#include <gtest/gtest.h>

#include <limits>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Util.h"

using lumidor::Util;

namespace {

// Copies the characters one by one, so bytes that are not valid UTF-8 reach the parser unchanged.
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The middleware's sign-in page as it answers a PIN authorisation, with and
// without its error element.
std::string signInPage(const std::string& errorElement) {
  // The visible message also contains id="error", but with no value attribute after it. A search
  // for the id alone would be misled by it; the page without an error element must still give -1.
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>Sign-in</title>\n</head>\n<body>\n"
         "<form id=\"authorize\" method=\"get\" action=\"/oauth/authorize\">\n"
         "<input type=\"hidden\" name=\"oauth_token\" value=\"7f3a9c\">\n" +
         errorElement +
         "<p class=\"message\">The PIN is not valid (id=\"error\" is shown below).</p>\n</form>\n"
         "</body>\n</html>\n";
}

TEST(UtilTextTest, HtmlTagsAreFoundAndRemovedOnOneLine) {
  struct Case {
    const char* text;
    bool hasTags;
    const char* removed;
  };
  // In "3 < 4 and 5 > 2" the piece "< 4 and 5 >" goes and the spaces on both sides stay, which
  // leaves two spaces between 3 and 2. The row with the broken tag still counts as having tags
  // because of its closing </b>, the one part that is removed.
  const Case cases[] = {
      {"A <b>bold</b> move", true, "A bold move"},
      {"<P>One</P>\n<p class=\"x\">two</p>", true, "One\ntwo"},
      {"No tags at all", false, "No tags at all"},
      {"", false, ""},
      {"3 < 4 and 5 > 2", true, "3  2"},                 // anything between angle brackets is a tag
      {"a <b\n>tag</b> here", true, "a <b\n>tag here"},  // a tag across a line break stays
      {"<br/><br />", true, ""},
      {"Čaša <i>čaja</i>", true, "Čaša čaja"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Util::hasHtmlTags(c.text), c.hasTags);
    platform::base::ErrorPtr error;
    EXPECT_EQ(Util::removeHtmlTags(c.text, &error), c.removed);
    EXPECT_FALSE(error);
  }
  // The error argument is optional, and a null pointer is accepted.
  EXPECT_EQ(Util::removeHtmlTags("<b>x</b>", nullptr), "x");
}

TEST(UtilTextTest, ErrorCodeComesFromTheSignInPagesErrorElement) {
  struct Case {
    std::string page;
    std::int64_t code;
  };
  // The row with two error elements expects the first, 64. The twenty nines exceed the largest
  // 64-bit value, 9223372036854775807, and the result stops there instead of wrapping round.
  const Case cases[] = {
      {signInPage("<input type=\"hidden\" id=\"error\" value=\"4\">\n"), 4},
      {signInPage("<input type=\"hidden\" id=\"error\" value=\"210\">\n"), 210},
      {signInPage("<input type=\"hidden\" id=\"error\"\tvalue=\"53\">\n"), 53},  // any one white-space character
      {signInPage(""), -1},
      {signInPage("<input type=\"hidden\" id=\"error\"  value=\"4\">\n"), -1},  // exactly one
      {signInPage("<input type=\"hidden\" id=\"error\" value=\"\">\n"), -1},
      {signInPage("<input type=\"hidden\" id=\"error\" value=\"x4\">\n"), -1},
      {signInPage("<input type=\"hidden\" id=\"error\" value=\"64\"><input id=\"error\" value=\"7\">\n"), 64},
      {"id=\"error\" value=\"99999999999999999999\"", INT64_MAX},  // read as the platform reads numbers
      {"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(Util::errorCodeFromAuthHTMLResponse(c.page), c.code);
  }
}

// A lifetime of 0 is a real answer and must stay distinct from no lifetime, which is what a
// missing, empty or negative value gives. Bytes that are not UTF-8 spoil the whole answer, even
// when token_ttl itself is readable.
TEST(UtilTextTest, TokenLifetimeComesFromTheTokenAnswer) {
  struct Case {
    std::vector<std::uint8_t> body;
    std::optional<double> ttl;
  };
  // Three hundred nines lie so close to 1e300 that both round to the same double, whereas four
  // hundred exceed the largest double, about 1.8e308, and become infinity.
  const Case cases[] = {
      {bytes("oauth_token=7f3a9c&oauth_token_secret=d41d8cd9&token_ttl=3600"), 3600},
      {bytes("token_ttl=120&oauth_token=7f3a9c&oauth_token_secret=d41d8cd9"), 120},
      {bytes("oauth_token=7f3a9c&token_ttl=0"), 0},
      {bytes("oauth_token=7f3a9c&oauth_token_secret=d41d8cd9"), std::nullopt},
      {bytes("oauth_token=7f3a9c&token_ttl="), std::nullopt},
      {bytes("oauth_token=7f3a9c&token_ttl=-5"), std::nullopt},
      {bytes(""), std::nullopt},
      {bytes("oauth_token=\xff\xfe&token_ttl=3600"), std::nullopt},  // not UTF-8
      {bytes("oauth_token=\xc5\xbe&token_ttl=3600"), 3600},
      // Digits past what a number holds read as the formatter reads them:
      // a lifetime without end, kept as long as any other.
      {bytes("token_ttl=" + std::string(400, '9')), std::numeric_limits<double>::infinity()},
      {bytes("token_ttl=" + std::string(300, '9')), 1e300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.body.begin(), c.body.end()));
    EXPECT_EQ(Util::tokenTTLfromResponse(c.body), c.ttl);
  }
}

}  // namespace
