// Times two operations in turn, round after round, for a goal that is the
// ratio of the two. Measured one after the other, each for a second or so,
// they meet different machines when something else keeps every core busy:
// what the scheduler gives a waking thread shifts over seconds, and the
// ratio of two sub-millisecond medians swung from 1.0 to 4.4 from one run to
// the next. Taken in turn, both meet the same moments; the order within a
// round alternates, so neither always follows the other.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Goal.h"

namespace lumidor::bench {

struct InTurnTimes {
  double first = 0;   // median, microseconds
  double second = 0;  // median, microseconds
  int rounds = 0;
  double ratio() const { return second > 0 ? first / second : 0; }
};

// Each step times itself and answers the microseconds it took, or a
// negative figure when it failed: for steps that need work before or after
// them that must not be timed (objects made, a store emptied again).
template <class First, class Second>
InTurnTimes timeStepsInTurn(First&& first, Second&& second, int rounds, int warmUp = 5) {
  std::vector<double> firstTimes, secondTimes;
  firstTimes.reserve(rounds + warmUp);
  secondTimes.reserve(rounds + warmUp);
  auto timed = [](auto& operation, std::vector<double>& into) {
    const double took = operation();
    into.push_back(took);
    return took >= 0;
  };
  for (int round = 0; round < rounds + warmUp; ++round) {
    const bool ok = round % 2 == 0 ? timed(first, firstTimes) && timed(second, secondTimes)
                                   : timed(second, secondTimes) && timed(first, firstTimes);
    if (!ok) return {};
  }
  firstTimes.erase(firstTimes.begin(), firstTimes.begin() + warmUp);
  secondTimes.erase(secondTimes.begin(), secondTimes.begin() + warmUp);
  return {median(std::move(firstTimes)), median(std::move(secondTimes)), rounds};
}

// Each operation answers whether it succeeded and is timed whole; a failure
// ends the run with no figures (0). `warmUp` rounds go untimed.
template <class First, class Second>
InTurnTimes timeInTurn(First&& first, Second&& second, int rounds, int warmUp = 50) {
  auto whole = [](auto& operation) {
    return [&operation] {
      const auto started = std::chrono::steady_clock::now();
      const bool ok = operation();
      const double took =
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
      return ok ? took : -1.0;
    };
  };
  return timeStepsInTurn(whole(first), whole(second), rounds, warmUp);
}

// Microseconds since `started`, for the steps of timeStepsInTurn.
inline double microsecondsSince(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace lumidor::bench
