/*
 * Fetches the messaging modes and maps the answer's array element by element, so that one bad
 * entry costs only itself and not the whole list.
 */
#include "middleware/responses/KLMessagingClientModesResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLMessagingClientModesResponse::requestUrl() const {
  return KLConfigurationManager::sharedInstance().MESSAGING_OPTIONS_URL();
}

Any KLMessagingClientModesResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  // Points into the response, which has to outlive the loop below.
  const platform::base::Array* entries = response.getArray();
  if (!isValidResponse() || !entries) {
    KLLog(3, "Failed to process messagingClientModes response!");
    return Any();
  }
  platform::base::Array modes;
  for (const Any& entry : *entries) {
    platform::base::ErrorPtr error;
    if (KLMessagingClientModePtr mode = KLMessagingClientMode::initWithDictionary(entry, &error)) {
      modes.push_back(Any::object(mode));
    } else {
      KLUserRequestsSupport::logMappingFailure("KLMessagingClientMode", error);
    }
  }
  // An empty array, or one where no element maps, still answers an empty Array; Null is kept for a
  // failed answer.
  return Any(std::move(modes));
}

}  // namespace lumidor
