#include "middleware/responses/KLAdoptUserSeriesEpisodeResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLRecordingInfo.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLAdoptUserSeriesEpisodeResponse::requestUrl() const {
  return KLRecordingRequestsSupport::userUrl(
      KLConfigurationManager::sharedInstance().ADOPT_SERIES_EPISODE_RECORDING_URL());
}

std::optional<KLOAuthParameters> KLAdoptUserSeriesEpisodeResponse::requestParameters() const {
  return KLOAuthParameters{{"device_uid", deviceUid()}, {"recording_id", recordingId_}};
}

std::shared_ptr<KLRecordingInfo> KLAdoptUserSeriesEpisodeResponse::processResponse(const Any& response,
                                                                                   platform::base::ErrorPtr* error) {
  didReceiveResponse(response);
  if (!lastResponsePassed()) {
    platform::base::setError(error, this->error());
    KLLog(3, "Failed to process adoptSeriesRecording response!");
    return nullptr;
  }
  platform::base::ErrorPtr mappingError;
  auto recording = KLRecordingInfo::initWithDictionary(response, &mappingError);
  if (!recording) {
    KLUserRequestsSupport::logMappingFailure("KLRecordingInfo", mappingError);
    return nullptr;
  }
  // Filed under its id as text, as every other recording is, so a look-up
  // by id finds it (an id read as an integer would file every non-numeric
  // id under "0").
  KLRecordingRequestsSupport::cacheRecording(recording);
  return recording;
}

}  // namespace lumidor
