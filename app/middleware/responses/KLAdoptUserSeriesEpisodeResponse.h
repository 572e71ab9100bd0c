#pragma once
#include <memory>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

class KLRecordingInfo;

// Adopts an episode of a series as a recording of its own:
// POST ADOPT_SERIES_EPISODE_RECORDING_URL with device_uid and recording_id.
class KLAdoptUserSeriesEpisodeResponse : public KLServerResponse {
 public:
  explicit KLAdoptUserSeriesEpisodeResponse(std::string recordingId) : recordingId_(std::move(recordingId)) {}
  static std::shared_ptr<KLAdoptUserSeriesEpisodeResponse> initWithRecording(std::string recordingId) {
    return std::make_shared<KLAdoptUserSeriesEpisodeResponse>(std::move(recordingId));
  }

  std::string requestUrl() const override;
  std::string requestType() const override { return "POST"; }
  std::optional<KLOAuthParameters> requestParameters() const override;

  // The adopted recording made from the whole answer, stored in the memory
  // cache under its id; nothing when it does not map (logged) or the answer
  // is invalid (logged, the request's error handed to `error`).
  // The general reading of an answer stays callable beside this one.
  using KLServerResponse::processResponse;
  std::shared_ptr<KLRecordingInfo> processResponse(const Any& response, platform::base::ErrorPtr* error);

  const std::string& recordingId() const { return recordingId_; }

 private:
  std::string recordingId_;
};

}  // namespace lumidor
