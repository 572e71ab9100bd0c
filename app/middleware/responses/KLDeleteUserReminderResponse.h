#pragma once
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Deletes the reminder of a programme: DELETE REMINDERS_PROGRAM_URL with
// device_uid.
class KLDeleteUserReminderResponse : public KLServerResponse {
 public:
  explicit KLDeleteUserReminderResponse(Any programId) : programId_(std::move(programId)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "DELETE"; }
  std::optional<KLOAuthParameters> requestParameters() const override;

  // true when the answer passed the common check. Without an answer, or with
  // an error body (the reminder is still there), false (logged) and the
  // request's error handed to `error`. Takes Null for no answer.
  // The general reading of an answer stays callable beside this one.
  using KLServerResponse::processResponse;
  bool processResponse(const Any& response, platform::base::ErrorPtr* error);

  const Any& programId() const { return programId_; }

 private:
  Any programId_;
};

}  // namespace lumidor
