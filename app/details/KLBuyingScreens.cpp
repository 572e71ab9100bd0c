/*
 * Gathers the registration of five screens in one call, each class supplying its own
 * registerScreen; another buying screen joins by adding its include and its call here.
 */
#include "details/KLBuyingScreens.h"

#include "details/KLContentOptionsProductViewController.h"
#include "details/KLContentOptionsPurchaseMovieViewController.h"
#include "details/KLContentOptionsSubscriptionViewController.h"
#include "details/KLContentVariantsViewController.h"
#include "details/KLSubscriptionsViewController.h"

namespace lumidor {

void registerBuyingScreens() {
  KLContentOptionsPurchaseMovieViewController::registerScreen();
  KLContentOptionsProductViewController::registerScreen();
  KLContentOptionsSubscriptionViewController::registerScreen();
  KLSubscriptionsViewController::registerScreen();
  KLContentVariantsViewController::registerScreen();
}

}  // namespace lumidor
