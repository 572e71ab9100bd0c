/*
 * Builds each opaque colour from three byte channels through one helper, so the accessors hold
 * nothing but their hexadecimal values.
 */
#include "shell/controls/UIColor+AppColors.h"

namespace lumidor::UIColorAppColors {

namespace {

platform::ui::Color rgb(int red, int green, int blue) {
  // The divisor is a double to keep the fraction: 0x8A is 138 and gives about 0.541, where integer
  // division would give 0 for every channel below 255.
  return platform::ui::Color::colorWithRed(red / 255.0, green / 255.0, blue / 255.0, 1);
}

}  // namespace

platform::ui::Color TangoChameleon1() { return rgb(0x8A, 0xE2, 0x34); }
platform::ui::Color TangoChameleon2() { return rgb(0x73, 0xD2, 0x16); }
platform::ui::Color TangoChameleon3() { return rgb(0x4E, 0x9A, 0x06); }
platform::ui::Color TangoAluminium1() { return rgb(0xEE, 0xEE, 0xEC); }
platform::ui::Color TangoAluminium2() { return rgb(0xD3, 0xD7, 0xCF); }
platform::ui::Color TangoAluminium3() { return rgb(0xBA, 0xBD, 0xB6); }
platform::ui::Color TangoAluminium4() { return rgb(0x88, 0x8A, 0x85); }
platform::ui::Color TangoAluminium5() { return rgb(0x55, 0x57, 0x53); }
platform::ui::Color TangoAluminium6() { return rgb(0x2E, 0x34, 0x36); }

}  // namespace lumidor::UIColorAppColors
