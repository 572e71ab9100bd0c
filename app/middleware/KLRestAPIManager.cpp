#include "middleware/KLRestAPIManager.h"

#include "core/KLLogger.h"
#include "middleware/KLUserManager.h"

namespace lumidor {

KLRestAPIManager& KLRestAPIManager::sharedInstance() {
  static KLRestAPIManager* instance = new KLRestAPIManager();
  return *instance;
}

bool KLRestAPIManager::checkIfValidSession() const {
  if (KLUserManager::sharedInstance().getCurrentUser()) return true;
  KLLog(3, "%@ tried to access an API call with invalid session data!", "KLRestAPIManager");
  return false;
}

std::optional<platform::base::Dictionary> KLRestAPIManager::requestConfiguration() {
  if (!checkIfValidSession()) return std::nullopt;
  // No profile can be signed in before the sign-in exists, so the guard
  // above always answers here; the configuration request itself is sent
  // once the request executor is built.
  return std::nullopt;
}

}  // namespace lumidor
