/*
 * Gathers the home area's screen registrations in one call; each controller class registers
 * itself.
 */
#include "shell/KLHomeScreens.h"

#include "shell/home/KLDashboardViewController.h"
#include "shell/home/KLPromotionsViewController.h"

namespace lumidor {

void registerHomeScreens() {
  KLDashboardViewController::registerScreen();
  KLPromotionsViewController::registerScreen();
}

}  // namespace lumidor
