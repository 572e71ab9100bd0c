/*
 * Renames one device of the active user: the id goes into the path, the new name into the query,
 * and the answer counts only for whether it is valid.
 */
#include "middleware/responses/KLDeviceUpdateResponse.h"

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLDeviceUpdateResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(KLConfigurationManager::sharedInstance().DEVICE_UPDATE_URL(),
                                       {{"{regionId}", KLUserRequestsSupport::region()},
                                        {"{userId}", KLUserRequestsSupport::activeUserId()},
                                        {"{deviceId}", deviceId_}});
  // Every reserved character is escaped, so a name with "&", "=" or "+"
  // arrives whole.
  return url + "?device_desc=" + KLRequestURL::queryValue(deviceName_);
}

Any KLDeviceUpdateResponse::processResponse(const Any& response) {
  // The answer must be taken in first, since isValidResponse() is asked about it afterwards. A
  // refusal comes back as a false value, not as Null.
  didReceiveResponse(response);
  return Any(isValidResponse());
}

}  // namespace lumidor
