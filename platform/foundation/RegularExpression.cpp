/*
 * Wraps ICU's regex engine behind a type that takes and gives UTF-8. A pattern is compiled once by
 * the factory, and each query converts its text to UTF-16 and runs a fresh matcher over it, so
 * queries share nothing but the compiled pattern. The listing, first-match and counting calls go
 * through search and differ in what their visitor does. Engine failures at query time raise no
 * error: they end the search or give a neutral result.
 */
#include "platform/foundation/RegularExpression.h"

#include <unicode/regex.h>

#include "platform/foundation/ICUSupport.h"

namespace platform::foundation {

struct RegularExpression::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// Option bits have their own numbering and can't be passed to ICU as they are: caseInsensitive is
// 1, which ICU would read as its Unix-lines flag. Bits without a line here are dropped.
uint32_t icuFlags(unsigned options) {
  uint32_t flags = 0;
  if (options & RegularExpression::caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options & RegularExpression::allowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
  if (options & RegularExpression::ignoreMetacharacters) flags |= UREGEX_LITERAL;
  if (options & RegularExpression::dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
  if (options & RegularExpression::anchorsMatchLines) flags |= UREGEX_MULTILINE;
  if (options & RegularExpression::useUnixLineSeparators) flags |= UREGEX_UNIX_LINES;
  if (options & RegularExpression::useUnicodeWordBoundaries) flags |= UREGEX_UWORD;
  return flags;
}

// Group 0 is the whole match, hence the loop up to and including groups. A group that took no part
// still gets an entry, so indexes stay equal to group numbers: (a)|(b) on "b" gives 0+1, not
// found, 0+1.
TextMatch matchOf(const icu::RegexMatcher& m, const icu::UnicodeString& text) {
  TextMatch match;
  int32_t groups = m.groupCount();
  for (int32_t g = 0; g <= groups; ++g) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t start = m.start(g, status);
    int32_t end = m.end(g, status);
    // ICU reports start -1 for a group that took no part; casting that to size_t would make a huge
    // length or position.
    if (U_FAILURE(status) || start < 0) {
      match.ranges.push_back(TextRange{});
      match.texts.emplace_back();
      continue;
    }
    match.ranges.push_back(TextRange{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
    // tempSubString only borrows from text, so the UTF-8 copy is made while text is still alive.
    match.texts.push_back(detail::toUTF8(text.tempSubString(start, end - start)));
  }
  return match;
}

}  // namespace

RegularExpression::RegularExpression(std::string pattern, unsigned options, std::unique_ptr<Impl> impl)
    : pattern_(std::move(pattern)), options_(options), impl_(std::move(impl)) {}

// Defined here because unique_ptr can delete Impl only where Impl is a complete type.
RegularExpression::~RegularExpression() = default;

std::shared_ptr<RegularExpression> RegularExpression::regularExpressionWithPattern(const std::string& pattern,
                                                                                   unsigned options,
                                                                                   base::ErrorPtr* error) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  auto impl = std::make_unique<Impl>();
  impl->pattern.reset(icu::RegexPattern::compile(detail::toUnicode(pattern), icuFlags(options), parseError, status));
  if (U_FAILURE(status) || !impl->pattern) {
    base::Dictionary info;
    info.set(base::kLocalizedDescriptionKey, "The value \u201c" + pattern + "\u201d is invalid.");
    info.set("NSInvalidValue", pattern);
    base::setError(error, base::Error::make(kErrorDomain, kErrorCode, std::move(info)));
    return nullptr;
  }
  // The constructor is private, which rules out make_shared.
  return std::shared_ptr<RegularExpression>(new RegularExpression(pattern, options, std::move(impl)));
}

// The count belongs to the pattern, so a matcher without input is enough. Group 0 is not counted:
// (a)(b) gives 2.
std::size_t RegularExpression::numberOfCaptureGroups() const {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(status));
  return U_SUCCESS(status) ? static_cast<std::size_t>(m->groupCount()) : 0;
}

// Calls visit(matcher, text) for each match in order until it answers false.
template <class Visit>
void RegularExpression::search(const std::string& text, Visit visit) const {
  // The matcher keeps a reference to this string, not a copy. It must be a named local, declared
  // before the matcher so that it is destroyed after it.
  icu::UnicodeString input = detail::toUnicode(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return;
  // An engine error partway ends the loop like a normal finish, and matches already visited stay
  // with the caller.
  while (m->find(status) && U_SUCCESS(status)) {
    if (!visit(*m, input)) return;
  }
}

std::vector<TextMatch> RegularExpression::matches(const std::string& text) const {
  std::vector<TextMatch> out;
  search(text, [&](const icu::RegexMatcher& m, const icu::UnicodeString& input) {
    out.push_back(matchOf(m, input));
    return true;
  });
  return out;
}

std::optional<TextMatch> RegularExpression::firstMatch(const std::string& text) const {
  std::optional<TextMatch> out;
  search(text, [&](const icu::RegexMatcher& m, const icu::UnicodeString& input) {
    out = matchOf(m, input);
    return false;
  });
  return out;
}

std::size_t RegularExpression::numberOfMatches(const std::string& text) const {
  std::size_t n = 0;
  // Counts without building ranges or texts, which makes it cheaper than taking the size of
  // matches().
  search(text, [&](const icu::RegexMatcher&, const icu::UnicodeString&) {
    ++n;
    return true;
  });
  return n;
}

std::string RegularExpression::stringByReplacingMatches(const std::string& text, const std::string& templ) const {
  icu::UnicodeString input = detail::toUnicode(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
  // On failure here or in the replacement, such as a template naming a group that doesn't exist,
  // the caller gets the text back unchanged.
  if (U_FAILURE(status)) return text;
  icu::UnicodeString out = m->replaceAll(detail::toUnicode(templ), status);
  return U_SUCCESS(status) ? detail::toUTF8(out) : text;
}

bool RegularExpression::matchesWhole(const std::string& text) const {
  icu::UnicodeString input = detail::toUnicode(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return false;
  // ICU backtracks until the match ends at the end of the input, so a|ab matches the whole of
  // "ab", though firstMatch would stop at "a".
  bool whole = m->matches(status);
  return U_SUCCESS(status) && whole;
}

bool RegularExpression::evaluateWholeMatch(const std::string& pattern, const std::string& text, unsigned options) {
  // Compiles the pattern on every call; keep an object and use matchesWhole for repeated tests.
  auto re = regularExpressionWithPattern(pattern, options);
  return re && re->matchesWhole(text);
}

std::string RegularExpression::escapedPattern(const std::string& text) {
  static const std::string special = "\\^$.|?*+()[]{}-/";
  std::string out;
  // Going byte by byte is sound in UTF-8: the special characters are ASCII, and no byte of a
  // multi-byte character is. "a.b" becomes "a\.b".
  for (char c : text) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace platform::foundation
