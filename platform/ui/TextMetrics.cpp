#include "platform/ui/TextMetrics.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>
#include <pango/pangofc-font.h>
#include <pango/pangoft2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/base/SystemLog.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"

namespace platform::ui {

namespace {

constexpr double kSlack = 1e-9;
// The first count of characters a cut line tries to keep, doubled until
// one does not fit.
constexpr std::size_t kFirstProbe = 64;
// A first guess of how many characters a line holds, for laying out only
// the beginning of a text that a line limit cuts; quadrupled until the
// beginning holds the lines kept.
constexpr std::size_t kCharactersPerLineGuess = 160;

// The project's fonts: the app's faces (Open Sans, also the system font, so
// alerts, statuses and the app's own text share one face), then DejaVu Sans,
// the fallback of every face for the characters Open Sans lacks.
constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf",
    "/usr/share/fonts/truetype/open-sans/OpenSans-Light.ttf",
    "/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf",
    "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
};
constexpr const char* kFallbackFamily = "DejaVu Sans";
// The system font's face, by the PostScript name its file carries.
constexpr const char* kSystemFace = "OpenSans";

// Our own configuration: nothing from the machine's or the user's
// fontconfig files, no hinting, grey antialiasing.
constexpr const char* kFontConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <match target="pattern">
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
    <edit name="autohint" mode="assign"><bool>false</bool></edit>
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
    <edit name="lang" mode="assign"><string>en</string></edit>
  </match>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
</fontconfig>
)";

// A face as Pango asks for it.
struct FaceStyle {
  std::string family;
  PangoWeight weight = PANGO_WEIGHT_NORMAL;
  PangoStyle style = PANGO_STYLE_NORMAL;
  TextMetrics::FaceFile file;
};

// Pango's font map and context over our configuration, made on first use
// and kept for the process (Pango and fontconfig keep their own caches).
struct Engine {
  std::mutex mutex;
  FcConfig* config = nullptr;
  PangoFontMap* fontMap = nullptr;
  PangoContext* context = nullptr;
  std::vector<std::string> files;
  std::map<std::string, FaceStyle, std::less<>> faces;  // by face name

  Engine() {
    config = FcConfigCreate();
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontConfig), FcTrue);
    for (const char* file : kFontFiles) {
      if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file))) {
        files.emplace_back(file);
      } else {
        base::SystemLog::write(std::string("Font file missing, text falls back: ") + file);
      }
    }
    fontMap = pango_ft2_font_map_new();
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
    context = pango_font_map_create_context(fontMap);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
    pango_context_set_language(context, pango_language_from_string("en"));
  }

  // The face a font names: looked up by the PostScript name its file
  // carries ("OpenSans-Semibold"); the system font and unknown names are
  // Open Sans (DejaVu Sans when its file is missing).
  const FaceStyle& face(const Font& font) {
    const std::string key = font.isSystemFont() ? std::string() : font.fontName();
    if (auto it = faces.find(key); it != faces.end()) return it->second;
    FaceStyle style;
    style.family = kFallbackFamily;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME,
                       reinterpret_cast<const FcChar8*>(key.empty() ? kSystemFace : key.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* found = FcFontList(config, pattern, objects);
    if (found && found->nfont > 0) {
      FcPattern* match = found->fonts[0];
      FcChar8* family = nullptr;
      if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
        style.family = reinterpret_cast<const char*>(family);
      }
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, index = 0;
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(match, FC_SLANT, 0, &slant);
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      style.weight = static_cast<PangoWeight>(FcWeightToOpenType(weight));
      style.style = slant == FC_SLANT_ITALIC ? PANGO_STYLE_ITALIC
                    : slant == FC_SLANT_OBLIQUE ? PANGO_STYLE_OBLIQUE
                                                : PANGO_STYLE_NORMAL;
      FcChar8* file = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        style.file = {reinterpret_cast<const char*>(file), index, false};
      }
    }
    const bool known = found && found->nfont > 0;
    if (found) FcFontSetDestroy(found);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // A name no file carries is set in the fallback face.
    if (!known && !key.empty()) style = face(Font(Font::kSystemFontName, 0, true));
    return faces.emplace(key, std::move(style)).first->second;
  }

  PangoFontDescription* describe(const Font& font, double scale) {
    const FaceStyle& f = face(font);
    PangoFontDescription* description = pango_font_description_new();
    // The face's family first, DejaVu Sans for what it lacks.
    const std::string families = f.family == kFallbackFamily ? f.family : f.family + "," + kFallbackFamily;
    pango_font_description_set_family(description, families.c_str());
    pango_font_description_set_weight(description, f.weight);
    pango_font_description_set_style(description, f.style);
    pango_font_description_set_absolute_size(description, font.pointSize() * scale * PANGO_SCALE);
    return description;
  }
};

