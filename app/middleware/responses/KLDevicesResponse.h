#pragma once
#include <optional>
#include <vector>

#include "middleware/rest/KLServerResponse.h"
#include "middleware/signin/UserDevice.h"

namespace lumidor {

// The subscriber's registered devices: GET DEVICE_LIST_URL for the active
// profile's region and id.
class KLDevicesResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // One entry per element of the answer (an array), in order; nothing
  // (logged) for an invalid answer or one that is not an array.
  // Answered as an Array of Any::object<UserDevice>, Null on failure.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;
};

}  // namespace lumidor
