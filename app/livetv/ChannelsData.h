#pragma once
#include <memory>

namespace lumidor {

class KLChannelProtocol;
class KLProgram;

// One row of the channels screen: a channel with the programme on air and
// the one after it (each may be missing).
struct ChannelsData {
  std::shared_ptr<KLChannelProtocol> channel;
  std::shared_ptr<KLProgram> currentProgram;
  std::shared_ptr<KLProgram> nextProgram;
};

}  // namespace lumidor
