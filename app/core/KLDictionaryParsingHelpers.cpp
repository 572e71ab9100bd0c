/*
 * Reads typed values out of a configuration dictionary without letting a bad entry overwrite what
 * the caller already holds. Each reader finds the key, decides whether the value is usable, writes
 * the destination only then, and ends in the shared answer step, which does the logging and passes
 * the result on. There is no state between calls, so a caller can set its defaults first and read
 * over them.
 */
#include "core/KLDictionaryParsingHelpers.h"

#include "core/KLLogger.h"
#include "pavkit/UIColor+Pavkit.h"
#include "platform/base/Exception.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;

namespace {

bool isScalar(const Any& value) { return value.isString() || value.isNumber(); }

// White space and line breaks as the platform's trimming set knows them in
// ASCII text.
bool isTrimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Gives a view into the caller's characters, not a copy, so the text behind it must outlive the
// result.
std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && isTrimmedSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isTrimmedSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Drops every bracket at either end, not one matching pair: "[[a]]" becomes "a", while the
// brackets inside "a[1]b" stay.
std::string_view trimBrackets(std::string_view s) {
  auto bracket = [](char c) { return c == '[' || c == ']'; };
  while (!s.empty() && bracket(s.front())) s.remove_prefix(1);
  while (!s.empty() && bracket(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool KLDictionaryParsingHelpers::answer(bool wrote, std::string_view key, bool optional) {
  if (!wrote && !optional) KLLog(3, "%@ in configuration is null or empty.", key);
  return wrote;
}

bool KLDictionaryParsingHelpers::tryParseString(const Dictionary& dictionary, std::string_view key,
                                                std::string* outValue, bool optional) {
  const Any* value = dictionary.find(key);
  bool usable = value && isScalar(*value);
  // The destination may be null in all the readers; the call then only tells whether a usable
  // value is there.
  if (usable && outValue) *outValue = value->stringValue();
  return answer(usable, key, optional);
}

bool KLDictionaryParsingHelpers::tryParseColor(const Dictionary& dictionary, std::string_view key,
                                               platform::ui::Color* outValue, bool optional) {
  const Any* value = dictionary.find(key);
  // Empty text is turned away before parsing, so it counts as a missing key and not as a malformed
  // colour.
  if (!value || !isScalar(*value) || value->stringValue().empty()) return answer(false, key, optional);
  try {
    const platform::ui::Color color = pavkit::color::colorWithHexString(value->stringValue());
    // Assigned only after the parse has succeeded, so a text that throws leaves the old colour in
    // place.
    if (outValue) *outValue = color;
    return answer(true, key, optional);
  } catch (const platform::base::Exception& e) {
    // The reason is logged even for an optional key; a required one gets the general line from
    // answer as well.
    KLLog(3, "%@", e.reason());
    return answer(false, key, optional);
  }
}

bool KLDictionaryParsingHelpers::tryParseBoolean(const Dictionary& dictionary, std::string_view key, bool* outValue,
                                                 bool optional) {
  const Any* value = dictionary.find(key);
  bool usable = value && isScalar(*value);
  if (usable && outValue) *outValue = value->boolValue();
  return answer(usable, key, optional);
}

bool KLDictionaryParsingHelpers::tryParseInt(const Dictionary& dictionary, std::string_view key,
                                             std::int64_t* outValue, bool optional) {
  const Any* value = dictionary.find(key);
  // Empty text must not pass as 0 and replace a good number. Text without digits, such as "abc",
  // does pass and reads as 0.
  bool usable = value && isScalar(*value) && !(value->isString() && value->getString()->empty());
  if (usable && outValue) *outValue = value->intValue();
  return answer(usable, key, optional);
}

bool KLDictionaryParsingHelpers::tryParseDictionary(const Dictionary& dictionary, std::string_view key,
                                                    Dictionary* outValue, bool optional) {
  const Any* value = dictionary.find(key);
  const Dictionary* found = value ? value->getDictionary() : nullptr;
  if (found && outValue) *outValue = *found;
  return answer(found != nullptr, key, optional);
}

bool KLDictionaryParsingHelpers::tryParseStringArray(const Dictionary& dictionary, std::string_view key,
                                                     std::vector<std::string>* outValue, bool optional) {
  const Any* value = dictionary.find(key);
  bool wrote = false;
  if (value && isScalar(*value)) {
    std::string text = value->stringValue();
    if (!text.empty()) {
      if (outValue) *outValue = stringArrayFromText(text);
      wrote = true;
    }
  } else if (value && value->isArray()) {
    // Gathered apart and then moved in, so the result replaces the old list and does not add to
    // it. An empty array counts as written and empties the destination, whereas empty text leaves
    // it alone.
    std::vector<std::string> list;
    for (const Any& item : *value->getArray()) list.push_back(item.stringValue());
    if (outValue) *outValue = std::move(list);
    wrote = true;
  }
  return answer(wrote, key, optional);
}

std::vector<std::string> KLDictionaryParsingHelpers::stringArrayFromText(std::string_view text) {
  std::string_view rest = trimBrackets(text);
  std::vector<std::string> list;
  for (;;) {
    std::size_t comma = rest.find(',');
    // Stored before the test for the last comma, so the final piece is kept. "[en, sl]" leaves
    // "en, sl": the first pass stores "en" and the second trims " sl" to "sl"; "en," gives "en"
    // and an empty text.
    list.emplace_back(trimSpace(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return list;
}

}  // namespace lumidor
