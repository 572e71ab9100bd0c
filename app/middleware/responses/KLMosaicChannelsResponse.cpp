/*
 * Covers two channel lists of the active region. The mosaics are parsed into a map keyed by linked
 * channel, while the top-watched answer is only checked and passed on raw for the caller to read.
 */
#include "middleware/responses/KLMosaicChannelsResponse.h"

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLChannelRequestsSupport.h"
#include "middleware/rest/KLRequestURL.h"

namespace lumidor {

using platform::base::Any;

std::string KLMosaicChannelsResponse::requestUrl() const {
  return KLRequestURL::fill(KLConfigurationManager::sharedInstance().CHANNEL_MOSAICS_URL(),
                            {{"{regionId}", KLUserRequestsSupport::region()}});
}

std::optional<KLMosaicDataInfoMap> KLMosaicChannelsResponse::processMosaics(const Any& response) {
  // The shared list parser does the checking, mapping and logging; the lambda only supplies the
  // map key of each mosaic.
  return KLChannelRequestsSupport::parseListPage<KLMosaicDataInfo>(
      *this, response, nullptr, "KLMosaicDataInfo",
      [](const KLMosaicDataInfo& mosaic) -> std::optional<std::int64_t> {
        const Any linked = mosaic.linkedChannelId();
        // Returning no key is what drops the mosaic; without this test a missing id would be
        // turned into a number and used as a key.
        if (linked.isNull()) return std::nullopt;
        return linked.intValue();
      },
      "Failed to process mosaicChannels response!");
}

std::string KLUserChannelsTopWatchedResponse::requestUrl() const {
  return KLRequestURL::fill(KLConfigurationManager::sharedInstance().TOP_PLAYED_CHANNELS_URL(),
                            {{"{regionId}", KLUserRequestsSupport::region()}});
}

Any KLUserChannelsTopWatchedResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  if (lastResponsePassed()) return response;
  KLLog(3, "Failed to process userChannelsTopWatched response!");
  return Any();
}

}  // namespace lumidor
