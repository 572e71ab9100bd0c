// A console reporter that also keeps each benchmark's time (per iteration,
// or the median when repetitions are asked for), so a benchmark program can
// print the ratio of two figures measured in the same run.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace lumidor::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  enum class Clock { Real, Cpu };
  explicit RatioReporter(Clock clock = Clock::Real) : clock_(clock) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        times[withoutRepeats(run.benchmark_name())] =
            clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> times;

 private:
  // A benchmark given its repetitions is named with them ("/repeats:5");
  // its times are kept under its plain name.
  static std::string withoutRepeats(std::string name) {
    if (const auto at = name.find("/repeats:"); at != std::string::npos) {
      const auto end = name.find('/', at + 1);
      name.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return name;
  }

  Clock clock_;
};

}  // namespace lumidor::bench
