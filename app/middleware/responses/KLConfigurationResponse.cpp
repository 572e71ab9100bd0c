/*
 * Requests the configuration for the active profile's region and returns the answer as a
 * dictionary. processResponse() wraps processConfiguration(), so both apply the same checks.
 */
#include "middleware/responses/KLConfigurationResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/signin/KLUserManager.h"

namespace lumidor {

std::string KLConfigurationResponse::requestUrl() const {
  return KLRequestURL::replacingPlaceholder(KLConfigurationManager::sharedInstance().CONFIGURATION_URL(), "{regionId}",
                                            KLUserManager::sharedInstance().getRegion());
}

std::optional<platform::base::Dictionary> KLConfigurationResponse::processConfiguration(const Any& response) {
  didReceiveResponse(response);
  // Returns a copy of the answer's dictionary. An empty object still counts as a configuration.
  if (lastResponsePassed() && response.isDictionary()) return *response.getDictionary();
  KLLog(3, "Failed to process configuration response!");
  return std::nullopt;
}

// Nothing becomes a null Any here, which keeps failure distinct from an empty dictionary.
KLServerResponse::Any KLConfigurationResponse::processResponse(const Any& response) {
  auto configuration = processConfiguration(response);
  return configuration ? Any(*configuration) : Any();
}

}  // namespace lumidor
