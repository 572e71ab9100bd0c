/*
 * Fetches the region's avatars and returns those that map as an Array, keeping nothing in the
 * object itself.
 */
#include "middleware/responses/KLUserAvatarsResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLUserAvatarsResponse::requestUrl() const {
  return KLRequestURL::fill(KLConfigurationManager::sharedInstance().AVATARS_URL(),
                            {{"{regionId}", KLUserRequestsSupport::region()}});
}

Any KLUserAvatarsResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  // The answer itself is the array here, not a "list" inside a dictionary.
  const platform::base::Array* entries = response.getArray();
  if (!isValidResponse() || !entries) {
    KLLog(3, "Failed to process userAvatars response!");
    return Any();
  }
  // An empty answer array gives an empty Array, not Null, so callers can tell "no avatars" from a
  // failure.
  platform::base::Array avatars;
  for (const Any& entry : *entries) {
    platform::base::ErrorPtr error;
    if (KLAvatarPtr avatar = KLAvatar::initWithDictionary(entry, &error)) {
      avatars.push_back(Any::object(avatar));
    } else {
      KLUserRequestsSupport::logMappingFailure("KLAvatar", error);
    }
  }
  return Any(std::move(avatars));
}

}  // namespace lumidor
