#pragma once

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Deletes a profile: DELETE PROFILES_URL/{userId}?device_uid=.
class KLUserDeleteResponse : public KLServerResponse {
 public:
  explicit KLUserDeleteResponse(Any userId) : userId_(std::move(userId)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "DELETE"; }
  std::optional<KLOAuthParameters> requestParameters() const override;

  // True when the answer passes the common check (an empty answer does);
  // an error body or the executor's time-out is a failure, logged.
  // Answered as Any(bool).
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

  const Any& userId() const { return userId_; }

 private:
  Any userId_;
};

}  // namespace lumidor
