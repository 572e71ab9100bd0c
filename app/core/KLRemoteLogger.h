#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Date.h"

namespace lumidor {

// Collects full log lines for upload to the operator's log sink.
// The upload cycle itself is completed together with the statistics and
// notification uploads; until then lines are kept.
class KLRemoteLogger {
 public:
  KLRemoteLogger() = default;
  void log(const std::string& line);
  void startSendingLogs(platform::base::TimeInterval interval);

  std::vector<std::string> pendingLines() const;
  bool isSending() const;
  platform::base::TimeInterval sendInterval() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  bool sending_ = false;
  platform::base::TimeInterval interval_ = 0;
};

}  // namespace lumidor
