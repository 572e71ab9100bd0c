#pragma once
#include <functional>
#include <string>
#include <string_view>

// The system console log. Lines go where LogOutput points (standard error
// unless the app chose its log file), or to a sink when one is installed
// (tests capture lines this way).
namespace platform::base::SystemLog {

using Sink = std::function<void(std::string_view line)>;

void write(std::string_view line);
// Installs a sink in place of LogOutput; an empty sink restores it.
void setSink(Sink sink);
// Whether a line written now reaches anything.
bool enabled();

}  // namespace platform::base::SystemLog
