#pragma once
#include <memory>

#include "middleware/rest/KLServerResponse.h"
#include "middleware/records/KLUser.h"

namespace lumidor {

// One profile: GET PROFILES_URL/{userId}?language=, signed with the token
// given (the profile's own), not the active profile's.
class KLUserResponse : public KLServerResponse {
 public:
  KLUserResponse(Any userId, Any regionId, KLOAuthTokenPtr accessToken);

  std::string requestUrl() const override;
  KLOAuthTokenPtr authenticateToken() const override { return accessToken_; }

  // The first profile of the answer's `list`, with the request's token body
  // and region put in before mapping (the body goes to the keychain) and
  // the next-programme hint from the per-profile storage; nothing (logged)
  // for an invalid answer, a missing, null or empty list, or a profile that
  // does not map.
  // Answered as the record as Any::object<KLUser>, Null on failure.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

  const Any& userId() const { return userId_; }
  const Any& regionId() const { return regionId_; }
  const KLOAuthTokenPtr& accessToken() const { return accessToken_; }

 private:
  Any userId_;
  Any regionId_;
  KLOAuthTokenPtr accessToken_;
};

}  // namespace lumidor
