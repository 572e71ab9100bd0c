#include "platform/base/Console.h"

#include "platform/base/LineSink.h"

namespace platform::base::Console {
namespace {
// Apart from the system log's, so tests capture either on its own.
LineSink& lines() {
  static LineSink sink;
  return sink;
}
}  // namespace

void print(std::string_view line) { lines().write(line); }
void setSink(Sink s) { lines().setSink(std::move(s)); }

}  // namespace platform::base::Console