Engine& engine() {
  static auto* e = new Engine;
  return *e;
}

bool isSpace(char32_t c) { return c == U' ' || c == U'\t'; }
bool isBreak(char32_t c) { return c == U'\n' || c == U'\r' || c == U'\u2029'; }

// The text being laid out: its characters and, per character, which of the
// attribute runs it carries.
struct Source {
  std::u32string chars;
  std::vector<std::size_t> runOf;         // per character
  std::vector<TextAttributes> runs;       // one per run of equal attributes
  const Font* defaultFont = nullptr;
  double scale = 1;

  const Font& fontOf(std::size_t run) const {
    return runs.empty() || !runs[run].font ? *defaultFont : *runs[run].font;
  }
};

// A string made of characters of the source (kEllipsis entries carry the
// attributes of the character they stand beside).
struct Piece {
  std::u32string chars;
  std::vector<std::size_t> runOf;
};

Piece pieceOf(const Source& source, std::size_t begin, std::size_t end) {
  Piece piece;
  piece.chars = source.chars.substr(begin, end - begin);
  piece.runOf.assign(source.runOf.begin() + static_cast<long>(begin), source.runOf.begin() + static_cast<long>(end));
  return piece;
}

// A Pango layout of a piece: each run of equal attributes gets its font and
// a foreground colour that numbers the run, so the laid-out runs can be
// traced back to their attributes.
PangoLayout* makeLayout(Engine& e, const Source& source, const Piece& piece, double width, PangoWrapMode wrap,
                        std::size_t emptyRun, std::vector<std::size_t>* byteToChar = nullptr) {
  std::string utf8;
  std::vector<std::size_t> starts;  // byte offset of each character
  starts.reserve(piece.chars.size() + 1);
  for (char32_t c : piece.chars) {
    starts.push_back(utf8.size());
    utf8 += TextMetrics::encode(std::u32string_view(&c, 1));
  }
  starts.push_back(utf8.size());
  if (byteToChar) {
    byteToChar->assign(utf8.size() + 1, 0);
    for (std::size_t i = 0; i < piece.chars.size(); ++i) {
      for (std::size_t b = starts[i]; b < starts[i + 1]; ++b) (*byteToChar)[b] = i;
    }
    (*byteToChar)[utf8.size()] = piece.chars.size();
  }

  PangoLayout* layout = pango_layout_new(e.context);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoFontDescription* base = e.describe(source.fontOf(emptyRun), source.scale);
  pango_layout_set_font_description(layout, base);
  pango_font_description_free(base);
  PangoAttrList* list = pango_attr_list_new();
  for (std::size_t i = 0; i < piece.chars.size();) {
    std::size_t j = i;
    while (j < piece.chars.size() && piece.runOf[j] == piece.runOf[i]) ++j;
    const std::size_t run = piece.runOf[i];
    PangoFontDescription* description = e.describe(source.fontOf(run), source.scale);
    PangoAttribute* font = pango_attr_font_desc_new(description);
    pango_font_description_free(description);
    font->start_index = static_cast<guint>(starts[i]);
    font->end_index = static_cast<guint>(starts[j]);
    pango_attr_list_insert(list, font);
    const std::uint64_t id = run + 1;
    PangoAttribute* mark = pango_attr_foreground_new(static_cast<guint16>(id & 0xFFFF),
                                                     static_cast<guint16>((id >> 16) & 0xFFFF),
                                                     static_cast<guint16>((id >> 32) & 0xFFFF));
    mark->start_index = font->start_index;
    mark->end_index = font->end_index;
    pango_attr_list_insert(list, mark);
    i = j;
  }
  // Words are broken where a line needs it, never hyphenated.
  pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);
  pango_layout_set_width(layout, width > 0 ? static_cast<int>(std::floor(width * PANGO_SCALE)) : -1);
  pango_layout_set_wrap(layout, wrap);
  return layout;
}

std::size_t runOfItem(const PangoItem* item) {
  for (GSList* a = item->analysis.extra_attrs; a; a = a->next) {
    auto* attribute = static_cast<PangoAttribute*>(a->data);
    if (attribute->klass->type == PANGO_ATTR_FOREGROUND) {
      const PangoColor& c = reinterpret_cast<PangoAttrColor*>(attribute)->color;
      const std::uint64_t id = std::uint64_t(c.red) | (std::uint64_t(c.green) << 16) | (std::uint64_t(c.blue) << 32);
      return id == 0 ? 0 : static_cast<std::size_t>(id - 1);
    }
  }
  return 0;
}

