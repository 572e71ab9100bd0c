/*
 * Builds the one device manager on first use and never destroys it.
 */
#include "middleware/KLDeviceManager.h"

namespace lumidor {

KLDeviceManager& KLDeviceManager::sharedInstance() {
  static KLDeviceManager* instance = new KLDeviceManager();
  return *instance;
}

}  // namespace lumidor
