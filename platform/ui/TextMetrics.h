#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextTypes.h"

namespace platform::ui {

class Font;
class AttributedString;

// Text measuring with the fonts that draw it. Text is shaped by Pango over
// FreeType and fontconfig (no Cairo), with a font configuration of our own
// that lists only the project's font files: Open Sans for the faces the
// app names (as resources/Info.json lists them) and for the system font,
// DejaVu Serif for its serif faces, and DejaVu Sans as the fallback of every
// face. Hinting is off and glyph positions are not rounded, so a layout is
// the same on every machine with those font packages.
//
// A layout holds, besides the lines' texts and sizes, every glyph of every
// line with its font file and position: the renderer (platform/render)
// draws exactly those glyphs, so what is measured here is what a picture
// shows (wrapping, truncation, line counts, widths).
//
// - Measuring (boundingRect, sizeWithAttributes) answers fractional sizes,
//   as the platform does; views that size themselves (sizeThatFits,
//   sizeToFit, intrinsicContentSize) round each dimension up to whole points.
// - Lines wrap at word boundaries (a word wider than the box breaks between
//   characters, also in character wrapping). Spaces at a wrap point take no
//   width. "\n" always breaks; a final "\n" opens no new line.
// - A line is as high as its fonts' ascent and descent.
// - With a line limit, the last kept line is truncated with "…" (head,
//   middle or tail by the line break mode) when text is left over, or
//   clipped for the clipping and wrapping modes.
//
// Text is UTF-8; lengths and ranges count code points. Usable from any
// thread (one lock guards the shaping).
class TextMetrics {
 public:
  // A font file and the face in it, as the renderer loads it.
  struct FaceFile {
    std::string path;
    int index = 0;
    bool embolden = false;  // a bold made from a regular face
    bool operator==(const FaceFile&) const = default;
  };
  // A glyph set in a font: its index in the face (kUnknownGlyph set: a
  // character no font has, drawn as a box of the glyph's width), x from the
  // line's left edge and y from the baseline (down is positive), in points.
  struct PlacedGlyph {
    std::uint32_t glyph = 0;
    double x = 0;
    double y = 0;
    double width = 0;
  };
  static constexpr std::uint32_t kUnknownGlyph = 0x10000000;
  static constexpr std::uint32_t kEmptyGlyph = 0x0FFFFFFF;
  // Glyphs of one font and one set of attributes.
  struct GlyphRun {
    FaceFile face;
    double size = 0;  // the em size in points
    std::vector<PlacedGlyph> glyphs;
    double x = 0;      // where the run starts on the line
    double width = 0;  // and how far it goes
    std::optional<Color> color;            // the run's own colour (nullopt: the view's)
    std::optional<Color> backgroundColor;  // behind the run
    bool underline = false;
    std::optional<std::string> link;  // the run's link, if it is one
  };
  struct Line {
    std::u32string text;  // what the line shows (truncated lines hold "…")
    double width = 0;
    double height = 0;
    double ascent = 0;  // the baseline, from the line's top
    std::vector<GlyphRun> runs;
  };
  struct Layout {
    std::vector<Line> lines;
    Size size;               // fractional: widest line × the sum of heights and spacings
    double lineSpacing = 0;  // added between lines
    bool truncated = false;  // text was cut by the line limit or the width
  };

  static constexpr char32_t kEllipsis = U'\u2026';

  static std::u32string decode(std::string_view utf8);
  static std::string encode(std::u32string_view text);
  static std::size_t length(std::string_view utf8);

  // Lays the text out in lines no wider than maxWidth (<= 0: no limit, lines
  // break at "\n" only), keeping at most maxLines (0: all). Characters
  // without a font of their own take `defaultFont`; every font size is
  // multiplied by `fontScale` (a label shrinking its text to fit).
  static Layout layout(const AttributedString& text, const Font& defaultFont, double maxWidth, int maxLines,
                       LineBreakMode mode, double fontScale = 1.0);
  static Layout layout(std::string_view text, const Font& font, double maxWidth, int maxLines, LineBreakMode mode,
                       double fontScale = 1.0);

  // The height of one line of the font (its ascent and descent).
  static double lineHeight(const Font& font);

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

  // The file whose face sets a font's text (before any fallback for
  // characters the face lacks).
  static FaceFile faceFileForFont(const Font& font);
  // Every font file measuring uses; those missing on this machine are left out.
  static std::vector<std::string> fontFiles();

  static Size ceil(Size size);
};

}  // namespace platform::ui