// The first line of a one-line layout, with its glyphs.
TextMetrics::Line lineOf(const Source& source, PangoLayout* layout, std::u32string text) {
  TextMetrics::Line line;
  line.text = std::move(text);
  PangoLayoutLine* pangoLine = pango_layout_get_line_readonly(layout, 0);
  PangoRectangle logical{};
  pango_layout_line_get_extents(pangoLine, nullptr, &logical);
  line.width = double(logical.width) / PANGO_SCALE;
  line.height = double(logical.height) / PANGO_SCALE;
  line.ascent = double(-logical.y) / PANGO_SCALE;
  double x = 0;
  for (GSList* r = pangoLine->runs; r; r = r->next) {
    auto* item = static_cast<PangoGlyphItem*>(r->data);
    TextMetrics::GlyphRun run;
    run.x = x / PANGO_SCALE;
    if (auto* font = PANGO_FC_FONT(item->item->analysis.font)) {
      FcPattern* pattern = pango_fc_font_get_pattern(font);
      FcChar8* file = nullptr;
      int index = 0;
      FcBool embolden = FcFalse;
      double pixels = 0;
      if (FcPatternGetString(pattern, FC_FILE, 0, &file) == FcResultMatch) {
        run.face.path = reinterpret_cast<const char*>(file);
      }
      FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
      FcPatternGetBool(pattern, FC_EMBOLDEN, 0, &embolden);
      FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &pixels);
      run.face.index = index;
      run.face.embolden = embolden == FcTrue;
      run.size = pixels;
    }
    PangoGlyphString* glyphs = item->glyphs;
    run.glyphs.reserve(static_cast<std::size_t>(glyphs->num_glyphs));
    for (int i = 0; i < glyphs->num_glyphs; ++i) {
      const PangoGlyphInfo& g = glyphs->glyphs[i];
      run.glyphs.push_back({g.glyph, double(x + g.geometry.x_offset) / PANGO_SCALE,
                            double(g.geometry.y_offset) / PANGO_SCALE, double(g.geometry.width) / PANGO_SCALE});
      x += g.geometry.width;
    }
    run.width = x / PANGO_SCALE - run.x;
    const std::size_t id = runOfItem(item->item);
    if (id < source.runs.size()) {
      const TextAttributes& attributes = source.runs[id];
      run.color = attributes.foregroundColor;
      run.backgroundColor = attributes.backgroundColor;
      run.underline = attributes.underlineStyle && *attributes.underlineStyle != UnderlineStyle::none;
      run.link = attributes.link;
    }
    line.runs.push_back(std::move(run));
  }
  return line;
}

TextMetrics::Line shapeLine(Engine& e, const Source& source, const Piece& piece, std::size_t emptyRun) {
  PangoLayout* layout = makeLayout(e, source, piece, -1, PANGO_WRAP_WORD, emptyRun);
  TextMetrics::Line line = lineOf(source, layout, piece.chars);
  g_object_unref(layout);
  return line;
}

double widthOf(Engine& e, const Source& source, const Piece& piece) {
  if (piece.chars.empty()) return 0;
  PangoLayout* layout = makeLayout(e, source, piece, -1, PANGO_WRAP_WORD, piece.runOf.front());
  PangoRectangle logical{};
  pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, 0), nullptr, &logical);
  g_object_unref(layout);
  return double(logical.width) / PANGO_SCALE;
}

