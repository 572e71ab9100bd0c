/*
 * Converts text to and from percent encoding and builds and splits query strings on top of that.
 * Encoding works byte by byte with a set of kept characters that differs by the place the text
 * goes to. Strict decoding rejects broken escapes and results that are not UTF-8, while query
 * parsing falls back to the raw text, so one bad field does not lose the others.
 */
#include "platform/net/PercentEncoding.h"

#include <array>
#include <cstdint>

namespace platform::net {
namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes each sequence to its code point so that its range can be checked: E2 82 AC starts as 2,
// becomes 0x82 and then 0x20AC, above the minimum 0x800 for three bytes.
bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // i + extra is the index of the last byte needed, so a sequence cut off at the end is refused
    // before it is read.
    if (i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string decodeLenient(std::string_view text, bool plusIsSpace) {
  std::string plus;
  if (plusIsSpace) {
    // Plus signs are replaced before the escapes are decoded, so that "%2B" still yields a real
    // plus. The copy must outlive the view set to it below.
    plus.assign(text);
    for (char& c : plus)
      if (c == '+') c = ' ';
    text = plus;
  }
  if (auto d = percentDecode(text)) return *d;
  // The fallback keeps the replaced blanks: "100%+x" comes back as "100% x".
  return std::string(text);
}

}  // namespace

std::string percentEncode(std::string_view text, std::string_view alsoKept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static const std::array<bool, 256> kUnreserved = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = isUnreserved(static_cast<unsigned char>(c));
    return table;
  }();
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  // Kept characters go over in runs, not one at a time.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x80 up are escaped even if alsoKept holds them, so the output is plain ASCII.
    if (kUnreserved[c] || (c < 0x80 && alsoKept.find(static_cast<char>(c)) != std::string_view::npos)) continue;
    // For "a b" this appends "a" and then "%20", and the next run starts at index 2. The append
    // after the loop adds "b".
    out.append(text, run, i - run);
    const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 15]};
    out.append(escaped, 3);
    run = i + 1;
  }
  out.append(text, run, text.size() - run);
  return out;
}

std::string encodeUnreserved(std::string_view text) { return percentEncode(text); }
// Keeps "&", "=" and "+", so it suits a whole query and not a single name or value. "%" is
// escaped, so text that is already encoded would be encoded twice.
std::string encodeQueryAllowed(std::string_view text) { return percentEncode(text, "!$&'()*+,;=:@/?"); }
// "/" and "?" are escaped here, so the text stays within one path segment.
std::string encodePathSegment(std::string_view text) { return percentEncode(text, "!$&'()*+,;=:@"); }
// A blank becomes "%20" and a plus "%2B", so parseQuery reads the value back the same with either
// plusIsSpace setting.
std::string encodeFormValue(std::string_view text) { return percentEncode(text); }

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // Checked after decoding, since one character's bytes may come from several escapes.
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

// Splits before decoding, so an escaped "&" or "=" stays part of its name or value. "?a=1&&b=c=d"
// gives a with "1" and b with "c=d"; a field without "=" gets an empty value.
QueryItems parseQuery(std::string_view query, bool plusIsSpace) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  QueryItems items;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view field = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (field.empty()) continue;
    std::size_t eq = field.find('=');
    std::string_view name = field.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : field.substr(eq + 1);
    items.emplace_back(decodeLenient(name, plusIsSpace), decodeLenient(value, plusIsSpace));
  }
  return items;
}

std::string buildQuery(const QueryItems& items) {
  std::string out;
  for (const auto& [name, value] : items) {
    // The "=" is written even for an empty name and value, so out is not empty after the first
    // item and the separator is not missed.
    if (!out.empty()) out += '&';
    out += encodeFormValue(name);
    out += '=';
    out += encodeFormValue(value);
  }
  return out;
}

}  // namespace platform::net
