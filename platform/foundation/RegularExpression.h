#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Error.h"

namespace platform::foundation {

// A span of text counted in UTF-16 units, as the platform counts string
// positions. A capture group that took no part in a match has location kNotFound.
struct TextRange {
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
  std::size_t location = kNotFound;
  std::size_t length = 0;
  bool found() const { return location != kNotFound; }
  bool operator==(const TextRange&) const = default;
};

// One match: index 0 is the whole match, then each capture group.
struct TextMatch {
  std::vector<TextRange> ranges;
  std::vector<std::string> texts;  // UTF-8; empty for a group that took no part

  TextRange range() const { return ranges.empty() ? TextRange{} : ranges[0]; }
  const std::string& text() const { return texts.at(0); }
  std::size_t numberOfRanges() const { return ranges.size(); }
  TextRange rangeAtIndex(std::size_t i) const { return ranges.at(i); }
  const std::string& group(std::size_t i) const { return texts.at(i); }
};

// A compiled regular expression in ICU's syntax (look-behind included).
// Compiled once; every search makes its own matcher, so one object can be
// used from several threads at a time.
class RegularExpression {
 public:
  enum Option : unsigned {
    caseInsensitive = 1u << 0,
    allowCommentsAndWhitespace = 1u << 1,
    ignoreMetacharacters = 1u << 2,
    dotMatchesLineSeparators = 1u << 3,
    anchorsMatchLines = 1u << 4,
    useUnixLineSeparators = 1u << 5,
    useUnicodeWordBoundaries = 1u << 6,
  };
  // The error a bad pattern gives.
  static constexpr const char* kErrorDomain = "NSCocoaErrorDomain";
  static constexpr long kErrorCode = 2048;

  // nullptr, and the error, when the pattern does not compile.
  static std::shared_ptr<RegularExpression> regularExpressionWithPattern(const std::string& pattern,
                                                                         unsigned options = 0,
                                                                         base::ErrorPtr* error = nullptr);
  ~RegularExpression();

  const std::string& pattern() const { return pattern_; }
  unsigned options() const { return options_; }
  std::size_t numberOfCaptureGroups() const;

  std::vector<TextMatch> matches(const std::string& text) const;
  std::optional<TextMatch> firstMatch(const std::string& text) const;
  std::size_t numberOfMatches(const std::string& text) const;
  // "$1" in the template stands for a group's text, "\$" for a dollar sign.
  std::string stringByReplacingMatches(const std::string& text, const std::string& templ) const;
  // Whether the whole text matches, not just a part of it.
  bool matchesWhole(const std::string& text) const;

  // The predicate form "SELF MATCHES pattern": the whole text must match;
  // a pattern that does not compile matches nothing.
  static bool evaluateWholeMatch(const std::string& pattern, const std::string& text, unsigned options = 0);
  // The text with every metacharacter escaped, to match it literally.
  static std::string escapedPattern(const std::string& text);

 private:
  struct Impl;
  RegularExpression(std::string pattern, unsigned options, std::unique_ptr<Impl> impl);
  template <class Visit>
  void search(const std::string& text, Visit visit) const;

  std::string pattern_;
  unsigned options_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::foundation
