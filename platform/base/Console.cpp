#include "platform/base/Console.h"

#include <cstdio>
#include <mutex>

namespace platform::base::Console {
namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
Sink& sink() {
  static Sink s;
  return s;
}
}  // namespace

void print(std::string_view line) {
  // Held while writing, so lines of different threads never interleave.
  std::lock_guard lock(sinkMutex());
  if (sink()) {
    sink()(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void setSink(Sink s) {
  std::lock_guard lock(sinkMutex());
  sink() = std::move(s);
}

}  // namespace platform::base::Console
