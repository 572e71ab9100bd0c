/*
 * Keeps text as code points beside an equally long array with one set of attributes per character,
 * and edits, queries and compares the two together. Methods that take a range pass it through
 * clamp first, so the loops and iterators after it stay inside both arrays. Runs are not stored:
 * neighbouring characters are compared on request, so edits that leave equal attributes side by
 * side read as one run. Code that changes the length must change characters_ and attributes_ by
 * the same count at the same place.
 */
#include "platform/ui/AttributedString.h"

#include <algorithm>

#include "platform/ui/Font.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {

namespace {

// Two unset fonts match and a set one never matches an unset one. Separate Font objects with equal
// name and size count as the same, so they do not split a run.
bool sameFont(const std::shared_ptr<Font>& a, const std::shared_ptr<Font>& b) {
  if (!a || !b) return !a && !b;
  return a->fontName() == b->fontName() && a->pointSize() == b->pointSize();
}

// A value whose type does not fit the name is ignored and the old member stays, for example a
// Color passed for the font.
void setMember(TextAttributes& attributes, AttributeName name, const AttributeValue& value) {
  switch (name) {
    case AttributeName::font:
      if (auto* font = std::get_if<std::shared_ptr<Font>>(&value)) attributes.font = *font;
      break;
    case AttributeName::foregroundColor:
      if (auto* color = std::get_if<Color>(&value)) attributes.foregroundColor = *color;
      break;
    case AttributeName::backgroundColor:
      if (auto* color = std::get_if<Color>(&value)) attributes.backgroundColor = *color;
      break;
    case AttributeName::paragraphStyle:
      if (auto* style = std::get_if<ParagraphStyle>(&value)) attributes.paragraphStyle = *style;
      break;
    case AttributeName::underlineStyle:
      if (auto* style = std::get_if<UnderlineStyle>(&value)) attributes.underlineStyle = *style;
      break;
    case AttributeName::link:
      if (auto* link = std::get_if<std::string>(&value)) attributes.link = *link;
      break;
  }
}

void clearMember(TextAttributes& attributes, AttributeName name) {
  switch (name) {
    case AttributeName::font: attributes.font.reset(); break;
    case AttributeName::foregroundColor: attributes.foregroundColor.reset(); break;
    case AttributeName::backgroundColor: attributes.backgroundColor.reset(); break;
    case AttributeName::paragraphStyle: attributes.paragraphStyle.reset(); break;
    case AttributeName::underlineStyle: attributes.underlineStyle.reset(); break;
    case AttributeName::link: attributes.link.reset(); break;
  }
}

}  // namespace

// Tests whether a member is set, not what it holds: an underline style of none still makes this
// false.
bool TextAttributes::empty() const {
  return !font && !foregroundColor && !backgroundColor && !paragraphStyle && !underlineStyle && !link;
}

bool TextAttributes::operator==(const TextAttributes& other) const {
  return sameFont(font, other.font) && foregroundColor == other.foregroundColor &&
         backgroundColor == other.backgroundColor && paragraphStyle == other.paragraphStyle &&
         underlineStyle == other.underlineStyle && link == other.link;
}

// The attribute count is read from characters_, which works because the class declares characters_
// before attributes_. Counting the bytes of the input instead would break the pairing for
// non-ASCII text.
AttributedString::AttributedString(std::string_view string, const TextAttributes& attributes)
    : characters_(TextMetrics::decode(string)), attributes_(characters_.size(), attributes) {}

std::string AttributedString::string() const { return TextMetrics::encode(characters_); }

// Location is cut first, so the subtraction cannot wrap below zero and the resulting end() cannot
// overflow. With 5 characters, {3, 10} becomes {3, 2} and {9, 4} becomes {5, 0}.
TextRange AttributedString::clamp(TextRange range) const {
  std::size_t location = std::min(range.location, characters_.size());
  return {location, std::min(range.length, characters_.size() - location)};
}

void AttributedString::append(const AttributedString& other) {
  characters_ += other.characters_;
  attributes_.insert(attributes_.end(), other.attributes_.begin(), other.attributes_.end());
}

