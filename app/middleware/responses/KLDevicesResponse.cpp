/*
 * Fetches the active user's devices and wraps each element of the answer in a UserDevice, keeping
 * the order.
 */
#include "middleware/responses/KLDevicesResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLDevicesResponse::requestUrl() const {
  return KLRequestURL::fill(
      KLConfigurationManager::sharedInstance().DEVICE_LIST_URL(),
      {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", KLUserRequestsSupport::activeUserId()}});
}

Any KLDevicesResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  // This points into the response and copies nothing, so it is usable only while the response
  // lives.
  const platform::base::Array* entries = response.getArray();
  if (!isValidResponse() || !entries) {
    KLLog(3, "Failed to process deviceList response!");
    return Any();
  }
  // An empty answer gives an empty Array, which callers can tell from the Null of a failure.
  platform::base::Array devices;
  for (const Any& entry : *entries) devices.push_back(Any::object(UserDevice::initWithData(entry)));
  return Any(std::move(devices));
}

}  // namespace lumidor
