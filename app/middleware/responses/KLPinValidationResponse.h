#pragma once
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Asks the middleware whether a PIN is a profile's system or parental PIN:
// GET VALIDATE_ACCESS_URL?pin=&pin_type=, signed with that profile's token.
class KLPinValidationResponse : public KLServerResponse {
 public:
  KLPinValidationResponse(std::string userPin, std::string pinType, std::string userId, KLOAuthTokenPtr accessToken)
      : userPin_(std::move(userPin)),
        pinType_(std::move(pinType)),
        userId_(std::move(userId)),
        accessToken_(std::move(accessToken)) {}

  std::string requestUrl() const override;
  KLOAuthTokenPtr authenticateToken() const override { return accessToken_; }

  // True when the answer is valid and its `state` is "success"; otherwise
  // logged.
  // Answered as Any(bool).
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

  const std::string& userPin() const { return userPin_; }
  const std::string& pinType() const { return pinType_; }
  const std::string& userId() const { return userId_; }
  const KLOAuthTokenPtr& accessToken() const { return accessToken_; }

 private:
  std::string userPin_;
  std::string pinType_;
  std::string userId_;
  KLOAuthTokenPtr accessToken_;
};

}  // namespace lumidor
