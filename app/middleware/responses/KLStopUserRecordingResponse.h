#pragma once
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Stops an instant recording: PUT STOP_RECORDING_URL?device_uid=<uid>.
class KLStopUserRecordingResponse : public KLServerResponse {
 public:
  explicit KLStopUserRecordingResponse(std::string recordingId) : recordingId_(std::move(recordingId)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "PUT"; }

  // true when the answer passed the common check. An error body (or the
  // executor's time-out object) is a refusal, not a stop: the recording
  // still runs, so it is reported as a failure (logged). Takes Null for no
  // answer.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

  const std::string& recordingId() const { return recordingId_; }

 private:
  std::string recordingId_;
};

}  // namespace lumidor
