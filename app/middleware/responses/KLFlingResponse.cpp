/*
 * Turns a command, its arguments and a device id into one invoke URL, then reduces the answer to a
 * yes or no that both process methods share.
 */
#include "middleware/responses/KLFlingResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

std::string KLFlingResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(
      KLConfigurationManager::sharedInstance().COMMAND_INVOKE_URL(),
      {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", KLUserRequestsSupport::activeUserId()}});
  // Opens the query with "?", so it has to come before the optional fields, which are appended
  // with "&".
  url += "?command=" + KLRequestURL::queryValue(command_);
  if (!deviceUid_.empty()) url += "&device_id=" + KLRequestURL::queryValue(deviceUid_);
  if (!arguments_.empty()) {
    std::string joined;
    for (const auto& argument : arguments_) {
      if (!joined.empty()) joined += ",";
      // Encoded one by one before joining, so the separators stay literal: "7" and "9" give
      // "&arguments=7,9".
      joined += KLRequestURL::queryValue(argument);
    }
    url += "&arguments=" + joined;
  }
  return url;
}

bool KLFlingResponse::processFlingResponse(const Any& response) {
  didReceiveResponse(response);
  // Null when there is no string here, hence the pointer test before the comparison.
  const std::string* state = response["state"].getString();
  if (lastResponsePassed() && state && *state == "success") return true;
  KLLog(3, "Failed to process fling response!");
  return false;
}

KLServerResponse::Any KLFlingResponse::processResponse(const Any& response) {
  return Any(processFlingResponse(response));
}

}  // namespace lumidor
