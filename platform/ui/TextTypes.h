#pragma once

namespace platform::ui {

// How a text is set in its box, as labels, fields and paragraph styles take it.
enum class TextAlignment { left, center, right, justified, natural };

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
