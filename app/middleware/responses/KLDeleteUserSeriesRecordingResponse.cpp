/*
 * Selects the series recording by series and channel. All three values, the device id among them,
 * are written into the query string here, each through queryValue, so a further one has to be
 * joined in the same way.
 */
#include "middleware/responses/KLDeleteUserSeriesRecordingResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/rest/KLRequestURL.h"

namespace lumidor {

using platform::base::Any;

std::string KLDeleteUserSeriesRecordingResponse::requestUrl() const {
  return KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().SERIES_RECORDINGS_URL()) +
         "?series_uid=" + KLRequestURL::queryValue(seriesUID_) + "&channel_id=" + KLRequestURL::queryValue(channelId_) +
         "&device_uid=" + KLRequestURL::queryValue(deviceUid());
}

bool KLDeleteUserSeriesRecordingResponse::processResponse(const Any& response, platform::base::ErrorPtr* error) {
  // Without an answer the check is not run, and the call ends in the logged failure below.
  if (!response.isNull()) {
    didReceiveResponse(response);
    if (lastResponsePassed()) return true;
  }
  KLLog(3, "Failed to process deleteUserSeriesRecordings response!");
  platform::base::setError(error, this->error());
  return false;
}

}  // namespace lumidor
