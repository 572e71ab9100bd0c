#pragma once

namespace platform::ui {

// How a text is set in its box, as labels, fields and paragraph styles take it.
enum class TextAlignment { left, center, right, justified, natural };

// Whether the application's interface is laid out right to left.
bool isLayoutRightToLeft();
// The side an alignment sets text on: natural is the leading side (right in
// right-to-left), justified lines start there too.
TextAlignment resolvedTextAlignment(TextAlignment alignment);

// What happens to a line that does not fit.
enum class LineBreakMode {
  byWordWrapping,
  byCharWrapping,
  byClipping,
  byTruncatingHead,
  byTruncatingTail,
  byTruncatingMiddle,
};

// A paragraph style: the attributes that shape lines rather than glyphs.
struct ParagraphStyle {
  TextAlignment alignment = TextAlignment::natural;
  LineBreakMode lineBreakMode = LineBreakMode::byWordWrapping;
  double lineSpacing = 0;
  bool operator==(const ParagraphStyle&) const = default;
};

}  // namespace platform::ui
