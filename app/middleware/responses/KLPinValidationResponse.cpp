/*
 * Builds the address of a PIN check and reduces the answer to true or false. The user id given at
 * construction fills the path, not the active user's, while the PIN and its type travel as encoded
 * query values.
 */
#include "middleware/responses/KLPinValidationResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLPinValidationResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(KLConfigurationManager::sharedInstance().VALIDATE_ACCESS_URL(),
                                       {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", Any(userId_)}});
  url += "?pin=" + KLRequestURL::queryValue(userPin_);
  url += "&pin_type=" + KLRequestURL::queryValue(pinType_);
  return url;
}

Any KLPinValidationResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  // state may be a null pointer, so it is tested before it is compared.
  const std::string* state = response["state"].getString();
  if (isValidResponse() && state && *state == "success") return Any(true);
  KLLog(3, "Failed to process pinValidation response!");
  return Any(false);
}

}  // namespace lumidor
