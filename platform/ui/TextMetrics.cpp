#include "platform/ui/TextMetrics.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"

namespace platform::ui {

namespace {

constexpr double kSlack = 1e-9;

double widthOf(const std::vector<TextMetrics::Glyph>& glyphs, std::size_t begin, std::size_t end) {
  double width = 0;
  for (std::size_t i = begin; i < end; ++i) width += TextMetrics::characterWidth(glyphs[i].codePoint, glyphs[i].pointSize);
  return width;
}

bool isSpace(char32_t c) { return c == U' ' || c == U'\t'; }

// One paragraph: the glyphs between two line breaks.
struct Paragraph {
  std::size_t begin, end;
  double pointSize;  // for the height of an empty paragraph
};

struct Span {
  std::size_t begin, end;        // the glyphs the line shows
  std::size_t paragraphEnd;      // where its paragraph ends, for truncation
};

// Cuts glyphs [begin, end) to fit `maxWidth` with an ellipsis at the head,
// middle or tail (maxWidth <= 0: everything fits).
TextMetrics::Line truncate(const std::vector<TextMetrics::Glyph>& glyphs, std::size_t begin, std::size_t end,
                           double maxWidth, LineBreakMode mode, bool forceEllipsis) {
  TextMetrics::Line line;
  double full = widthOf(glyphs, begin, end);
  if (!forceEllipsis && (maxWidth <= 0 || full <= maxWidth + kSlack)) {
    for (std::size_t i = begin; i < end; ++i) line.text.push_back(glyphs[i].codePoint);
    line.width = full;
    return line;
  }
  double size = begin < end ? glyphs[end - 1].pointSize : (begin > 0 ? glyphs[begin - 1].pointSize : 0);
  double ellipsis = TextMetrics::characterWidth(TextMetrics::kEllipsis, size);
  double budget = maxWidth <= 0 ? full : std::max(0.0, maxWidth - ellipsis);
  // Take glyphs from the chosen ends while they fit the budget.
  std::size_t head = begin, tail = end;
  double used = 0;
  auto takeHead = [&] {
    double w = TextMetrics::characterWidth(glyphs[head].codePoint, glyphs[head].pointSize);
    if (used + w > budget + kSlack) return false;
    used += w, ++head;
    return true;
  };
  auto takeTail = [&] {
    double w = TextMetrics::characterWidth(glyphs[tail - 1].codePoint, glyphs[tail - 1].pointSize);
    if (used + w > budget + kSlack) return false;
    used += w, --tail;
    return true;
  };
  if (mode == LineBreakMode::byTruncatingHead) {
    while (tail > head && takeTail()) {}
  } else if (mode == LineBreakMode::byTruncatingMiddle) {
    bool front = true;
    while (tail > head && (front ? takeHead() : takeTail())) front = !front;
  } else {
    while (head < tail && takeHead()) {}
  }
  // Spaces next to the ellipsis are dropped, as the platform does.
  if (mode == LineBreakMode::byTruncatingHead) {
    while (tail < end && isSpace(glyphs[tail].codePoint)) used -= TextMetrics::characterWidth(glyphs[tail].codePoint, glyphs[tail].pointSize), ++tail;
  } else {
    while (head > begin && isSpace(glyphs[head - 1].codePoint)) --head, used -= TextMetrics::characterWidth(glyphs[head].codePoint, glyphs[head].pointSize);
  }
  for (std::size_t i = begin; i < head; ++i) line.text.push_back(glyphs[i].codePoint);
  line.text.push_back(TextMetrics::kEllipsis);
  for (std::size_t i = tail; i < end; ++i) line.text.push_back(glyphs[i].codePoint);
  line.width = used + ellipsis;
  return line;
}

}  // namespace

bool TextMetrics::isWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

double TextMetrics::characterWidth(char32_t codePoint, double pointSize) {
  if (codePoint == U'\n' || codePoint == U'\r') return 0;
  return (isWide(codePoint) ? 1.0 : 0.5) * pointSize;
}

std::u32string TextMetrics::decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto byte = static_cast<unsigned char>(s[i]);
    int extra = byte < 0x80 ? 0 : (byte >> 5) == 0x6 ? 1 : (byte >> 4) == 0xE ? 2 : (byte >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
      // A stray or cut-short byte stands for itself as the replacement character.
      out.push_back(0xFFFD), ++i;
      continue;
    }
    char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (next & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD), ++i;
      continue;
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

std::string TextMetrics::encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::size_t TextMetrics::length(std::string_view utf8) { return decode(utf8).size(); }

std::vector<TextMetrics::Glyph> TextMetrics::glyphs(std::string_view text, double pointSize) {
  std::vector<Glyph> out;
  for (char32_t c : decode(text)) out.push_back({c, pointSize});
  return out;
}

std::vector<TextMetrics::Glyph> TextMetrics::glyphs(const AttributedString& text, double defaultPointSize) {
  std::vector<Glyph> out;
  const std::u32string& chars = text.characters();
  out.reserve(chars.size());
  text.enumerateAttributesInRange({0, chars.size()}, [&](const TextAttributes& attributes, TextRange range, bool&) {
    double size = attributes.font ? attributes.font->pointSize() : defaultPointSize;
    for (std::size_t i = range.location; i < range.location + range.length; ++i) out.push_back({chars[i], size});
  });
  return out;
}

TextMetrics::Layout TextMetrics::layout(const std::vector<Glyph>& glyphs, double maxWidth, int maxLines,
                                        LineBreakMode mode, double emptyPointSize) {
  Layout result;
  if (glyphs.empty()) return result;

  std::vector<Paragraph> paragraphs;
  std::size_t start = 0;
  double lastSize = emptyPointSize;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (glyphs[i].codePoint == U'\n') {
      paragraphs.push_back({start, i, glyphs[i].pointSize});
      start = i + 1;
    }
    lastSize = glyphs[i].pointSize;
  }
  // A final line break opens no new line.
  if (start < glyphs.size()) paragraphs.push_back({start, glyphs.size(), lastSize});

