#pragma once
#include <string>

#include "middleware/rest/KLServerResponse.h"
#include "middleware/records/KLUser.h"

namespace lumidor {

// Saves a profile's data (profile form) or one of the active profile's
// PINs (PIN form), with PUT on PROFILES_URL; the values travel in the URL.
class KLUserSaveInfoResponse : public KLServerResponse {
 public:
  // The profile form.
  explicit KLUserSaveInfoResponse(KLUserPtr userInfo);
  // The PIN form.
  KLUserSaveInfoResponse(std::string pin, std::uint64_t pinType);

  std::string requestUrl() const override;
  std::string requestType() const override { return "PUT"; }

  // True when the answer passes the common check; otherwise logged.
  // Answered as Any(bool).
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

  const KLUserPtr& userInfo() const { return userInfo_; }
  const std::string& pin() const { return pin_; }
  std::uint64_t pinType() const { return pinType_; }
  // The active profile's id as text.
  std::string userId() const;

 private:
  KLUserPtr userInfo_;
  std::string pin_;
  std::uint64_t pinType_ = 0;
};

}  // namespace lumidor
