#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"

namespace platform::media {

// One period of playback of an item, with the figures quality analytics read.
struct AccessLogEvent {
  std::string URI;
  std::string serverAddress;
  std::int64_t numberOfServerAddressChanges = 0;
  base::Date playbackStartDate;
  std::string playbackType;  // "LIVE", "VOD" or "FILE"
  double startupTime = 0;
  std::int64_t numberOfMediaRequests = 0;
  double segmentsDownloadedDuration = 0;
  double transferDuration = 0;
  std::int64_t downloadOverdue = 0;
  std::int64_t numberOfStalls = 0;
  std::int64_t numberOfDroppedVideoFrames = 0;
  double indicatedAverageBitrate = 0;
  double averageVideoBitrate = 0;

  // The field by its name, as key-value coding reads it (numbers stay numbers);
  // Null for a name the event does not have.
  base::Any valueForKey(std::string_view key) const;
};

// A snapshot of an item's access log, oldest event first.
class AccessLog {
 public:
  explicit AccessLog(std::vector<AccessLogEvent> events) : events_(std::move(events)) {}
  const std::vector<AccessLogEvent>& events() const { return events_; }

 private:
  std::vector<AccessLogEvent> events_;
};
using AccessLogPtr = std::shared_ptr<const AccessLog>;

}  // namespace platform::media
