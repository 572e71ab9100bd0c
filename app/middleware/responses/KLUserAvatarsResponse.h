#pragma once
#include <optional>
#include <vector>

#include "middleware/records/KLAvatar.h"
#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The pictures a profile may choose: GET AVATARS_URL for the region.
class KLUserAvatarsResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // One record per element of the answer (an array); an element that does
  // not map is logged and skipped. Nothing (logged) for an invalid answer
  // or one that is not an array.
  // Answered as an Array of Any::object<KLAvatar>, Null on failure.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;
};

}  // namespace lumidor
