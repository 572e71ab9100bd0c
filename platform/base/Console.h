#pragma once
#include <functional>
#include <string>
#include <string_view>

// The console of the app's plain prints (not the system log). On a device
// both end up in one console; here the lines go to standard error with the
// log, so standard output carries only what the headless app shows the
// user. A sink replaces the stream (tests capture lines this way).
namespace platform::base::Console {

using Sink = std::function<void(std::string_view line)>;

// Writes one line; a line break is added after it.
void print(std::string_view line);
// Installs a sink in place of standard output; an empty sink restores it.
void setSink(Sink sink);

}  // namespace platform::base::Console
