#include "platform/base/SystemLog.h"

#include "platform/base/LineSink.h"

namespace platform::base::SystemLog {
namespace {
// Never destroyed: a worker may log while the process exits.
LineSink& lines() {
  static LineSink* sink = new LineSink;
  return *sink;
}
}  // namespace

void write(std::string_view line) { lines().write(line); }
void setSink(Sink s) { lines().setSink(std::move(s)); }
bool enabled() { return lines().enabled(); }

}  // namespace platform::base::SystemLog
