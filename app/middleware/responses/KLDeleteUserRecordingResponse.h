#pragma once
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Deletes a recording: DELETE DELETE_RECORDING_URL with device_uid.
class KLDeleteUserRecordingResponse : public KLServerResponse {
 public:
  explicit KLDeleteUserRecordingResponse(std::string recordingId) : recordingId_(std::move(recordingId)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "DELETE"; }
  std::optional<KLOAuthParameters> requestParameters() const override;

  // true for a valid answer; otherwise false (logged) with the request's
  // error handed to `error`.
  // The general reading of an answer stays callable beside this one.
  using KLServerResponse::processResponse;
  bool processResponse(const Any& response, platform::base::ErrorPtr* error);

  const std::string& recordingId() const { return recordingId_; }

 private:
  std::string recordingId_;
};

}  // namespace lumidor
