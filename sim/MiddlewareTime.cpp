/*
 * Shifts the system clock by one process-wide atomic offset, added anew at each read, so a new
 * offset replaces the old one and later reads on every thread follow it.
 */
#include "sim/MiddlewareTime.h"

#include <atomic>

namespace lumidor::sim {

namespace {
std::atomic<long long> g_offsetMs{0};
}

std::chrono::system_clock::time_point middlewareNow() {
  return std::chrono::system_clock::now() + std::chrono::milliseconds(g_offsetMs.load(std::memory_order_relaxed));
}

long long middlewareNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(middlewareNow().time_since_epoch()).count();
}

void setMiddlewareTimeOffset(std::chrono::milliseconds offset) {
  g_offsetMs.store(offset.count(), std::memory_order_relaxed);
}

}  // namespace lumidor::sim
