#pragma once

namespace lumidor {

// Registers the channels screen (with its collection's storyboard) and What's
// On under their names for the content controller's menu.
void registerChannelsScreens();

}  // namespace lumidor
