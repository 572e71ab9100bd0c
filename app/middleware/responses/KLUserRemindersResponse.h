#pragma once
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The profile's reminders: GET REMINDERS_URL. The answer is a JSON array.
class KLUserRemindersResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // Programme id (as text) → Any::object<KLUserReminder>, as a Dictionary;
  // a later reminder of the same programme replaces an earlier one. An
  // element that does not map, or has no programme id to file it under, is
  // logged and skipped. Null (logged) for an invalid answer or one that is
  // not an array.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;
};

}  // namespace lumidor
