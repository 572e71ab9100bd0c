#include "platform/base/SystemLog.h"

#include "platform/base/LineSink.h"

namespace platform::base::SystemLog {
namespace {
LineSink& lines() {
  static LineSink sink;
  return sink;
}
}  // namespace

void write(std::string_view line) { lines().write(line); }
void setSink(Sink s) { lines().setSink(std::move(s)); }

}  // namespace platform::base::SystemLog
