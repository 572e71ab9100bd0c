#pragma once
#include <functional>
#include <mutex>
#include <string_view>

namespace platform::base {

// One stream of whole lines on standard error, which a sink can replace
// (tests capture lines this way). Writes are serialised, so lines of
// different threads never interleave.
class LineSink {
 public:
  using Sink = std::function<void(std::string_view line)>;

  void write(std::string_view line);
  // An empty sink restores standard error.
  void setSink(Sink sink);

 private:
  std::mutex mutex_;
  Sink sink_;
};

}  // namespace platform::base
