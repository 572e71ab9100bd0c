#include "pavkit/NSString+Pavkit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "pavkit/HTMLEntities.h"
#include "pavkit/NSData+Pavkit.h"
#include "pavkit/Pavkit.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/security/Digest.h"
#include "platform/ui/TextMetrics.h"

namespace pavkit::string {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Longest reference looked at after "&": longer than any entity name or
// numeric reference, and short enough that a text full of "&" scans in
// linear time.
constexpr std::size_t kMaxReferenceLength = 32;

// Decodes one code point at `i` and moves past it; a malformed sequence
// reads as U+FFFD and moves one byte, as the platform's decoder answers.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  std::size_t extra;
  char32_t cp;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + extra >= s.size()) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return cp;
}

void appendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t utf16Units(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) units += nextCodePoint(s, i) >= 0x10000 ? 2 : 1;
  return units;
}

// The platform's white space and line breaks: the Unicode space separators,
// the line and paragraph separators, tab, U+000A to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The character a reference (the text between "&" and ";") stands for.
std::optional<char32_t> resolveReference(std::string_view ref) {
  if (ref.empty()) return std::nullopt;
  if (ref[0] != '#') return html::codePointForEntity(ref);
  std::string_view digits = ref.substr(1);
  int base = 10;
  if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  char32_t value = 0;
  for (char c : digits) {
    int d = hexDigit(c);
    if (d < 0 || d >= base) return std::nullopt;
    value = value * base + static_cast<char32_t>(d);
    if (value > 0x10FFFF) return std::nullopt;
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return value;
}

// Compiled once and kept for the life of the process.
using Expression = std::shared_ptr<platform::foundation::RegularExpression>;
const Expression* compiled(const std::string& pattern) {
  return new Expression(platform::foundation::RegularExpression::regularExpressionWithPattern(pattern));
}

}  // namespace

std::string stringByDecodingHTMLEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    std::size_t limit = std::min(text.size(), i + 2 + kMaxReferenceLength);
    std::size_t semicolon = text.substr(0, limit).find(';', i + 1);
    if (semicolon != std::string_view::npos) {
      if (auto cp = resolveReference(text.substr(i + 1, semicolon - i - 1))) {
        appendUTF8(out, *cp);
        i = semicolon + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string stringByEncodingHTMLEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = nextCodePoint(text, i);
    if (std::string_view name = html::entityForCodePoint(cp); !name.empty()) {
      out += '&';
      out += name;
      out += ';';
    } else if (cp > 127) {
      out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
    } else {
      out += static_cast<char>(cp);
    }
  }
  return out;
}

std::string stringByConvertingHTMLToPlainText(std::string_view text) {
  std::string result(text);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find('<', pos);
    if (open == std::string_view::npos) break;  // no tag left: nothing more to remove
    std::size_t close = text.find('>', open);
    std::string needle(text.substr(open, close == std::string_view::npos ? std::string_view::npos : close - open));
    needle += '>';
    std::string stripped;
    std::size_t from = 0;
    for (std::size_t at; (at = result.find(needle, from)) != std::string::npos; from = at + needle.size()) {
      stripped.append(result, from, at - from);
    }
    stripped.append(result, from, std::string::npos);
    result = std::move(stripped);
    if (close == std::string_view::npos) break;
    pos = close;
  }
  return stringByDecodingHTMLEntities(trim(result));
}

std::uint64_t indexOf(std::string_view text, std::string_view find) {
  if (find.empty()) return kNotFound;
  std::size_t at = text.find(find);
  if (at == std::string_view::npos) return kNotFound;
  return utf16Units(text.substr(0, at));
}

bool containsString(std::string_view text, std::string_view find) { return indexOf(text, find) != kNotFound; }

std::string urlEncode(std::string_view text) { return Pavkit::urlEncodedString(text); }

std::string trim(std::string_view text) {
  std::size_t start = text.size(), end = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t at = i;
    if (!isWhitespaceOrNewline(nextCodePoint(text, i))) {
      if (start == text.size()) start = at;
      end = i;
    }
  }
  if (start == text.size()) return {};
  return std::string(text.substr(start, end - start));
}

platform::ui::Size textSizeWithFont(std::string_view text, const platform::ui::Font* font,
                                    platform::ui::Size fieldSize) {
  if (!font || trim(text).empty()) return {};
  return platform::ui::TextMetrics::ceil(platform::ui::TextMetrics::boundingRectWithSize(text, fieldSize, *font).size);
}

std::vector<std::uint8_t> dataFromBase64String(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return {};
  }
  std::size_t length = 0;
  void* bytes = NewBase64Decode(text.data(), text.size(), &length);
  if (!bytes) return {};
  const auto* begin = static_cast<const std::uint8_t*>(bytes);
  std::vector<std::uint8_t> out(begin, begin + length);
  std::free(bytes);
  return out;
}

std::string hexValue(std::string_view text) {
  std::string out;
  auto unit = [&out](unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02x", value);
    out += buffer;
  };
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = nextCodePoint(text, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

std::string addUrlParam(std::string_view text, std::string_view name, std::string_view value) {
  std::string out(text);
  out += text.find('?') == std::string_view::npos ? '?' : '&';
  out += name;
  out += '=';
  out += value;
  return out;
}

bool isEmailValid(std::string_view text) {
  static const auto* expression = compiled("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}");
  return *expression && (*expression)->matchesWhole(std::string(text));
}

bool isURLValid(std::string_view text) {
  // The web-address pattern's nested repetitions backtrack without end on a
  // text that fails near its end (30 letters take seconds). This form
  // matches exactly the same texts in time linear in their length. After the
  // scheme, a run of word characters, "-" and "|" (the host part), then
  // either
  //   - one or more parts that start with "." or "/", each a fragment and
  //     more "|"-led fragments, or
  //   - without "." and "/", a last "|" and one fragment,
  // where a fragment is all word characters or all "-" and "_". The fragment
  // is written so that each text has one way to match it: word characters,
  // or "-" and "_" with at least one "-", or nothing.
  static const auto* expression = [] {
    const std::string fragment = "(?:\\w++|_*+-[-_]*+)?";
    return compiled("(http|https)://(?:[\\w|-]*+(?:[./]" + fragment + "(?:\\|" + fragment + ")*)+|[\\w|-]*\\|" +
                    fragment + ")");
  }();
  return *expression && (*expression)->matchesWhole(std::string(text));
}

std::string MD5(std::string_view text) { return platform::security::md5Hex(text); }

std::string SHA1(std::string_view text) { return platform::security::sha1Hex(text); }

}  // namespace pavkit::string
