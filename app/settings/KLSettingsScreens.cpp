/*
 * Makes the settings screens known to the app by calling each class's own registration in turn; it
 * keeps no state.
 */
#include "settings/KLSettingsScreens.h"

#include "settings/KLParentalControlViewController.h"
#include "settings/KOLDebugViewController.h"
#include "settings/KLSettingsViewController.h"

namespace lumidor {

void registerSettingsScreens() {
  KLSettingsViewController::registerScreen();
  KLParentalControlViewController::registerScreen();
  KOLDebugViewController::registerScreen();
}

}  // namespace lumidor
