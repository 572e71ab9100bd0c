/*
 * Gathers the film screens' registrations in one call; each screen class registers itself.
 */
#include "films/KLVODScreens.h"

#include "films/KLMyContentViewController.h"
#include "films/KLVODBrowseViewController.h"

namespace lumidor {

void registerVODScreens() {
  KLVODBrowseViewController::registerScreen();
  KLMyContentViewController::registerScreen();
}

}  // namespace lumidor
