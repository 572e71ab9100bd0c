#pragma once
#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/SystemLog.h"

namespace platform::testing {

// Captures the system log lines written while it lives, in the order they
// were written, from any thread; the log output (standard error unless
// chosen otherwise) gets them again once it is gone. The sink is process-wide, so only one capture lives at a time.
class LogCapture {
 public:
  LogCapture() {
    base::SystemLog::setSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  // Restoring the sink waits for a line being written, so none reaches a
  // capture that is gone.
  ~LogCapture() { base::SystemLog::setSink({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Whether any line holds `text`.
  bool contains(std::string_view text) const { return count(text) > 0; }
  // How many lines hold `text`.
  std::size_t count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    }));
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace platform::testing
