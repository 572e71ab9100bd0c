/*
 * Installs a sink on the platform console for the life of an object and keeps each received line
 * under a mutex, so that a test can search the output.
 */
#pragma once
#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Console.h"

namespace lumidor::testing {

// Captures the console lines printed while it lives (in place of the log
// output), from any thread, in order.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    platform::base::Console::setSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~ConsoleCapture() { platform::base::Console::setSink({}); }
  // The installed sink holds this object's address, so a copy would not be the one receiving
  // lines.
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Counts matching lines, not occurrences: a line holding the text twice adds one.
  std::size_t count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    }));
  }
  bool contains(std::string_view text) const { return count(text) > 0; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace lumidor::testing
