#pragma once
#include "platform/base/Any.h"

namespace lumidor {

// One viewing-statistics event. Least form for now: the event's kind and
// the dictionary the statistics upload sends for it; the profile, region,
// device and timing fields, the seven event kinds and the statistics
// manager come with statistics.
class KLStatisticsEvent {
 public:
  explicit KLStatisticsEvent(platform::base::Any eventId = {}) : eventId_(std::move(eventId)) {}
  virtual ~KLStatisticsEvent() = default;

  const platform::base::Any& eventId() const { return eventId_; }

  // The event as the upload sends it; the base holds "eventId" only.
  virtual platform::base::Dictionary toDictionary() const { return {{"eventId", eventId_}}; }

 private:
  platform::base::Any eventId_;
};

}  // namespace lumidor
