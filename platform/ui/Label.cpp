#include "platform/ui/Label.h"

#include <algorithm>

#include "platform/ui/Device.h"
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
  layout_.reset();
  setNeedsDisplay();
}

void Label::setMinimumScaleFactor(double factor) {
  minimumScaleFactor_ = std::max(0.0, factor);
  layout_.reset();
  setNeedsDisplay();
}

void Label::textChanged() {
  layout_.reset();
  setNeedsDisplay();
  if (auto* parent = superviewPointer()) parent->setNeedsLayout();
}

TextMetrics::Layout Label::layoutFor(double width, int lines, LineBreakMode mode, double scale) const {
  if (attributedText_) return TextMetrics::layout(*attributedText_, *font_, width, lines, mode, scale);
  return TextMetrics::layout(text_.value_or(""), *font_, width, lines, mode, scale);
}

double Label::displayedPointSize() const {
  double size = font_->pointSize();
  if (!adjustsFontSize_ || numberOfLines_ != 1 || !text_ || bounds().size.width <= 0) return size;
  double full = layoutFor(0, 1, LineBreakMode::byClipping, 1).size.width;
  if (full <= bounds().size.width) return size;
  // A factor of 1 or more leaves nothing to shrink (a factor of 8 means no shrinking).
  double scale = std::min(1.0, std::max(bounds().size.width / full, minimumScaleFactor_));
  // A face's widths do not scale exactly with its size: a line that still
  // runs over at the scale found (it would be cut) takes a little less.
  for (int step = 0; step < 4 && scale > minimumScaleFactor_; ++step) {
    const double width = layoutFor(0, 1, LineBreakMode::byClipping, scale).size.width;
    if (width <= bounds().size.width) break;
    scale = std::max(minimumScaleFactor_, scale * bounds().size.width / width * 0.999);
  }
  return size * scale;
}

const TextMetrics::Layout& Label::textLayout() const {
  const Size size = bounds().size;
  if (layout_ && layoutSize_ == size) return *layout_;
  layoutSize_ = size;
  if (!text_ || text_->empty()) {
    layout_.emplace();
    return *layout_;
  }
  const double scale = font_->pointSize() > 0 ? displayedPointSize() / font_->pointSize() : 1;
  if (numberOfLines_ == 0 && size.height > 0 && size.width > 0) {
    // Without a line limit the bounds still show only so many lines: no
    // more are laid out than pass the bounds' height (the lines before the
    // last laid out are those of the whole text), doubling a first guess
    // of the lines that show until they pass it or the text ends.
    const double lineHeight = std::max(1.0, TextMetrics::lineHeight(*font_) * scale);
    for (int guess = static_cast<int>(size.height / lineHeight) + 2;; guess *= 2) {
      layout_ = layoutFor(size.width, guess, lineBreakMode_, scale);
      if (layout_->lines.size() < static_cast<std::size_t>(guess)) break;
      double height = 0;
      for (std::size_t i = 0; i + 1 < layout_->lines.size(); ++i) {
        height += layout_->lines[i].height + (i > 0 ? layout_->lineSpacing : 0);
      }
      if (height > size.height + 1e-9) break;
    }
  } else {
    layout_ = layoutFor(size.width, numberOfLines_, lineBreakMode_, scale);
  }
  // Lines below the bounds are not shown: the last one that fits is cut
  // instead, as the platform does (one line at least).
  if (numberOfLines_ != 1 && size.height > 0 && layout_->lines.size() > 1 && layout_->size.height > size.height + 1e-9) {
    int fit = 0;
    double height = 0;
    for (const auto& line : layout_->lines) {
      height += line.height + (fit > 0 ? layout_->lineSpacing : 0);
      if (height > size.height + 1e-9) break;
      ++fit;
    }
    layout_ = layoutFor(size.width, std::max(1, fit), lineBreakMode_, scale);
  }
  return *layout_;
}

TextAlignment Label::effectiveAlignment() const {
  if (attributedText_ && attributedText_->length() > 0) {
    if (auto style = attributedText_->attributesAtIndex(0).paragraphStyle) return style->alignment;
  }
  return alignment_;
}

Rect Label::textRect() const {
  const auto& layout = textLayout();
  const Rect b = bounds();
  return Rect(b.minX(), b.minY() + (b.height() - layout.size.height) / 2, b.width(), layout.size.height);
}

Point Label::lineOrigin(std::size_t index) const {
  const auto& layout = textLayout();
  const Rect text = textRect();
  double y = text.minY();
  for (std::size_t i = 0; i < index && i < layout.lines.size(); ++i) y += layout.lines[i].height + layout.lineSpacing;
  const double width = index < layout.lines.size() ? layout.lines[index].width : 0;
  double x = text.minX();
  switch (resolvedTextAlignment(effectiveAlignment())) {
    case TextAlignment::center: x += (text.width() - width) / 2; break;
    case TextAlignment::right: x += text.width() - width; break;
    default: break;
  }
  return {x, y};
}

std::vector<std::string> Label::displayedLines() const {
  std::vector<std::string> out;
  for (const auto& line : textLayout().lines) out.push_back(TextMetrics::encode(line.text));
  return out;
}

Size Label::sizeThatFits(Size size) const {
  if (!text_ || text_->empty()) return {0, 0};
  // One line never wraps; more wrap within the width asked about.
  double width = numberOfLines_ == 1 ? 0 : std::max(0.0, size.width);
  return TextMetrics::ceil(layoutFor(width, numberOfLines_, LineBreakMode::byWordWrapping, 1).size);
}

Size Label::intrinsicContentSize() const { return sizeThatFits({preferredMaxLayoutWidth_, 0}); }

void Label::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  if (text_) fields.push_back("\"" + *text_ + "\"");
  if (highlighted_) fields.push_back("highlighted");
}

}  // namespace platform::ui
