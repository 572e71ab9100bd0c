#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Date.h"

// The analytics tracker's role: screen views and events, kept in a list that
// tests read and written to the system log as debug lines. Nothing leaves
// the device.
namespace platform::services {

struct AnalyticsHit {
  enum class Kind { screenView, event, exception };
  Kind kind;
  std::string screenName;  // screen views
  std::string category, action, label;
  long long value = 0;
  std::string trackingId;
};

class AnalyticsTracker;

class Analytics {
 public:
  enum LogLevel { none = 0, error = 1, warning = 2, info = 3, verbose = 4 };

  static Analytics& sharedInstance();

  void setTrackUncaughtExceptions(bool track);
  bool trackUncaughtExceptions() const;
  void setDispatchInterval(base::TimeInterval seconds);
  base::TimeInterval dispatchInterval() const;
  void setLogLevel(LogLevel level);
  LogLevel logLevel() const;

  // Makes a tracker for the id; the first one made becomes the default.
  std::shared_ptr<AnalyticsTracker> trackerWithTrackingId(const std::string& trackingId);
  std::shared_ptr<AnalyticsTracker> defaultTracker() const;

  std::vector<AnalyticsHit> hits() const;
  void record(AnalyticsHit hit);

 private:
  Analytics() = default;
  mutable std::mutex mutex_;
  bool trackUncaughtExceptions_ = false;
  base::TimeInterval dispatchInterval_ = 120;
  LogLevel logLevel_ = warning;
  std::shared_ptr<AnalyticsTracker> defaultTracker_;
  std::vector<AnalyticsHit> hits_;
};

class AnalyticsTracker {
 public:
  explicit AnalyticsTracker(std::string trackingId) : trackingId_(std::move(trackingId)) {}
  const std::string& trackingId() const { return trackingId_; }
  void sendScreenView(const std::string& screenName);
  void sendEvent(const std::string& category, const std::string& action, const std::string& label,
                 long long value = 0);

 private:
  std::string trackingId_;
};

}  // namespace platform::services
