#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// The console of the app's plain prints (not the system log). On a device
// both end up in one console; here the lines go with the log where
// LogOutput points (the app's log file, or standard error), never to
// standard output, which carries only what the headless app shows the
// user. A sink replaces that (tests capture lines this way).
namespace platform::base::Console {

using Sink = std::function<void(std::string_view line)>;

// Writes one line; a line break is added after it.
void print(std::string_view line);
// Installs a sink in place of LogOutput; an empty sink restores it.
void setSink(Sink sink);
// Whether a line printed now reaches anything.
bool enabled();

// Prints the line that `build` makes, building it only when something
// takes console lines (some lines are long and costly to make).
template <class Build>
void printBuilt(Build&& build) {
  if (enabled()) print(std::forward<Build>(build)());
}

}  // namespace platform::base::Console
