#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {
class Font;
}

// The kit's helpers on texts (the platform's string class). Texts are UTF-8;
// positions and code units are counted in UTF-16, as the platform counts them.
namespace pavkit::string {

// The platform's not-found position: the largest signed 64-bit integer.
inline constexpr std::uint64_t kNotFound = 0x7FFFFFFFFFFFFFFFull;

// Character references replaced by their characters: the named entities of
// HTML 4 and "&apos;" (case as written, ";" required), and numeric references
// in decimal ("&#233;") and hexadecimal ("&#xE9;", "&#XE9;") form. A reference
// that names no character (unknown name, 0, a surrogate, above U+10FFFF) is
// left as written. Replacement text is never read again ("&amp;lt;" gives
// "&lt;").
std::string stringByDecodingHTMLEntities(std::string_view text);

// A copy for ASCII-only HTML: every character with an HTML 4 named entity
// (and the apostrophe, "&apos;") becomes that entity; every other character
// above 127 becomes "&#<decimal code point>;".
std::string stringByEncodingHTMLEntities(std::string_view text);

// Tags removed, white space trimmed, then character references decoded:
// from the start, each tag text (from a "<" up to the next ">") is removed,
// with its ">", everywhere in the text.
std::string stringByConvertingHTMLToPlainText(std::string_view text);

// The UTF-16 position of the first occurrence of `find`; kNotFound when it
// does not occur (an empty text never occurs).
std::uint64_t indexOf(std::string_view text, std::string_view find);

// An empty text never occurs.
bool containsString(std::string_view text, std::string_view find);

// As Pavkit::urlEncodedString.
std::string urlEncode(std::string_view text);

// Without white space and line breaks (Unicode spaces, tab, line and
// paragraph separators, U+000A to U+000D, U+0085) at both ends.
std::string trim(std::string_view text);

// The text decoded from Base64 with NewBase64Decode; empty when the text is
// not pure 7-bit ASCII.
std::vector<std::uint8_t> dataFromBase64String(std::string_view text);

// Each UTF-16 code unit as "%02x", all joined ("A" -> "41", "€" -> "20ac").
std::string hexValue(std::string_view text);

// The text, "?" (or "&" when it holds a "?" already), name, "=" and value;
// nothing is escaped.
std::string addUrlParam(std::string_view text, std::string_view name, std::string_view value);

// The size the text needs drawn with `font` inside a field of `fieldSize`:
// lines start at the line fragment's origin and wrap at the field's width;
// each dimension rounded up to a whole point. A zero size when there is no
// font or the text, trimmed, is empty.
platform::ui::Size textSizeWithFont(std::string_view text, const platform::ui::Font* font,
                                    platform::ui::Size fieldSize);

// The whole text matches [A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}.
bool isEmailValid(std::string_view text);
// The whole text matches the web-address pattern
// (http|https)://((\w)*|([0-9]*)|([-|_])*)+([\.|/]((\w)*|([0-9]*)|([-|_])*))+
bool isURLValid(std::string_view text);

// Digests of the text's UTF-8 bytes in lower-case hex (32 and 40 digits).
std::string MD5(std::string_view text);
std::string SHA1(std::string_view text);

}  // namespace pavkit::string
