#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/TextTypes.h"

namespace platform::ui {

class Font;

// A range of characters. Attributed strings, text fields and text metrics
// count characters as Unicode code points (not UTF-16 units, not bytes), so
// an "é" or an emoji is one character everywhere.
struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
  std::size_t end() const { return location + length; }
  bool operator==(const TextRange&) const = default;
};

enum class UnderlineStyle { none = 0, single = 1, thick = 2, double_ = 9 };

// The attributes a run of text carries; an empty member is not set.
struct TextAttributes {
  std::shared_ptr<Font> font;
  std::optional<Color> foregroundColor;
  std::optional<Color> backgroundColor;
  std::optional<ParagraphStyle> paragraphStyle;
  std::optional<UnderlineStyle> underlineStyle;
  std::optional<std::string> link;  // a URL text

  bool empty() const;
  // Fonts compare by face and size.
  bool operator==(const TextAttributes& other) const;
};

enum class AttributeName { font, foregroundColor, backgroundColor, paragraphStyle, underlineStyle, link };
using AttributeValue = std::variant<std::shared_ptr<Font>, Color, ParagraphStyle, UnderlineStyle, std::string>;

// Text with attributes over ranges of it, in the roles of the platform's
// attributed string and its mutable form (one class: mutators are plain
// members). Ranges are in characters (code points, see TextRange); a range
// reaching past the end is cut at the end instead of raising, and an index
// past the end reads as no attributes.
class AttributedString {
 public:
  using RunBlock = std::function<void(const TextAttributes& attributes, TextRange range, bool& stop)>;

  AttributedString() = default;
  explicit AttributedString(std::string_view string, const TextAttributes& attributes = {});

  std::string string() const;
  const std::u32string& characters() const { return characters_; }
  std::size_t length() const { return characters_.size(); }

  void append(const AttributedString& other);
  void replaceCharactersInRange(TextRange range, std::string_view string);
  void addAttribute(AttributeName name, const AttributeValue& value, TextRange range);
  // Sets the members that `attributes` has set, keeping the others.
  void addAttributes(const TextAttributes& attributes, TextRange range);
  // Replaces every attribute over the range.
  void setAttributes(const TextAttributes& attributes, TextRange range);
  void removeAttribute(AttributeName name, TextRange range);

  // The attributes at `index`; `effectiveRange` receives the whole run
  // carrying the same attributes.
  TextAttributes attributesAtIndex(std::size_t index, TextRange* effectiveRange = nullptr) const;
  // Each run of equal attributes inside `range`, in order; set stop to end early.
  void enumerateAttributesInRange(TextRange range, const RunBlock& block) const;
  // Every run, as (range, attributes).
  std::vector<std::pair<TextRange, TextAttributes>> runs() const;
  AttributedString attributedSubstringFromRange(TextRange range) const;

  bool operator==(const AttributedString& other) const;

 private:
  TextRange clamp(TextRange range) const;

  std::u32string characters_;
  std::vector<TextAttributes> attributes_;  // one per character
};

}  // namespace platform::ui
