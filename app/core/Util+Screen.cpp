// Util: screen and device checks.
#include "core/Util.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

namespace lumidor {

namespace ui = platform::ui;

ui::Size Util::screenSize() { return ui::Screen::mainScreen().boundsSize(); }

bool Util::isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::pad; }

bool Util::isPhone() {
  auto idiom = ui::Device::currentDevice().userInterfaceIdiom();
  // An unspecified idiom counts as a phone. This is not the opposite of isPad: any further idiom
  // answers false to both.
  return idiom == ui::UserInterfaceIdiom::phone || idiom == ui::UserInterfaceIdiom::unspecified;
}

bool Util::isPhoneX() { return ui::Screen::mainScreen().nativeBounds().size.height == 2436; }

unsigned long Util::phoneScreenSize() {
  // Sizes are compared exactly, and 0 stands for every size not listed: 375 by 667 gives 3, 390 by
  // 844 gives 0.
  ui::Size size = screenSize();
  if ((size.width == 320 && size.height == 480) || (size.width == 480 && size.height == 320)) return 1;
  if (size.width == 320 && size.height == 568) return 2;
  if (size.width == 375 && size.height == 667) return 3;
  if (size.width == 414 && size.height == 736) return 4;
  return 0;
}

}  // namespace lumidor
