#include "core/KLInitializationManager.h"

#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"

namespace lumidor {

KLInitializationManager& KLInitializationManager::sharedInstance() {
  static KLInitializationManager* instance = new KLInitializationManager();
  return *instance;
}

KLInitializationManager::KLInitializationManager() {
  KLLogger::logInfo("Loaded InitializationManager.");
  // The fixed order; the configuration comes first so that every later
  // manager sees the file's and the persisted server's values. Managers of
  // subsystems not built yet join this list where their place is.
  KLConfigurationManager::sharedInstance();
  KLLocalizationManager::sharedInstance();
  // KLThemeManager
  KLCacheManager::sharedInstance();
  // KLMessagingClient, KLUserManager, KLPurchaseManager, KLChannelManager,
  // KLEpgManager, KLMovieManager, KLRecordingManager
}

void KLInitializationManager::postLoginFetching() {
  // The five fetches join here with the purchase, store, guide and recording
  // managers.
}

}  // namespace lumidor
