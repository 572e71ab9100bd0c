#include "root/KLInitializationManager.h"
#include "shell/KLAfterSignIn.h"

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "store/KOLSdk.h"
#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "store/KLMovieManager.h"
#include "middleware/push/KLMessagingClient.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Any.h"
#include "store/KLPurchaseManager.h"
#include "store/KOLStore.h"

namespace lumidor {

KLInitializationManager& KLInitializationManager::sharedInstance() {
  static KLInitializationManager* instance = new KLInitializationManager();
  return *instance;
}

KLInitializationManager::KLInitializationManager() {
  KLLogger::logInfo("Loaded InitializationManager.");
  // The fixed order: the configuration comes first so that every later
  // manager sees the file's and the persisted server's values.
  KLConfigurationManager::sharedInstance();
  KLLocalizationManager::sharedInstance();
  KLThemeManager::sharedInstance();
  KLCacheManager::sharedInstance();
  KLMessagingClient::sharedInstance();
  KLUserManager::sharedInstance();
  KLPurchaseManager::sharedInstance();
  // The older SDK facade hears the push stream for every store, so it must
  // exist before the first message.
  KOLSdk::sharedInstance();
  KLChannelManager::sharedInstance();
  KLEpgManager::sharedInstance();
  KLMovieManager::sharedInstance();
  KLRecordingManager::sharedInstance();
}

void KLInitializationManager::postLoginFetching() {
  // Each manager keeps what it fetched in its cache; a failed fetch is
  // fetched again by the screen that needs it, so nothing is reported.
  KLPurchaseManager::sharedInstance().userSubscriptionsWithError(nullptr);
  if (auto store = KOLSdk::sharedInstance().store()) store->productsFromCurrentSubscriptionWithError(nullptr);
  KLPurchaseManager::sharedInstance().getPurchasedProductsWithError(nullptr);
  KLEpgManager::getReminders(nullptr);
  KLRecordingManager::getTimeshiftInfoForChannelId(platform::base::Any(), nullptr);
}

namespace {
// The screens that sign a profile in start its fetching through this.
const bool kStartUpFollowsSignIn = [] {
  KLAfterSignIn::fetching() = [] { KLInitializationManager::sharedInstance().postLoginFetching(); };
  return true;
}();
}  // namespace

}  // namespace lumidor