// Characters [begin, end) cut to fit maxWidth with an ellipsis at the head,
// the middle or the tail: the most characters whose text with the ellipsis
// fits, spaces beside the ellipsis dropped.
//
// Only what can show is shaped: whether the whole fits is seen from growing
// prefixes (one wider than the box says no), and the count kept grows from
// a few characters before it is halved in on. A paragraph of 100 KB cut to
// one line shaped the whole of it some twenty times.
Piece truncate(Engine& e, const Source& source, std::size_t begin, std::size_t end, double maxWidth,
               LineBreakMode mode, bool forceEllipsis) {
  const std::size_t n = end - begin;
  if (!forceEllipsis) {
    if (maxWidth <= 0) return pieceOf(source, begin, end);
    bool wholeFits = false;
    for (std::size_t k = kFirstProbe;; k *= 2) {
      if (k >= n) {
        wholeFits = widthOf(e, source, pieceOf(source, begin, end)) <= maxWidth + kSlack;
        break;
      }
      if (widthOf(e, source, pieceOf(source, begin, begin + k)) > maxWidth + kSlack) break;
    }
    if (wholeFits) return pieceOf(source, begin, end);
  }
  const std::size_t ellipsisRun = n > 0 ? source.runOf[end - 1] : (begin > 0 ? source.runOf[begin - 1] : 0);
  auto candidate = [&](std::size_t keep) {
    std::size_t head = keep, tail = 0;
    if (mode == LineBreakMode::byTruncatingHead) {
      head = 0, tail = keep;
    } else if (mode == LineBreakMode::byTruncatingMiddle) {
      head = (keep + 1) / 2, tail = keep / 2;
    }
    std::size_t h = begin + head, t = end - tail;
    // Spaces next to the ellipsis are dropped, as the platform does.
    if (mode == LineBreakMode::byTruncatingHead) {
      while (t < end && isSpace(source.chars[t])) ++t;
    } else {
      while (h > begin && isSpace(source.chars[h - 1])) --h;
    }
    Piece piece = pieceOf(source, begin, h);
    piece.chars.push_back(TextMetrics::kEllipsis);
    piece.runOf.push_back(h > begin ? source.runOf[h - 1] : ellipsisRun);
    Piece rest = pieceOf(source, t, end);
    piece.chars += rest.chars;
    piece.runOf.insert(piece.runOf.end(), rest.runOf.begin(), rest.runOf.end());
    return piece;
  };
  auto fits = [&](const Piece& piece) { return maxWidth <= 0 || widthOf(e, source, piece) <= maxWidth + kSlack; };
  // The widths grow with the characters kept: the largest count that fits,
  // between the last count found to fit and the first found not to.
  std::size_t low = 0, high = std::min(n, kFirstProbe);
  while (high < n && fits(candidate(high))) {
    low = high;
    high = std::min(n, high * 2);
  }
  if (high == n && fits(candidate(high))) return candidate(high);
  while (high - low > 1) {
    const std::size_t mid = (low + high) / 2;
    (fits(candidate(mid)) ? low : high) = mid;
  }
  return candidate(low);
}

Source sourceOf(const AttributedString& text, const Font& defaultFont, double scale) {
  Source source;
  source.chars = text.characters();
  source.defaultFont = &defaultFont;
  source.scale = scale;
  source.runOf.assign(source.chars.size(), 0);
  for (auto& [range, attributes] : text.runs()) {
    const std::size_t id = source.runs.size();
    source.runs.push_back(attributes);
    for (std::size_t i = range.location; i < range.end() && i < source.chars.size(); ++i) source.runOf[i] = id;
  }
  return source;
}

