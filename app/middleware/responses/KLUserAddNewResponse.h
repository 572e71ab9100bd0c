#pragma once
#include <string>

#include "middleware/rest/KLServerResponse.h"
#include "middleware/records/KLUser.h"

namespace lumidor {

// Creates a profile: POST PROFILES_URL with the form name, system_pin
// (NEW_USER_SYSTEM_PIN), device_uid and language "en".
class KLUserAddNewResponse : public KLServerResponse {
 public:
  explicit KLUserAddNewResponse(std::string userName) : userName_(std::move(userName)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "POST"; }
  std::optional<KLOAuthParameters> requestParameters() const override;

  // The answer (a profile dictionary) as a record; nothing (logged) for an
  // invalid answer or one that does not map.
  // Answered as the record as Any::object<KLUser>, Null on failure.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

  const std::string& userName() const { return userName_; }

 private:
  std::string userName_;
};

}  // namespace lumidor
