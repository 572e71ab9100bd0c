#include "casting/FlingLog.h"

#include "platform/base/Console.h"

namespace lumidor {

void flingLog(const std::string& message, const std::string& function, int line, const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  platform::base::Console::print("\n" + file + " - " + function + ":" + std::to_string(line) + " ==== [ " + message +
                                 " ] =====");
}

}  // namespace lumidor
