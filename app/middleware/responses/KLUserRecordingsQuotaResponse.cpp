/*
 * Asks for the recording quota of the user and maps the whole answer, not a "list" inside it, to
 * one KLQuota object.
 */
#include "middleware/responses/KLUserRecordingsQuotaResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLQuota.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLUserRecordingsQuotaResponse::requestUrl() const {
  return KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().QUOTA_URL());
}

Any KLUserRecordingsQuotaResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  // This must come after didReceiveResponse, or the check would not be about this answer.
  if (!lastResponsePassed()) {
    KLLog(3, "Failed to process user recordings quota response!");
    return Any();
  }
  return Any::object(KLQuota::initWithDictionary(response, nullptr));
}

}  // namespace lumidor
