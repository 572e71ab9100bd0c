#pragma once
// A row of a guide: the channel and its programmes of the day shown.
#include <memory>
#include <vector>

#include "platform/base/Any.h"

namespace lumidor {

class KLProgram;
class KLUserChannel;

struct KLEpgChannelEntry {
  platform::base::Any channelId;
  std::shared_ptr<KLUserChannel> channel;
  // Ordered by start; empty until loaded.
  std::vector<std::shared_ptr<KLProgram>> programList;
};

}  // namespace lumidor
