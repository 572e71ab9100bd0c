/*
 * Gathers the hits of all trackers in one list for the process. A tracker stamps each hit with its
 * own tracking id and passes it to the shared Analytics, whose record() appends it and logs a
 * line. One mutex guards the settings, the default tracker and the list; the getters return
 * copies, so callers hold no reference into guarded state.
 */
#include "platform/services/AnalyticsTracker.h"

#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"

namespace platform::services {

Analytics& Analytics::sharedInstance() {
  // Never deleted, so it can still be used while static objects are destroyed at exit.
  static Analytics* instance = new Analytics();
  return *instance;
}

void Analytics::setTrackUncaughtExceptions(bool track) {
  std::lock_guard lock(mutex_);
  trackUncaughtExceptions_ = track;
}
bool Analytics::trackUncaughtExceptions() const {
  std::lock_guard lock(mutex_);
  return trackUncaughtExceptions_;
}
void Analytics::setDispatchInterval(base::TimeInterval seconds) {
  std::lock_guard lock(mutex_);
  dispatchInterval_ = seconds;
}
base::TimeInterval Analytics::dispatchInterval() const {
  std::lock_guard lock(mutex_);
  return dispatchInterval_;
}
void Analytics::setLogLevel(LogLevel level) {
  std::lock_guard lock(mutex_);
  logLevel_ = level;
}
Analytics::LogLevel Analytics::logLevel() const {
  std::lock_guard lock(mutex_);
  return logLevel_;
}

std::shared_ptr<AnalyticsTracker> Analytics::trackerWithTrackingId(const std::string& trackingId) {
  // Each call makes a new tracker, even for an id seen before. The lock is needed only for
  // choosing the default.
  auto tracker = std::make_shared<AnalyticsTracker>(trackingId);
  std::lock_guard lock(mutex_);
  if (!defaultTracker_) defaultTracker_ = tracker;
  return tracker;
}

std::shared_ptr<AnalyticsTracker> Analytics::defaultTracker() const {
  std::lock_guard lock(mutex_);
  return defaultTracker_;
}

std::vector<AnalyticsHit> Analytics::hits() const {
  std::lock_guard lock(mutex_);
  return hits_;
}

void Analytics::record(AnalyticsHit hit) {
  // The line is built before the hit is moved from, and written after the lock is released, so
  // logging does not hold up other callers.
  std::string line = hit.kind == AnalyticsHit::Kind::screenView
                         ? base::format("DEBUG: Analytics screen view \"%@\"", hit.screenName)
                         : base::format("DEBUG: Analytics event %@/%@/%@ %lld", hit.category, hit.action, hit.label,
                                        hit.value);
  {
    std::lock_guard lock(mutex_);
    hits_.push_back(std::move(hit));
  }
  base::SystemLog::write(line);
}

void AnalyticsTracker::sendScreenView(const std::string& screenName) {
  AnalyticsHit hit{AnalyticsHit::Kind::screenView, screenName, {}, {}, {}, 0, trackingId_};
  Analytics::sharedInstance().record(std::move(hit));
}

void AnalyticsTracker::sendEvent(const std::string& category, const std::string& action, const std::string& label,
                                 long long value) {
  // The braces fill the fields by position, so this must follow their order in AnalyticsHit.
  AnalyticsHit hit{AnalyticsHit::Kind::event, {}, category, action, label, value, trackingId_};
  Analytics::sharedInstance().record(std::move(hit));
}

}  // namespace platform::services
