#pragma once
#include <cstddef>
#include <string_view>

#include "platform/ui/Color.h"

// The kit's helpers on colours.
namespace pavkit::color {

// The name of the exception a malformed hex colour raises.
inline constexpr const char* kInvalidColorValue = "Invalid color value";

// The colour of a hex text: every "#" removed, the rest upper-cased, then by
// length 3 (RGB), 4 (ARGB), 6 (RRGGBB) or 8 (AARRGGBB) digits; alpha 1 when
// not given. Each part is read with colorComponentFrom.
//
// Throws platform::base::Exception named kInvalidColorValue, reason "Color
// value <text> is invalid. It should be a hex value of the form #RBG, #ARGB,
// #RRGGBB, or #AARRGGBB!", for any other length. Callers that read colours
// from data they do not control catch it.
platform::ui::Color colorWithHexString(std::string_view hexString);

// The part of the text at `start` (UTF-16 units) of `length`, a one-character
// part doubled ("F" reads as "FF"), read as a hexadecimal number and divided
// by 255. The hex digits at the start of the part are read and the rest
// ignored; a part that does not start with a hex digit (or lies outside the
// text) reads as 0.
double colorComponentFrom(std::string_view text, std::size_t start, std::size_t length);

}  // namespace pavkit::color
