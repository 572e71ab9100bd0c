// How every benchmark program states a goal: one line per goal on standard
// output, its figure beside the goal and whether it was met,
//
//   goal | signed request / bare libcurl GET | 1.42 | <= 1.5 | met
//
// so tools/bench can gather the lines of all programs into one table. A
// figure that could not be measured is "n/a" and the goal missed. Goals are
// figures, never failures: a program answers 0 either way.
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace lumidor::bench {

enum class Want { AtMost, Below, AtLeast };

// A time that decides a goal is the median of this many repetitions of its
// benchmark: on a virtual machine that shares its cores, one run swings by a
// third with what else the host runs.
inline constexpr int kGoalRepetitions = 5;

// The median of repeated timings (the upper one of an even count); 0 for none.
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// `out` is standard output unless a program sends that elsewhere.
inline bool reportGoal(const std::string& what, double figure, Want want, double goal, const char* unit = "",
                       std::FILE* out = stdout) {
  const bool measured = figure > 0;
  const bool met = measured && (want == Want::AtMost ? figure <= goal : want == Want::Below ? figure < goal
                                                                                             : figure >= goal);
  const char* sign = want == Want::AtMost ? "<=" : want == Want::Below ? "<" : ">=";
  char figureText[64] = "n/a";
  if (measured) std::snprintf(figureText, sizeof figureText, figure >= 100 ? "%.0f%s" : "%.3g%s", figure, unit);
  char goalText[64];
  std::snprintf(goalText, sizeof goalText, "%s %g%s", sign, goal, unit);
  std::fflush(stdout);
  std::fflush(stderr);
  std::fprintf(out, "goal | %s | %s | %s | %s\n", what.c_str(), figureText, goalText, met ? "met" : "missed");
  std::fflush(out);
  return met;
}

// A count that decides a goal (pictures dropped, say): 0 is a figure here,
// not "n/a"; a negative count is one that could not be taken.
inline bool reportCount(const std::string& what, long long count, Want want, double goal, std::FILE* out = stdout) {
  const bool measured = count >= 0;
  const auto figure = static_cast<double>(count);
  const bool met = measured && (want == Want::AtMost ? figure <= goal : want == Want::Below ? figure < goal
                                                                                             : figure >= goal);
  const char* sign = want == Want::AtMost ? "<=" : want == Want::Below ? "<" : ">=";
  char figureText[64] = "n/a";
  if (measured) std::snprintf(figureText, sizeof figureText, "%lld", count);
  std::fflush(stdout);
  std::fflush(stderr);
  std::fprintf(out, "goal | %s | %s | %s %g | %s\n", what.c_str(), figureText, sign, goal, met ? "met" : "missed");
  std::fflush(out);
  return met;
}

}  // namespace lumidor::bench
