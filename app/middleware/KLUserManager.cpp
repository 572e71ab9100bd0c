/*
 * Answers that there is no active profile and no region; the one instance is made on first use and
 * kept.
 */
#include "middleware/KLUserManager.h"

#include "middleware/KLUser.h"

namespace lumidor {

KLUserManager& KLUserManager::sharedInstance() {
  static KLUserManager* instance = new KLUserManager();
  return *instance;
}

std::shared_ptr<KLUser> KLUserManager::getCurrentUser() const { return nullptr; }

platform::base::Any KLUserManager::getRegion() const { return platform::base::Any(); }

}  // namespace lumidor
