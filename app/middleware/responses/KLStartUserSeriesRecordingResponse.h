#pragma once
#include <optional>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Starts a series recording from one programme of the series:
// POST SERIES_RECORDINGS_URL with device_uid, program_id and channel_id.
class KLStartUserSeriesRecordingResponse : public KLServerResponse {
 public:
  KLStartUserSeriesRecordingResponse(Any programId, Any channelId)
      : programId_(std::move(programId)), channelId_(std::move(channelId)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "POST"; }
  std::optional<KLOAuthParameters> requestParameters() const override;

  // The answer's "seriesUid" (as text). A valid answer without one logs
  // "Failed to parse start series recording response!"; an invalid answer
  // hands the request's error to `error` and logs "Failed to process start
  // series recording response!". Both give nothing.
  // The general reading of an answer stays callable beside this one.
  using KLServerResponse::processResponse;
  std::optional<std::string> processResponse(const Any& response, platform::base::ErrorPtr* error);

  const Any& programId() const { return programId_; }
  const Any& channelId() const { return channelId_; }

 private:
  Any programId_;
  Any channelId_;
};

}  // namespace lumidor
