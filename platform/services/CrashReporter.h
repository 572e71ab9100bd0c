#pragma once
#include <string>
#include <vector>

// The crash reporter's role: once started, a fatal signal or an uncaught
// exception writes a report file (what happened and the call stack) under
// the app's caches, then the process ends as it would have.
namespace platform::services::CrashReporter {

// Starts reporting with the named kits (the app starts one). Later calls do nothing.
void start(const std::vector<std::string>& kits);
bool isStarted();
// The folder the reports go to.
std::string reportsDirectory();

}  // namespace platform::services::CrashReporter
