/*
 * Addresses one device of the active user by adding its id as a last path segment to the device
 * list URL; region and user are looked up at each call.
 */
#include "middleware/responses/KLDeleteDeviceResponse.h"

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

std::string KLDeleteDeviceResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(
      KLConfigurationManager::sharedInstance().DEVICE_LIST_URL(),
      {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", KLUserRequestsSupport::activeUserId()}});
  return url + "/" + KLRequestURL::pathSegment(deviceId_);
}

}  // namespace lumidor
