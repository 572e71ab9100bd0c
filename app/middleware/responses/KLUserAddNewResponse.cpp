/*
 * Creates a profile from a name and returns the record the server answers with. The URL carries
 * the active user's id, while the new profile's name travels in the form parameters.
 */
#include "middleware/responses/KLUserAddNewResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;

std::string KLUserAddNewResponse::requestUrl() const {
  return KLRequestURL::fill(
      KLConfigurationManager::sharedInstance().PROFILES_URL(),
      {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", KLUserRequestsSupport::activeUserId()}});
}

std::optional<KLOAuthParameters> KLUserAddNewResponse::requestParameters() const {
  return KLOAuthParameters{
      {"name", userName_},
      {"system_pin", platform::base::format("%li", KLConfigurationManager::sharedInstance().NEW_USER_SYSTEM_PIN())},
      {"device_uid", deviceUid()},
      {"language", "en"},
  };
}

Any KLUserAddNewResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  // The check runs before mapping, so an error body is logged as a failed request and not as a
  // record that would not map.
  if (!isValidResponse()) {
    KLLog(3, "Failed to process userAddNew response!");
    return Any();
  }
  platform::base::ErrorPtr error;
  // The whole answer is the profile dictionary; there is no "list" to unwrap.
  KLUserPtr user = KLUser::initWithDictionary(response, &error);
  if (!user) {
    KLUserRequestsSupport::logMappingFailure("KLUser", error);
    return Any();
  }
  return Any::object(user);
}

}  // namespace lumidor
