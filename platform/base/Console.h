#pragma once
#include <functional>
#include <string>
#include <string_view>

// The process's standard output, as the app's plain console prints use it
// (not the system log). Lines go to standard output unless a sink is
// installed (tests capture lines this way).
namespace platform::base::Console {

using Sink = std::function<void(std::string_view line)>;

// Writes one line; a line break is added after it.
void print(std::string_view line);
// Installs a sink in place of standard output; an empty sink restores it.
void setSink(Sink sink);

}  // namespace platform::base::Console
