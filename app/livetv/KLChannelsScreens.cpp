/*
 * Registers the two live TV screens by calling each controller's own static registration.
 */
#include "livetv/KLChannelsScreens.h"

#include "livetv/KLChannelsViewController.h"
#include "livetv/KLMyTVViewController.h"

namespace lumidor {

void registerChannelsScreens() {
  KLChannelsViewController::registerScreen();
  KLMyTVViewController::registerScreen();
}

}  // namespace lumidor
