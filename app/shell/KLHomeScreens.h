#pragma once

namespace lumidor {

// Registers the main screens of the home area (the dashboard, the
// promotions and the debug screen) under their names for the content
// controller's menu.
void registerHomeScreens();

}  // namespace lumidor
