/*
 * Guards creation against a missing channel and turns the channel's number into localised text on
 * each call.
 */
#include "channeldata/ChannelViewModel.h"

#include "model/KLChannelProtocol.h"
#include "core/Util.h"
#include "core/Console.h"

namespace lumidor {

std::shared_ptr<ChannelViewModel> ChannelViewModel::initWithChannel(std::shared_ptr<KLChannelProtocol> channel) {
  if (!channel) return nullptr;
  // The constructor is private, so std::make_shared could not reach it; hence the plain new.
  return std::shared_ptr<ChannelViewModel>(new ChannelViewModel(std::move(channel)));
}

std::string ChannelViewModel::channelNumber() const {
  const platform::base::Any number = channel_->channelNumber();
  if (number.isNull()) {
    consolePrint("Channel " + channel_->channelName().value_or("(null)") + " has no number");
    return "";
  }
  return Util::sharedUtil().localizedNumber(number.doubleValue());
}

}  // namespace lumidor
