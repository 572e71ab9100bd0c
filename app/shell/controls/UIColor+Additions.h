#pragma once
#include "platform/ui/Color.h"

namespace lumidor {

// The app's additions to colours.
namespace UIColorAdditions {

// Red, green and blue each an independent random integer modulo 255,
// divided by 255 (so each lies from 0 to 254/255); alpha 1.
platform::ui::Color randomColor();

}  // namespace UIColorAdditions
}  // namespace lumidor
