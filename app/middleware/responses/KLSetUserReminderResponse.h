#pragma once
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Sets a reminder for a programme: POST REMINDERS_PROGRAM_URL with
// device_uid, reminder_offset and reminder_type "normal" (whatever the
// reminder's own type).
class KLSetUserReminderResponse : public KLServerResponse {
 public:
  KLSetUserReminderResponse(Any programId, Any offset) : programId_(std::move(programId)), offset_(std::move(offset)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "POST"; }
  std::optional<KLOAuthParameters> requestParameters() const override;

  // true when the answer passed the common check. An error body (or the
  // executor's time-out object) means the reminder was not set: false, logged.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

  const Any& programId() const { return programId_; }
  const Any& offset() const { return offset_; }

 private:
  Any programId_;
  Any offset_;
};

}  // namespace lumidor
