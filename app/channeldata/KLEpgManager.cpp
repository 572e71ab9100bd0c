#include "channeldata/KLEpgManager.h"

#include "core/KLLogger.h"

namespace lumidor {

KLEpgManager& KLEpgManager::sharedInstance() {
  static KLEpgManager* instance = new KLEpgManager();
  return *instance;
}

KLEpgManager::KLEpgManager() { KLLogger::logInfo("Loaded EpgManager."); }

}  // namespace lumidor
