/*
 * Covers the regular expression wrapper: first and repeated matches, capture groups, replacement
 * templates, error reporting and use from several threads. Patterns go through one compile helper
 * that checks for success, except where a bad pattern or the whole-match predicate is the subject.
 * Texts are UTF-8 strings but match ranges count UTF-16 units, so the tests compare a match's text
 * and its range separately.
 */
#include <thread>
#include <vector>

#include "platform/base/Error.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/TextICU.h"
#include <gtest/gtest.h>

using namespace platform::foundation;

namespace {

using Re = RegularExpression;

// Checks both signs of success together: an expression comes back and the error stays unset.
std::shared_ptr<Re> compile(const std::string& pattern, unsigned options = 0) {
  platform::ErrorPtr error;
  auto re = Re::regularExpressionWithPattern(pattern, options, &error);
  EXPECT_TRUE(re) << pattern;
  EXPECT_FALSE(error);
  return re;
}

struct FirstMatchCase {
  const char* pattern;
  unsigned options;
  const char* text;
  const char* match;  // nullptr: no match
  // Not looked at when no match is expected, so those rows leave it empty.
  TextRange range;
};

class RegexFirstMatch : public ::testing::TestWithParam<FirstMatchCase> {};

TEST_P(RegexFirstMatch, FindsTextAndUtf16Range) {
  const FirstMatchCase& c = GetParam();
  auto m = compile(c.pattern, c.options)->firstMatch(c.text);
  if (!c.match) {
    EXPECT_FALSE(m);
    return;
  }
  // Fatal, because the lines below dereference the match.
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text(), c.match);
  EXPECT_EQ(m->range(), c.range);
  // Cuts the text again by the reported range, which ties range and text together. In the emoji
  // row "čas: " takes 5 units, the emoji 2, the space 1 and "token_ttl=" 10, so the digits start
  // at 18.
  EXPECT_EQ(utf16Substring(c.text, m->range().location, m->range().length), c.match);
}

// A lookbehind must be present but is not part of the match: in the first row "a=1&token_ttl="
// fills 14 units and the range starts after it. The lazy "<.*?>" stops at the first ">", giving
// "<B>" and not the text up to "</b>".
INSTANTIATE_TEST_SUITE_P(
    Table, RegexFirstMatch,
    ::testing::Values(
        FirstMatchCase{R"((?<=token_ttl=)(\d+))", 0, "a=1&token_ttl=3600&b=2", "3600", {14, 4}},
        FirstMatchCase{R"((?<=token_ttl=)\d+)", 0, "token_ttl=&ttl=5", nullptr, {}},
        FirstMatchCase{R"((?<=id="error"\svalue=")(\d+))", 0, R"(<input id="error" value="401">)", "401", {25, 3}},
        FirstMatchCase{R"((?<=max-age=)(\d+))", 0, "private, max-age=60", "60", {17, 2}},
        // č is one UTF-16 unit, the emoji two: the range counts units, not bytes.
        FirstMatchCase{R"((?<=token_ttl=)\d+)", 0, "čas: 😀 token_ttl=42", "42", {18, 2}},
        FirstMatchCase{"<.*?>", Re::caseInsensitive, "Hello <B>world</b>", "<B>", {6, 3}},
        FirstMatchCase{"hello", 0, "HELLO", nullptr, {}},
        FirstMatchCase{"a.b", 0, "a\nb", nullptr, {}},
        FirstMatchCase{"a.b", Re::dotMatchesLineSeparators, "a\nb", "a\nb", {0, 3}},
        FirstMatchCase{"^x", 0, "a\nx", nullptr, {}},
        FirstMatchCase{"^x", Re::anchorsMatchLines, "a\nx", "x", {2, 1}}));

TEST(RegularExpression, AllMatchesWithCaptureGroups) {
  auto re = compile(R"((\w+)@(\w+)\.com(:\d+)?)");
  // The whole match, index 0, is not counted.
  EXPECT_EQ(re->numberOfCaptureGroups(), 3u);
  auto all = re->matches("ana@mail.com:25, bo@web.com");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].group(1), "ana");
  EXPECT_EQ(all[0].group(2), "mail");
  EXPECT_EQ(all[0].group(3), ":25");
  EXPECT_EQ(all[1].rangeAtIndex(1), (TextRange{17, 2}));
  EXPECT_FALSE(all[1].rangeAtIndex(3).found());  // the optional port took no part
  // The text alone can't tell a group that took no part from one that matched nothing; the range
  // can.
  EXPECT_EQ(all[1].group(3), "");
  EXPECT_EQ(re->numberOfMatches("none here"), 0u);
}

TEST(RegularExpression, ReplacesWithGroupTemplates) {
  auto re = compile(R"((\d+)-(\d+))");
  EXPECT_EQ(re->stringByReplacingMatches("1-2 and 30-40", "$2-$1"), "2-1 and 40-30");
  EXPECT_EQ(re->stringByReplacingMatches("none", "$2"), "none");
  // The template after C++ escaping is a backslash and a dollar, which stands for a plain dollar
  // and not for a group.
  EXPECT_EQ(compile("č")->stringByReplacingMatches("čaj in čas", "\\$"), "$aj in $as");
}

TEST(RegularExpression, BadPatternGivesError) {
  platform::ErrorPtr error;
  EXPECT_FALSE(Re::regularExpressionWithPattern("(unclosed", 0, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
  EXPECT_EQ(error->code(), 2048);
  EXPECT_FALSE(Re::regularExpressionWithPattern("[z-a]", 0, nullptr));  // no out-parameter: still safe
}

TEST(RegularExpression, WholeMatchPredicate) {
  struct Case {
    std::string pattern;
    const char* text;
    bool expected;
  } cases[] = {
      {"[0-9]+", "123", true},
      {"[0-9]+", "123a", false},  // a partial match is not enough
      {"[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}", "ana@mail.si", true},
      {"(", "(", false},  // a bad pattern matches nothing
      {Re::escapedPattern("a.b*"), "a.b*", true},
  };
  // The predicate takes the pattern as text and answers with a plain bool, so a pattern that
  // doesn't compile looks the same as one that doesn't match.
  for (const auto& c : cases) EXPECT_EQ(Re::evaluateWholeMatch(c.pattern, c.text), c.expected) << c.pattern;
}

// Compiled once and searched from several threads at a time, as the app does.
TEST(RegularExpression, OneExpressionServesSeveralThreads) {
  auto re = compile(R"((?<=token_ttl=)(\d+))");
  // One counter per thread: a thread writes just its own element, so no lock is needed, and the
  // check waits until they have finished.
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes it; the rest is shared by
    // reference.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Numbers differ between threads, as thread 2 at step 5 searches for 2005, so a result
        // leaking from another thread's search would be noticed.
        std::string n = std::to_string(t * 1000 + i);
        auto m = re->firstMatch("x&token_ttl=" + n);
        if (!m || m->group(1) != n) ++wrong[t];
      }
    });
  }
  // Joining comes before reading the counters and before the captured locals go out of scope.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
