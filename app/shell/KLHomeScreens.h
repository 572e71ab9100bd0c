#pragma once

namespace lumidor {

// Registers the main screens of the home area (the dashboard and the
// promotions) under their names for the content controller's menu.
void registerHomeScreens();

}  // namespace lumidor
