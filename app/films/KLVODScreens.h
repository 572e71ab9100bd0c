#pragma once

namespace lumidor {

// Registers the film catalogue's and My Content's main screens under the
// names the main menu opens them by.
void registerVODScreens();

}  // namespace lumidor
