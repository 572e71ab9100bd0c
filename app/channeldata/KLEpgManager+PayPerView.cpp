#include "channeldata/KLEpgManager.h"
#include "platform/dispatch/Dispatch.h"

namespace lumidor {

void KLEpgManager::programsForChannelIdList(const std::vector<Any>& channelIds, Date date,
                                            std::function<void(Programs programs)> completion) {
  platform::dispatch::global()->async([channelIds, date, completion = std::move(completion)] {
    Programs programs = programListForChannelIdList(channelIds, date);
    platform::dispatch::main()->async([programs = std::move(programs), completion] {
      if (completion) completion(programs);
    });
  });
}

}  // namespace lumidor
