#pragma once
#include "platform/ui/Color.h"

namespace lumidor {

// Fixed opaque colours of the Tango palette.
namespace UIColorAppColors {

platform::ui::Color TangoChameleon1();  // 8A E2 34
platform::ui::Color TangoChameleon2();  // 73 D2 16
platform::ui::Color TangoChameleon3();  // 4E 9A 06
platform::ui::Color TangoAluminium1();  // EE EE EC
platform::ui::Color TangoAluminium2();  // D3 D7 CF
platform::ui::Color TangoAluminium3();  // BA BD B6
platform::ui::Color TangoAluminium4();  // 88 8A 85
platform::ui::Color TangoAluminium5();  // 55 57 53
platform::ui::Color TangoAluminium6();  // 2E 34 36

}  // namespace UIColorAppColors
}  // namespace lumidor
