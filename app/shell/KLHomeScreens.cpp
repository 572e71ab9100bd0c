#include "shell/KLHomeScreens.h"

#include "shell/KLDashboardViewController.h"
#include "shell/KLPromotionsViewController.h"

namespace lumidor {

void registerHomeScreens() {
  KLDashboardViewController::registerScreen();
  KLPromotionsViewController::registerScreen();
}

}  // namespace lumidor
