#include "platform/base/LineSink.h"

#include <cstdio>

namespace platform::base {

void LineSink::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (sink_) {
    sink_(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

void LineSink::setSink(Sink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

}  // namespace platform::base
