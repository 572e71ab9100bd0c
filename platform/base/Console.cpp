#include "platform/base/Console.h"

#include "platform/base/LineSink.h"

namespace platform::base::Console {
namespace {
// Apart from the system log's, so tests capture either on its own. Never
// destroyed: a worker may print while the process exits.
LineSink& lines() {
  static LineSink* sink = new LineSink;
  return *sink;
}
}  // namespace

void print(std::string_view line) { lines().write(line); }
void setSink(Sink s) { lines().setSink(std::move(s)); }
bool enabled() { return lines().enabled(); }

}  // namespace platform::base::Console
