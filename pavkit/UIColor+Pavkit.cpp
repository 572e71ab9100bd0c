/*
 * Turns hex colour text into a platform colour. colorWithHexString cleans the text, picks the
 * channel layout from the number of UTF-16 units left and reads each channel through component,
 * which colorComponentFrom also wraps for callers outside. Only the length decides whether it
 * throws; a character that is no hex digit just ends its own channel's number early.
 */
#include "pavkit/UIColor+Pavkit.h"

#include <string>

#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/foundation/TextICU.h"

namespace pavkit::color {

namespace fn = platform::foundation;

namespace {

// The -1 tells component that the number ends here.
int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

double component(const std::u16string& text, std::size_t start, std::size_t length) {
  // substr throws for a start beyond the end, so that case is answered first; a length that runs
  // past the end is merely cut.
  if (start >= text.size()) return 0;
  std::u16string part = text.substr(start, length);
  // Doubling lets the short form reach the full range: "F" becomes "FF", 255 / 255 = 1, and "8"
  // becomes "88", 136 / 255 or about 0.53.
  if (part.size() == 1) part += part;
  unsigned value = 0;
  for (char16_t c : part) {
    int d = hexDigit(c);
    if (d < 0) break;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return value / 255.0;
}

}  // namespace

double colorComponentFrom(std::string_view text, std::size_t start, std::size_t length) {
  return component(fn::toUTF16(text), start, length);
}

platform::ui::Color colorWithHexString(std::string_view hexString) {
  std::string withoutHashes;
  for (char c : hexString) {
    if (c != '#') withoutHashes += c;
  }
  // Upper case as the platform maps it, the same in every locale.
  std::u16string digits = fn::toUTF16(fn::uppercase(withoutHashes, fn::Locale("en_US_POSIX")));

  // Alpha starts at 1 because the 3 and 6 digit forms never set it.
  double alpha = 1, red = 0, green = 0, blue = 0;
  switch (digits.size()) {
    case 3:  // #RGB
      red = component(digits, 0, 1);
      green = component(digits, 1, 1);
      blue = component(digits, 2, 1);
      break;
    case 4:  // #ARGB
      alpha = component(digits, 0, 1);
      red = component(digits, 1, 1);
      green = component(digits, 2, 1);
      blue = component(digits, 3, 1);
      break;
    case 6:  // #RRGGBB
      red = component(digits, 0, 2);
      green = component(digits, 2, 2);
      blue = component(digits, 4, 2);
      break;
    case 8:  // #AARRGGBB
      alpha = component(digits, 0, 2);
      red = component(digits, 2, 2);
      green = component(digits, 4, 2);
      blue = component(digits, 6, 2);
      break;
    default:
      // An empty text, or one of hashes alone, has length 0 and ends here too.
      throw platform::base::Exception(
          kInvalidColorValue,
          platform::base::format(
              "Color value %@ is invalid. It should be a hex value of the form #RBG, #ARGB, #RRGGBB, or #AARRGGBB!",
              std::string(hexString)));
  }
  return platform::ui::Color::colorWithRed(red, green, blue, alpha);
}

}  // namespace pavkit::color
