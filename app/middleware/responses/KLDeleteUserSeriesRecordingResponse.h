#pragma once
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Cancels a series recording: DELETE SERIES_RECORDINGS_URL
// "?series_uid=<uid>&channel_id=<id>&device_uid=<uid>", no parameters.
class KLDeleteUserSeriesRecordingResponse : public KLServerResponse {
 public:
  KLDeleteUserSeriesRecordingResponse(std::string seriesUID, Any channelId)
      : seriesUID_(std::move(seriesUID)), channelId_(std::move(channelId)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "DELETE"; }

  // true when the answer passed the common check. Without an answer, or
  // with an error body (the series was not cancelled), false (logged) and
  // the request's error handed to `error`. Takes Null for no answer.
  // The general reading of an answer stays callable beside this one.
  using KLServerResponse::processResponse;
  bool processResponse(const Any& response, platform::base::ErrorPtr* error);

  const std::string& seriesUID() const { return seriesUID_; }
  const Any& channelId() const { return channelId_; }

 private:
  std::string seriesUID_;
  Any channelId_;
};

}  // namespace lumidor
