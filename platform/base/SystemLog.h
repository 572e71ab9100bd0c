#pragma once
#include <functional>
#include <string>
#include <string_view>

// The system console log. Lines go to standard error unless a sink is
// installed (tests capture lines this way).
namespace platform::base::SystemLog {

using Sink = std::function<void(std::string_view line)>;

void write(std::string_view line);
// Installs a sink in place of standard error; an empty sink restores it.
void setSink(Sink sink);

}  // namespace platform::base::SystemLog
