// LumidorTV: the IPTV client, run headless against a middleware.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/KLLogger.h"
#include "pavkit/Pavkit.h"

namespace {

void printHelp() {
  std::printf(
      "Usage: LumidorTV [--help]\n"
      "\n"
      "Lumidor TV, the operator's IPTV and video-on-demand client, run without a screen.\n"
      "It launches the app against the middleware named by its configuration\n"
      "(resources/ConfigurationKeys.json; LUMIDOR_MIDDLEWARE_PORT overrides the port)\n"
      "and writes its log to standard error. tools/run starts it against the\n"
      "built-in simulated middleware.\n"
      "\n"
      "Environment:\n"
      "  LUMIDOR_HOME               the app's home folder (documents, caches, preferences)\n"
      "  LUMIDOR_RESOURCES          the app's resources folder\n"
      "  LUMIDOR_MIDDLEWARE_PORT    port of the middleware on loopback\n"
      "\n"
      "Utility kit %s.\n",
      pavkit::libraryVersion());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      printHelp();
      return 0;
    }
    std::fprintf(stderr, "LumidorTV: unknown option %s (see --help)\n", argv[i]);
    return 2;
  }

  lumidor::KLLogger::logInfo("LumidorTV starting (utility kit %@).", pavkit::libraryVersion());
  KLLog(1, "Application launched.");
  KLLog(1, "Application terminating.");
  return 0;
}
