/*
 * Sends each line to the sink if one is set, otherwise to LogOutput.
 */
#include "platform/base/LineSink.h"

#include "platform/base/LogOutput.h"

namespace platform::base {

void LineSink::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (sink_) {
    // Runs with the mutex held, so a sink must not call back into this LineSink.
    sink_(line);
    return;
  }
  LogOutput::write(line);
}

void LineSink::setSink(Sink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

bool LineSink::enabled() {
  {
    std::lock_guard lock(mutex_);
    if (sink_) return true;
  }
  return LogOutput::takesLines();
}

}  // namespace platform::base
