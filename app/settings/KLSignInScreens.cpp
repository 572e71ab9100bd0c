/*
 * Hands the base class's registry three screen types, each keyed by a string spelled exactly like
 * its class, so lookups by name depend on these literals staying unchanged.
 */
#include "settings/KLSignInScreens.h"

#include "settings/KLAuthenticationViewController.h"
#include "settings/KLLoginSettingsViewController.h"
#include "settings/KLLoginViewController.h"

namespace lumidor {

void registerSignInScreens() {
  KLBaseViewController::registerScreen<KLLoginSettingsViewController>({"KLLoginSettingsViewController"});
  KLBaseViewController::registerScreen<KLAuthenticationViewController>({"KLAuthenticationViewController"});
  KLBaseViewController::registerScreen<KLLoginViewController>({"KLLoginViewController"});
}

}  // namespace lumidor
