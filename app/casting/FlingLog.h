#pragma once
#include <string>

namespace lumidor {

// The casting classes' own log line, on standard output beside the system
// log: "\n<file> - <operation>:<line> ==== [ <message> ] =====".
void flingLog(const std::string& message, const std::string& function, int line, const std::string& path);

}  // namespace lumidor

namespace lumidor {
// A source path as the cast log line names its file: without the extension
// ("…/FlingToolbox.cpp" is "…/FlingToolbox").
std::string flingSourcePath(const char* file);
}  // namespace lumidor

// The cast log line of the calling source file and line.
#define FLING_LOG(message, function) \
  ::lumidor::flingLog((message), (function), __LINE__, ::lumidor::flingSourcePath(__FILE__))
