/*
 * Formats the casting log lines and prepares the source path they name.
 */
#include "casting/FlingLog.h"

#include "platform/base/Console.h"

namespace lumidor {

void flingLog(const std::string& message, const std::string& function, int line, const std::string& path) {
  // Keeps what follows the last slash; a path without one is used whole.
  std::size_t slash = path.rfind('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  platform::base::Console::print("\n" + file + " - " + function + ":" + std::to_string(line) + " ==== [ " + message +
                                 " ] =====");
}

std::string flingSourcePath(const char* file) {
  std::string path = file ? file : "";
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot counts as an extension only after the last slash, so "a.b/Fling" stays whole while
  // "a.b/Fling.cpp" loses ".cpp". A null file has become an empty path and stays empty.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return path;
}

}  // namespace lumidor
