#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Starts a recording: POST PROGRAM_RECORDING_URL with device_uid,
// recording_type ("EPG" for a programme recording, type 1; "IN" for an
// instant recording, type 2) and program_id or channel_id.
class KLStartUserRecordingResponse : public KLServerResponse {
 public:
  KLStartUserRecordingResponse(std::uint64_t recordingType, Any contentId)
      : recordingType_(recordingType), contentId_(std::move(contentId)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "POST"; }
  std::optional<KLOAuthParameters> requestParameters() const override;

  // The new recording's id (the answer's "idRecording" as text). Nothing
  // (logged) otherwise; an invalid answer also hands the request's error to
  // `error`.
  // The general reading of an answer stays callable beside this one.
  using KLServerResponse::processResponse;
  std::optional<std::string> processResponse(const Any& response, platform::base::ErrorPtr* error);

  std::uint64_t recordingType() const { return recordingType_; }
  const Any& contentId() const { return contentId_; }

 private:
  std::uint64_t recordingType_ = 0;
  Any contentId_;
};

}  // namespace lumidor
