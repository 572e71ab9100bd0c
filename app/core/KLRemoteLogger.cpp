#include "core/KLRemoteLogger.h"

namespace lumidor {

void KLRemoteLogger::log(const std::string& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
}

void KLRemoteLogger::startSendingLogs(platform::base::TimeInterval interval) {
  std::lock_guard lock(mutex_);
  sending_ = true;
  interval_ = interval;
}

std::vector<std::string> KLRemoteLogger::pendingLines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool KLRemoteLogger::isSending() const {
  std::lock_guard lock(mutex_);
  return sending_;
}

platform::base::TimeInterval KLRemoteLogger::sendInterval() const {
  std::lock_guard lock(mutex_);
  return interval_;
}

}  // namespace lumidor