  std::vector<Span> spans;
  for (const Paragraph& p : paragraphs) {
    std::size_t lineStart = p.begin;
    if (lineStart == p.end) {
      spans.push_back({lineStart, lineStart, p.end});
      continue;
    }
    while (lineStart < p.end) {
      double width = 0;
      std::size_t i = lineStart, lastSpace = p.end;
      bool overflow = false;
      while (i < p.end) {
        double w = characterWidth(glyphs[i].codePoint, glyphs[i].pointSize);
        if (isSpace(glyphs[i].codePoint)) {
          lastSpace = i, width += w, ++i;
          continue;  // spaces hang past the edge
        }
        if (maxWidth > 0 && i > lineStart && width + w > maxWidth + kSlack) {
          overflow = true;
          break;
        }
        width += w, ++i;
      }
      std::size_t end = i, next = i;
      if (overflow && mode != LineBreakMode::byCharWrapping && lastSpace != p.end) end = lastSpace, next = lastSpace + 1;
      if (overflow) {
        while (end > lineStart && isSpace(glyphs[end - 1].codePoint)) --end;
        while (next < p.end && isSpace(glyphs[next].codePoint)) ++next;
      }
      spans.push_back({lineStart, end, p.end});
      lineStart = next;
    }
  }

  bool cut = maxLines > 0 && spans.size() > static_cast<std::size_t>(maxLines);
  if (cut) spans.resize(maxLines);
  bool truncating = mode == LineBreakMode::byTruncatingHead || mode == LineBreakMode::byTruncatingMiddle ||
                    mode == LineBreakMode::byTruncatingTail;
  for (std::size_t n = 0; n < spans.size(); ++n) {
    const Span& span = spans[n];
    Line line;
    bool last = n + 1 == spans.size();
    if (last && truncating && (cut || (maxWidth > 0 && widthOf(glyphs, span.begin, span.paragraphEnd) > maxWidth + kSlack))) {
      // The last line shows the rest of its paragraph, cut with an ellipsis.
      line = truncate(glyphs, span.begin, span.paragraphEnd, maxWidth, mode, cut);
      result.truncated = true;
    } else {
      for (std::size_t i = span.begin; i < span.end; ++i) line.text.push_back(glyphs[i].codePoint);
      line.width = widthOf(glyphs, span.begin, span.end);
      if (last && cut) result.truncated = true;
    }
    double height = 0;
    for (std::size_t i = span.begin; i < std::max(span.end, span.paragraphEnd) && i < glyphs.size(); ++i) {
      if (glyphs[i].codePoint == U'\n') break;
      height = std::max(height, lineHeight(glyphs[i].pointSize));
    }
    if (height == 0) {
      double size = span.paragraphEnd < glyphs.size() ? glyphs[span.paragraphEnd].pointSize : emptyPointSize;
      height = lineHeight(size);
    }
    line.height = height;
    result.size.width = std::max(result.size.width, line.width);
    result.size.height += line.height;
    result.lines.push_back(std::move(line));
  }
  return result;
}

Size TextMetrics::sizeWithFont(std::string_view text, const Font& font) {
  return layout(glyphs(text, font.pointSize()), 0, 0, LineBreakMode::byWordWrapping, font.pointSize()).size;
}

Rect TextMetrics::boundingRectWithSize(std::string_view text, Size size, const Font& font, int maxLines) {
  return Rect(Point{}, layout(glyphs(text, font.pointSize()), size.width, maxLines, LineBreakMode::byWordWrapping,
                              font.pointSize())
                           .size);
}

Rect TextMetrics::boundingRectWithSize(const AttributedString& text, Size size, const Font& defaultFont,
                                       int maxLines) {
  return Rect(Point{}, layout(glyphs(text, defaultFont.pointSize()), size.width, maxLines,
                              LineBreakMode::byWordWrapping, defaultFont.pointSize())
                           .size);
}

Size TextMetrics::fittingSize(std::string_view text, const Font& font, Size box, int maxLines, LineBreakMode mode) {
  return ceil(layout(glyphs(text, font.pointSize()), box.width, maxLines, mode, font.pointSize()).size);
}

Size TextMetrics::ceil(Size size) { return {std::ceil(size.width - kSlack), std::ceil(size.height - kSlack)}; }

}  // namespace platform::ui
