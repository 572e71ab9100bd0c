/*
 * Hands the held product and the caller's callback on to the store, which does the work and
 * reports through that callback.
 */
#include "store/KOLProductManager.h"

#include "store/KOLSdk.h"
#include "store/KOLStore.h"

namespace lumidor {

void KOLProductManager::markFavouriteWithCallback(Callback callback) {
  KOLSdk::sharedInstance().store()->markProductAsFavourite(product_, std::move(callback));
}

void KOLProductManager::unmarkFavouriteWithCallback(Callback callback) {
  KOLSdk::sharedInstance().store()->unmarkProductAsFavourite(product_, std::move(callback));
}

}  // namespace lumidor
