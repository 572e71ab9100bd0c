/*
 * Reads an access log event's fields by name, wrapping each in an Any.
 */
#include "platform/media/AccessLog.h"

namespace platform::media {

// Names are compared exactly, including case. A field added to the event needs its own line here,
// or its name reads as Null.
base::Any AccessLogEvent::valueForKey(std::string_view key) const {
  if (key == "URI") return URI;
  if (key == "serverAddress") return serverAddress;
  if (key == "numberOfServerAddressChanges") return numberOfServerAddressChanges;
  // The one field that is converted: a caller receives a plain number rather than a date.
  if (key == "playbackStartDate") return playbackStartDate.timeIntervalSince1970();  // seconds since 1970
  if (key == "playbackType") return playbackType;
  if (key == "startupTime") return startupTime;
  if (key == "numberOfMediaRequests") return numberOfMediaRequests;
  if (key == "segmentsDownloadedDuration") return segmentsDownloadedDuration;
  if (key == "transferDuration") return transferDuration;
  if (key == "downloadOverdue") return downloadOverdue;
  if (key == "numberOfStalls") return numberOfStalls;
  if (key == "numberOfDroppedVideoFrames") return numberOfDroppedVideoFrames;
  if (key == "indicatedAverageBitrate") return indicatedAverageBitrate;
  if (key == "averageVideoBitrate") return averageVideoBitrate;
  return {};
}

}  // namespace platform::media
