/*
 * Reads or saves the hidden channels of one profile through the same URL; whether a channel list
 * was given at construction decides which. The active profile fills the URL template, while the
 * profile to read or change is the last path segment. The caller then hands the answer to the
 * process method that fits the direction.
 */
#include "middleware/responses/KLUserParentalHiddenChannelsResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLUserParentalHiddenChannelsResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(
      KLConfigurationManager::sharedInstance().USER_PARENTAL_HIDDEN_CHANNELS_URL(),
      {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", KLUserRequestsSupport::activeUserId()}});
  return url + "/" + KLRequestURL::pathSegment(userId_);
}

std::optional<KLOAuthParameters> KLUserParentalHiddenChannelsResponse::requestParameters() const {
  // No list means a read, which has no parameters. An empty list is still a save and sends "list"
  // as an empty text; ids 5 and 7 give "5,7".
  if (!channelsList_) return std::nullopt;
  std::string joined;
  for (size_t i = 0; i < channelsList_->size(); ++i) {
    if (i > 0) joined += ",";
    joined += (*channelsList_)[i].stringValue();
  }
  return KLOAuthParameters{{"list", joined}};
}

Any KLUserParentalHiddenChannelsResponse::processGetResponse(const Any& response) {
  didReceiveResponse(response);
  const Any& list = response["list"];
  // The answer must have gone through didReceiveResponse before this check, which judges what was
  // received.
  if (isValidResponse() && !list.isNull()) return list;
  KLLog(3, "Failed to process getUserParentalHiddenChannel response!");
  return Any();
}

bool KLUserParentalHiddenChannelsResponse::processSetResponse(const Any& response) {
  if (!response.isNull()) {
    // An error body or the executor's time-out is not a saved list.
    didReceiveResponse(response);
    if (isValidResponse()) return true;
  }
  KLLog(3, "Failed to process setUserParentalHiddenChannel response!");
  return false;
}

}  // namespace lumidor
