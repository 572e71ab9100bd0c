#pragma once
#include <optional>
#include <string>

#include "platform/base/Any.h"

namespace lumidor {

// What channel lists and the player ask of any channel: the middleware's
// channel record and the merged channel the channel manager hands out.
class KLChannelProtocol {
 public:
  virtual ~KLChannelProtocol() = default;

  // The channel id (a number).
  virtual platform::base::Any channelId() const = 0;
  virtual void setChannelId(platform::base::Any channelId) = 0;
  virtual std::optional<std::string> channelName() const = 0;
  virtual std::optional<std::string> channelIconUrl() const = 0;
  virtual platform::base::Any channelNumber() const = 0;
  virtual std::optional<std::string> channelAudioLanguage() const = 0;
  virtual std::optional<std::string> channelSubtitleLanguage() const = 0;
  virtual bool isMosaic() const = 0;
};

}  // namespace lumidor
