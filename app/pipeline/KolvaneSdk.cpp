#include "pipeline/KolvaneSdk.h"

#include "core/KLCacheManager.h"
#include "middleware/KLDeviceManager.h"
#include "middleware/KLUser.h"
#include "middleware/KLUserManager.h"
#include "pipeline/Console.h"

namespace lumidor {

KolvaneSdk& KolvaneSdk::sharedInstance() {
  static auto* sdk = new KolvaneSdk();
  return *sdk;
}

std::optional<KolvaneSdk::UserData> KolvaneSdk::userData() const {
  std::lock_guard lock(mutex_);
  return userData_;
}

void KolvaneSdk::setUserData(std::optional<UserData> userData) {
  std::lock_guard lock(mutex_);
  userData_ = std::move(userData);
}

void KolvaneSdk::setUserDataWithUserManager(KLUserManager&, KLDeviceManager&) {
  auto failed = [] { consolePrint("Failed to set UserData on KolvaneSdk! Requests might fail."); };
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  if (!user || user->id().isNull() || user->regionId().isNull()) return failed();
  const std::string deviceUid = KLDeviceManager::sharedInstance().getDeviceUID();
  if (deviceUid.empty()) return failed();
  if (user->ageRating().isNull()) return failed();
  UserData data;
  data.userId = user->id().stringValue();
  data.regionId = user->regionId().stringValue();
  data.deviceUid = deviceUid;
  data.ageRating = user->ageRating();
  data.language = user->languageIsoCode().value_or("en");
  if (data.language.empty()) data.language = "en";
  setUserData(std::move(data));
}

void KolvaneSdk::clearAllCache() { KLCacheManager::sharedInstance().clearCache(); }

}  // namespace lumidor
