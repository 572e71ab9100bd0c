/*
 * Requests the resource's own source URL and lets the answer through untouched, or replaces it
 * with Null when the common check fails.
 */
#include "middleware/responses/KLMediaResourceSignatureResponse.h"

#include "core/KLLogger.h"
#include "middleware/records/KLMediaResource.h"

namespace lumidor {

std::string KLMediaResourceSignatureResponse::requestUrl() const {
  // Without a resource the URL is empty.
  return mediaResource_ ? mediaResource_->originSrc() : std::string();
}

KLServerResponse::Any KLMediaResourceSignatureResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  if (lastResponsePassed()) return response;
  KLLog(3, "Failed to process media resource signature response!");
  return Any();
}

}  // namespace lumidor
