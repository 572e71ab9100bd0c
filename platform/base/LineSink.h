#pragma once
#include <functional>
#include <mutex>
#include <string_view>

namespace platform::base {

// One stream of whole lines, sent where LogOutput points (standard error
// unless the app chose its log file), or to a sink that replaces that (tests
// capture lines this way). Writes are serialised, so lines of different
// threads never interleave.
class LineSink {
 public:
  using Sink = std::function<void(std::string_view line)>;

  void write(std::string_view line);
  // An empty sink restores LogOutput.
  void setSink(Sink sink);
  // Whether a line written now reaches a sink or LogOutput's destination.
  bool enabled();

 private:
  std::mutex mutex_;
  Sink sink_;
};

}  // namespace platform::base
