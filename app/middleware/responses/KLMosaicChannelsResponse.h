#pragma once
#include <optional>

#include "middleware/records/KLMosaicDataInfo.h"
#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The region's mosaics: GET CHANNEL_MOSAICS_URL.
class KLMosaicChannelsResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // Linked channel id → mosaic, from a valid answer's "list"; a mosaic
  // without linkedChannelId is dropped. nullopt, logged, otherwise.
  std::optional<KLMosaicDataInfoMap> processMosaics(const Any& response);
};

// The profile's most-watched channels: GET TOP_PLAYED_CHANNELS_URL.
class KLUserChannelsTopWatchedResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // A valid answer as it is; Null, logged, otherwise.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;
};

}  // namespace lumidor