void AttributedString::replaceCharactersInRange(TextRange range, std::string_view string) {
  range = clamp(range);
  std::u32string inserted = TextMetrics::decode(string);
  // New text takes the attributes of the first replaced character (or the
  // one before it), as the platform's mutable string does.
  TextAttributes attributes;
  // Copied before the erase below removes the source. A pure insertion inside the text takes the
  // attributes of the character that follows it; at the very end it takes those of the last
  // character, and in an empty string it gets none.
  if (range.location < attributes_.size()) {
    attributes = attributes_[range.location];
  } else if (range.location > 0) {
    attributes = attributes_[range.location - 1];
  }
  characters_.replace(range.location, range.length, inserted);
  attributes_.erase(attributes_.begin() + range.location, attributes_.begin() + range.end());
  attributes_.insert(attributes_.begin() + range.location, inserted.size(), attributes);
}

void AttributedString::addAttribute(AttributeName name, const AttributeValue& value, TextRange range) {
  range = clamp(range);
  for (std::size_t i = range.location; i < range.end(); ++i) setMember(attributes_[i], name, value);
}

void AttributedString::addAttributes(const TextAttributes& add, TextRange range) {
  range = clamp(range);
  for (std::size_t i = range.location; i < range.end(); ++i) {
    TextAttributes& a = attributes_[i];
    // A member left unset in `add` cannot clear anything here; that takes removeAttribute or
    // setAttributes.
    if (add.font) a.font = add.font;
    if (add.foregroundColor) a.foregroundColor = add.foregroundColor;
    if (add.backgroundColor) a.backgroundColor = add.backgroundColor;
    if (add.paragraphStyle) a.paragraphStyle = add.paragraphStyle;
    if (add.underlineStyle) a.underlineStyle = add.underlineStyle;
    if (add.link) a.link = add.link;
  }
}

void AttributedString::setAttributes(const TextAttributes& attributes, TextRange range) {
  range = clamp(range);
  std::fill(attributes_.begin() + range.location, attributes_.begin() + range.end(), attributes);
}

void AttributedString::removeAttribute(AttributeName name, TextRange range) {
  range = clamp(range);
  for (std::size_t i = range.location; i < range.end(); ++i) clearMember(attributes_[i], name);
}

TextAttributes AttributedString::attributesAtIndex(std::size_t index, TextRange* effectiveRange) const {
  // Past the end, the effective range is an empty one placed at the end of the text.
  if (index >= attributes_.size()) {
    if (effectiveRange) *effectiveRange = {characters_.size(), 0};
    return {};
  }
  if (effectiveRange) {
    // Grows outward from index in both directions. With attributes A A B B B, index 3 gives begin
    // 2 and end 5, so the range is {2, 3}.
    std::size_t begin = index, end = index + 1;
    while (begin > 0 && attributes_[begin - 1] == attributes_[index]) --begin;
    while (end < attributes_.size() && attributes_[end] == attributes_[index]) ++end;
    *effectiveRange = {begin, end - begin};
  }
  return attributes_[index];
}

// Runs are cut at the edges of the range: over A A B B B, {1, 3} reports {1, 1} and then {2, 2}.
// The bounds are fixed before the first call and the block receives a reference into attributes_,
// so it must not change this string's length.
void AttributedString::enumerateAttributesInRange(TextRange range, const RunBlock& block) const {
  range = clamp(range);
  std::size_t i = range.location;
  while (i < range.end()) {
    std::size_t end = i + 1;
    while (end < range.end() && attributes_[end] == attributes_[i]) ++end;
    bool stop = false;
    block(attributes_[i], {i, end - i}, stop);
    if (stop) return;
    i = end;
  }
}

std::vector<std::pair<TextRange, TextAttributes>> AttributedString::runs() const {
  std::vector<std::pair<TextRange, TextAttributes>> out;
  enumerateAttributesInRange({0, length()}, [&](const TextAttributes& attributes, TextRange range, bool&) {
    out.emplace_back(range, attributes);
  });
  return out;
}

AttributedString AttributedString::attributedSubstringFromRange(TextRange range) const {
  range = clamp(range);
  AttributedString out;
  out.characters_ = characters_.substr(range.location, range.length);
  out.attributes_.assign(attributes_.begin() + range.location, attributes_.begin() + range.end());
  return out;
}

bool AttributedString::operator==(const AttributedString& other) const {
  return characters_ == other.characters_ && attributes_ == other.attributes_;
}

}  // namespace platform::ui