TextMetrics::Layout layoutSource(const Source& source, double maxWidth, int maxLines, LineBreakMode mode) {
  TextMetrics::Layout result;
  const std::size_t count = source.chars.size();
  if (count == 0) return result;
  for (const auto& run : source.runs) {
    if (run.paragraphStyle) {
      result.lineSpacing = std::max(0.0, run.paragraphStyle->lineSpacing);
      break;
    }
  }

  Engine& e = engine();
  std::lock_guard lock(e.mutex);

  // Where each paragraph ends, for a truncated line's rest.
  std::vector<std::size_t> paragraphEnd(count + 1, count);
  for (std::size_t i = count; i-- > 0;) paragraphEnd[i] = isBreak(source.chars[i]) ? i : paragraphEnd[i + 1];

  const PangoWrapMode wrap = mode == LineBreakMode::byCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR;
  std::vector<std::size_t> byteToChar;
  // With a line limit only the lines kept are wrapped: a beginning of the
  // text that wraps to two lines more than the limit holds them, each
  // ended where the whole text would end it (the lines after the limit,
  // which a cut beginning may break otherwise, are not kept).
  std::size_t laidOut = count;
  PangoLayout* full = nullptr;
  if (maxLines > 0 && maxWidth > 0) {
    for (std::size_t guess = (static_cast<std::size_t>(maxLines) + 2) * kCharactersPerLineGuess; guess < count;
         guess *= 4) {
      PangoLayout* trial = makeLayout(e, source, pieceOf(source, 0, guess), maxWidth, wrap, 0, &byteToChar);
      if (pango_layout_get_line_count(trial) >= maxLines + 2) {
        full = trial;
        laidOut = guess;
        break;
      }
      g_object_unref(trial);
    }
  }
  if (!full) full = makeLayout(e, source, pieceOf(source, 0, count), maxWidth, wrap, 0, &byteToChar);

  struct Span {
    std::size_t begin, end;  // the characters the line shows
    bool trimmed;            // spaces or a break were left out
  };
  std::vector<Span> spans;
  for (GSList* l = pango_layout_get_lines_readonly(full); l; l = l->next) {
    auto* line = static_cast<PangoLayoutLine*>(l->data);
    const std::size_t begin = byteToChar[static_cast<std::size_t>(line->start_index)];
    const std::size_t end = byteToChar[static_cast<std::size_t>(line->start_index + line->length)];
    std::size_t shown = end;
    while (shown > begin && (isSpace(source.chars[shown - 1]) || isBreak(source.chars[shown - 1]))) --shown;
    spans.push_back({begin, shown, shown != end});
  }
  // A final line break opens no new line.
  if (laidOut == count && spans.size() > 1 && isBreak(source.chars[count - 1]) && spans.back().begin >= count) {
    spans.pop_back();
  }

  const bool cut = maxLines > 0 && spans.size() > static_cast<std::size_t>(maxLines);
  if (cut) spans.resize(static_cast<std::size_t>(maxLines));
  const bool truncating = mode == LineBreakMode::byTruncatingHead || mode == LineBreakMode::byTruncatingMiddle ||
                          mode == LineBreakMode::byTruncatingTail;

  for (std::size_t n = 0; n < spans.size(); ++n) {
    const Span& span = spans[n];
    const bool last = n + 1 == spans.size();
    const std::size_t runHere = span.begin < count ? source.runOf[span.begin] : source.runOf[count - 1];
    TextMetrics::Line line;
    std::size_t rest = paragraphEnd[span.begin];
    while (rest > span.end && isSpace(source.chars[rest - 1])) --rest;
    if (last && truncating && (cut || (maxWidth > 0 && rest > span.end))) {
      // The last line shows the rest of its paragraph, cut with an ellipsis.
      Piece piece = truncate(e, source, span.begin, rest, maxWidth, mode, cut);
      line = shapeLine(e, source, piece, runHere);
      result.truncated = true;
    } else if (laidOut == count && spans.size() == 1 && !span.trimmed && span.begin == 0 && span.end == count) {
      line = lineOf(source, full, source.chars);
      if (cut) result.truncated = true;
    } else {
      line = shapeLine(e, source, pieceOf(source, span.begin, span.end), runHere);
      if (last && cut) result.truncated = true;
    }
    result.size.width = std::max(result.size.width, line.width);
    result.size.height += line.height + (n > 0 ? result.lineSpacing : 0);
    result.lines.push_back(std::move(line));
  }
  g_object_unref(full);
  return result;
}

}  // namespace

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
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // a lone surrogate is no character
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

TextMetrics::Layout TextMetrics::layout(const AttributedString& text, const Font& defaultFont, double maxWidth,
                                        int maxLines, LineBreakMode mode, double fontScale) {
  return layoutSource(sourceOf(text, defaultFont, fontScale), maxWidth, maxLines, mode);
}

TextMetrics::Layout TextMetrics::layout(std::string_view text, const Font& font, double maxWidth, int maxLines,
                                        LineBreakMode mode, double fontScale) {
  Source source;
  source.chars = decode(text);
  source.runOf.assign(source.chars.size(), 0);
  source.defaultFont = &font;
  source.scale = fontScale;
  return layoutSource(source, maxWidth, maxLines, mode);
}

double TextMetrics::lineHeight(const Font& font) {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  Source source;
  source.defaultFont = &font;
  return shapeLine(e, source, Piece{}, 0).height;
}

Size TextMetrics::sizeWithFont(std::string_view text, const Font& font) {
  return layout(text, font, 0, 0, LineBreakMode::byWordWrapping).size;
}

Rect TextMetrics::boundingRectWithSize(std::string_view text, Size size, const Font& font, int maxLines) {
  return Rect(Point{}, layout(text, font, size.width, maxLines, LineBreakMode::byWordWrapping).size);
}

Rect TextMetrics::boundingRectWithSize(const AttributedString& text, Size size, const Font& defaultFont,
                                       int maxLines) {
  return Rect(Point{}, layout(text, defaultFont, size.width, maxLines, LineBreakMode::byWordWrapping).size);
}

Size TextMetrics::fittingSize(std::string_view text, const Font& font, Size box, int maxLines, LineBreakMode mode) {
  return ceil(layout(text, font, box.width, maxLines, mode).size);
}

TextMetrics::FaceFile TextMetrics::faceFileForFont(const Font& font) {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  return e.face(font).file;
}

std::vector<std::string> TextMetrics::fontFiles() {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  return e.files;
}

Size TextMetrics::ceil(Size size) { return {std::ceil(size.width - kSlack), std::ceil(size.height - kSlack)}; }

}  // namespace platform::ui
