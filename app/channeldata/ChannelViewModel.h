// What screens show of one channel: its number as localised text.
#pragma once
#include <memory>
#include <string>

namespace lumidor {

class KLChannelProtocol;

// Wraps any channel record (merged channel, middleware channel record or
// the stored channel entity). Nothing is cached.
class ChannelViewModel {
 public:
  // Nothing for a missing channel: a view model always has one.
  static std::shared_ptr<ChannelViewModel> initWithChannel(std::shared_ptr<KLChannelProtocol> channel);

  const std::shared_ptr<KLChannelProtocol>& channel() const { return channel_; }

  // The channel's number in the current language's plain style; "" (and a
  // printed line) when it has none.
  std::string channelNumber() const;


 private:
  explicit ChannelViewModel(std::shared_ptr<KLChannelProtocol> channel) : channel_(std::move(channel)) {}
  const std::shared_ptr<KLChannelProtocol> channel_;
};

}  // namespace lumidor
