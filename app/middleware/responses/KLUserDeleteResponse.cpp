#include "middleware/responses/KLUserDeleteResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLUserDeleteResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(
      KLConfigurationManager::sharedInstance().PROFILES_URL(),
      {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", KLUserRequestsSupport::activeUserId()}});
  return url + "/" + KLRequestURL::pathSegment(userId_);
}

std::optional<KLOAuthParameters> KLUserDeleteResponse::requestParameters() const {
  return KLOAuthParameters{{"device_uid", deviceUid()}};
}

Any KLUserDeleteResponse::processResponse(const Any& response) {
  // The answer has no body of its own (the executor's "/" placeholder
  // passes the check); an error body or the time-out does not.
  didReceiveResponse(response);
  if (isValidResponse()) return Any(true);
  KLLog(3, "Failed to process userDelete response!");
  return Any(false);
}

}  // namespace lumidor
