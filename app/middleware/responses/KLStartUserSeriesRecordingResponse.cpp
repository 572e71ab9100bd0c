/*
 * Builds the request that starts a series recording and takes the series' uid from the answer. The
 * two ways to fail are logged apart, and only one of them reports an error.
 */
#include "middleware/responses/KLStartUserSeriesRecordingResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLStartUserSeriesRecordingResponse::requestUrl() const {
  return KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().SERIES_RECORDINGS_URL());
}

std::optional<KLOAuthParameters> KLStartUserSeriesRecordingResponse::requestParameters() const {
  return KLOAuthParameters{{"device_uid", deviceUid()},
                           {"program_id", programId_.stringValue()},
                           {"channel_id", channelId_.stringValue()}};
}

std::optional<std::string> KLStartUserSeriesRecordingResponse::processResponse(const Any& response,
                                                                               platform::base::ErrorPtr* error) {
  // Has to come first, since lastResponsePassed() and error() below report on the answer recorded
  // here.
  didReceiveResponse(response);
  if (lastResponsePassed()) {
    const Any& uid = response["seriesUid"];
    // Without a usable uid the method returns before setError, so the caller must go by the empty
    // result.
    if (uid.isString() || uid.isNumber()) return uid.stringValue();
    KLLog(3, "Failed to parse start series recording response!");
    return std::nullopt;
  }
  platform::base::setError(error, this->error());
  KLLog(3, "Failed to process start series recording response!");
  return std::nullopt;
}

}  // namespace lumidor
