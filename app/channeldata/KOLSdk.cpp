/*
 * Builds a store on demand: the shared user manager goes into a new request manager, and that into
 * the store.
 */
#include "channeldata/KOLSdk.h"

#include "middleware/KLRestAPIManager.h"
#include "middleware/KLUserManager.h"
#include "store/KOLStore.h"

namespace lumidor {

KOLSdk& KOLSdk::sharedInstance() {
  static KOLSdk* instance = new KOLSdk();
  return *instance;
}

std::shared_ptr<KOLStore> KOLSdk::store() const {
  return KOLStore::initWithRestApiManager(KLRestAPIManager::initWithUserManager(KLUserManager::sharedInstance()));
}

}  // namespace lumidor
