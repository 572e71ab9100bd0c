#include "platform/ui/Label.h"

#include <algorithm>

#include "platform/ui/Font.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {

namespace {
constexpr double kDefaultFontSize = 17;
}

Label::Label() : Label(Rect()) {}

Label::Label(Rect frame) : View(frame), font_(Font::systemFontOfSize(kDefaultFontSize)) {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

void Label::setText(std::optional<std::string> text) {
  text_ = std::move(text);
  attributedText_.reset();
  textChanged();
}

std::optional<AttributedString> Label::attributedText() const {
  if (attributedText_) return attributedText_;
  if (!text_) return std::nullopt;
  TextAttributes attributes;
  attributes.font = font_;
  attributes.foregroundColor = textColor();
  ParagraphStyle style;
  style.alignment = alignment_;
  style.lineBreakMode = lineBreakMode_;
  attributes.paragraphStyle = style;
  return AttributedString(*text_, attributes);
}

void Label::setAttributedText(std::optional<AttributedString> text) {
  if (text) {
    text_ = text->string();
  } else {
    text_.reset();
  }
  attributedText_ = std::move(text);
  textChanged();
}

void Label::setFont(std::shared_ptr<Font> font) {
  font_ = font ? std::move(font) : Font::systemFontOfSize(kDefaultFontSize);
  textChanged();
}

void Label::setTextColor(std::optional<Color> color) {
  textColor_ = color;
  setNeedsDisplay();
}

Color Label::textColor() const { return textColor_.value_or(Color::blackColor()); }

Color Label::currentTextColor() const {
  if (highlighted_ && highlightedTextColor_) return *highlightedTextColor_;
  return textColor();
}

void Label::setTextAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
  numberOfLines_ = std::max(0, lines);
  textChanged();
}

void Label::setLineBreakMode(LineBreakMode mode) {
  lineBreakMode_ = mode;
  textChanged();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
  adjustsFontSize_ = adjusts;
  setNeedsDisplay();
}

void Label::setMinimumScaleFactor(double factor) {
  minimumScaleFactor_ = std::max(0.0, factor);
  setNeedsDisplay();
}

void Label::textChanged() {
  setNeedsDisplay();
  if (auto* parent = superviewPointer()) parent->setNeedsLayout();
}

double Label::displayedPointSize() const {
  double size = font_->pointSize();
  if (!adjustsFontSize_ || numberOfLines_ != 1 || !text_ || bounds().size.width <= 0) return size;
  double full = TextMetrics::layout(TextMetrics::glyphs(*text_, size), 0, 1, LineBreakMode::byClipping, size).size.width;
  if (full <= bounds().size.width) return size;
  // A factor of 1 or more leaves nothing to shrink (a factor of 8 means no shrinking).
  double scale = std::min(1.0, std::max(bounds().size.width / full, minimumScaleFactor_));
  return size * scale;
}

std::vector<std::string> Label::displayedLines() const {
  std::vector<std::string> out;
  if (!text_) return out;
  double size = displayedPointSize();
  auto glyphs = attributedText_ ? TextMetrics::glyphs(*attributedText_, size) : TextMetrics::glyphs(*text_, size);
  for (const auto& line : TextMetrics::layout(glyphs, bounds().size.width, numberOfLines_, lineBreakMode_, size).lines) {
    out.push_back(TextMetrics::encode(line.text));
  }
  return out;
}

Size Label::sizeThatFits(Size size) const {
  if (!text_ || text_->empty()) return {0, 0};
  double pointSize = font_->pointSize();
  auto glyphs =
      attributedText_ ? TextMetrics::glyphs(*attributedText_, pointSize) : TextMetrics::glyphs(*text_, pointSize);
  // One line never wraps; more wrap within the width asked about.
  double width = numberOfLines_ == 1 ? 0 : std::max(0.0, size.width);
  return TextMetrics::ceil(
      TextMetrics::layout(glyphs, width, numberOfLines_, LineBreakMode::byWordWrapping, pointSize).size);
}

Size Label::intrinsicContentSize() const { return sizeThatFits({preferredMaxLayoutWidth_, 0}); }

void Label::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  if (text_) fields.push_back("\"" + *text_ + "\"");
  if (highlighted_) fields.push_back("highlighted");
}

}  // namespace platform::ui
