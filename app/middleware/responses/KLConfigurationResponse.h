#pragma once
#include <optional>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The server configuration request: GET CONFIGURATION_URL with {regionId}
// the active profile's region, signed, versioned. Its answer is a flat
// object of configuration keys.
class KLConfigurationResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;
  // The whole answer when it passes the common check and is an object;
  // nothing otherwise (logged).
  std::optional<platform::base::Dictionary> processConfiguration(const Any& response);
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;
};

}  // namespace lumidor
