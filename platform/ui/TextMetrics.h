#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/TextTypes.h"

namespace platform::ui {

class Font;
class AttributedString;

// Deterministic text measuring: nothing renders glyphs here, so every
// screen measures text by the same simple rules and tests can predict the
// result to the point.
//
// - A code point is 0.5 × the font's point size wide; a wide one (CJK
//   ideographs, Hangul, full-width forms, emoji) 1.0 ×. A line break takes
//   no width.
// - A line is 1.2 × the point size of its largest font high.
// - Measuring (boundingRect, sizeWithAttributes) answers fractional sizes,
//   as the platform does; views that size themselves (sizeThatFits,
//   sizeToFit, intrinsicContentSize) round each dimension up to whole points.
// - Wrapping breaks at spaces; a word wider than the box breaks between
//   code points (also when the mode is character wrapping). Spaces at a
//   wrap point take no width. "\n" always breaks.
// - With a line limit, the last kept line is truncated with "…" (head,
//   middle or tail by the line break mode) when text is left over, or
//   clipped for the clipping and wrapping modes.
//
// Text is UTF-8; lengths and ranges count code points.
class TextMetrics {
 public:
  // One code point with the size of the font it is set in.
  struct Glyph {
    char32_t codePoint;
    double pointSize;
  };
  struct Line {
    std::u32string text;  // what the line shows (truncated lines end in "…")
    double width = 0;
    double height = 0;
  };
  struct Layout {
    std::vector<Line> lines;
    Size size;               // fractional: widest line × the sum of heights
    bool truncated = false;  // text was cut by the line limit or the width
  };

  static constexpr char32_t kEllipsis = U'\u2026';

  static double characterWidth(char32_t codePoint, double pointSize);
  static bool isWide(char32_t codePoint);
  static double lineHeight(double pointSize) { return 1.2 * pointSize; }

  static std::u32string decode(std::string_view utf8);
  static std::string encode(std::u32string_view text);
  static std::size_t length(std::string_view utf8);

  // Lays glyphs out in lines no wider than maxWidth (<= 0: no limit, lines
  // break at "\n" only), keeping at most maxLines (0: all).
  // emptyPointSize gives the height of a text with no glyphs on a line.
  static Layout layout(const std::vector<Glyph>& glyphs, double maxWidth, int maxLines, LineBreakMode mode,
                       double emptyPointSize);

  // The platform's sizeWithAttributes: one line per "\n", no wrapping.
  static Size sizeWithFont(std::string_view text, const Font& font);
  // The platform's boundingRectWithSize (with the line-fragment option):
  // wrapped to the width of `size`, fractional. The height is not capped,
  // as on the platform.
  static Rect boundingRectWithSize(std::string_view text, Size size, const Font& font, int maxLines = 0);
  static Rect boundingRectWithSize(const AttributedString& text, Size size, const Font& defaultFont,
                                   int maxLines = 0);
  // What a view of that box shows: whole points, height capped by the lines.
  static Size fittingSize(std::string_view text, const Font& font, Size box, int maxLines,
                          LineBreakMode mode = LineBreakMode::byWordWrapping);

  static std::vector<Glyph> glyphs(std::string_view text, double pointSize);
  static std::vector<Glyph> glyphs(const AttributedString& text, double defaultPointSize);
  static Size ceil(Size size);
};

}  // namespace platform::ui
