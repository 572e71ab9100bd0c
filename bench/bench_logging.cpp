// Every full log line formats a message and a UTC time stamp; both run on
// the caller's thread, often the main one.
#include <benchmark/benchmark.h>

#include "core/KLLogger.h"
#include "platform/base/SystemLog.h"

namespace {

void BM_FormatMessage(benchmark::State& state) {
  for (auto _ : state) {
    auto text = platform::base::format("Loaded %ld channels of region %@ in %.2f s", 120L, "Ljubljana", 0.25);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FormatMessage);

void BM_FullLogLine(benchmark::State& state) {
  platform::base::SystemLog::setSink([](std::string_view) {});
  for (auto _ : state) KLLog(1, "Loaded %ld channels", 120L);
  platform::base::SystemLog::setSink({});
}
BENCHMARK(BM_FullLogLine);

}  // namespace
