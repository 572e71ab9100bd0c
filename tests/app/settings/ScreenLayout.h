#pragma once
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

namespace lumidor::testing {

enum class Layout { phone, tablet };
enum class Direction { ltr, rtl };

// A phone (667 by 375) or a tablet (1024 by 768), laid out left to right or
// right to left; set before the screen shows.
inline void setScreenLayout(Layout layout, Direction direction) {
  namespace ui = platform::ui;
  const bool pad = layout == Layout::tablet;
  ui::Device::currentDevice().setUserInterfaceIdiom(pad ? ui::UserInterfaceIdiom::pad : ui::UserInterfaceIdiom::phone);
  ui::Screen::mainScreen().setBoundsSize(pad ? ui::Size(1024, 768) : ui::Size(667, 375));
  ui::Device::currentDevice().setUserInterfaceLayoutDirection(direction == Direction::rtl
                                                                 ? ui::UserInterfaceLayoutDirection::rightToLeft
                                                                 : ui::UserInterfaceLayoutDirection::leftToRight);
}

}  // namespace lumidor::testing
