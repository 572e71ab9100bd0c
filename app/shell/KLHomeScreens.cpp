#include "shell/KLHomeScreens.h"

#include "settings/KOLDebugViewController.h"
#include "shell/home/KLDashboardViewController.h"
#include "shell/home/KLPromotionsViewController.h"

namespace lumidor {

void registerHomeScreens() {
  KLDashboardViewController::registerScreen();
  KLPromotionsViewController::registerScreen();
  KOLDebugViewController::registerScreen();
}

}  // namespace lumidor
