#pragma once
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The user's recording quota: GET QUOTA_URL.
class KLUserRecordingsQuotaResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // Any::object<KLQuota> made from the whole answer; Null when the answer is
  // invalid (logged) or does not map (not reported).
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;
};

}  // namespace lumidor
