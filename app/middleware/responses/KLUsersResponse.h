#pragma once
#include <optional>
#include <vector>

#include "middleware/rest/KLServerResponse.h"
#include "middleware/records/KLUser.h"

namespace lumidor {

// The subscriber's profiles: GET PROFILES_URL?language= for the active
// profile's region and id.
class KLUsersResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // One record per element of the answer's `list`, in order; an element
  // that does not map is logged and skipped; the active profile's element
  // is replaced by the active record itself. Each kept record's
  // next-programme hint is read from the per-profile storage. Nothing
  // (logged) for an invalid answer or a missing or null list; an empty list
  // gives an empty array.
  // Answered as an Array of Any::object<KLUser>, Null on failure.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;
};

}  // namespace lumidor
