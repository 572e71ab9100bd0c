// The checkout's own data: the only source of the simulator whose text
// holds the checkout's path, compiled alone so that the compile cache of one
// checkout still serves every other source of another.
#include "sim/Middleware.h"

#include <cstdlib>

#include "SourcePaths.h"

namespace lumidor::sim {

std::string Middleware::defaultDataDir() { return LUMIDOR_SIM_DATA_DIR; }
std::string Middleware::defaultConfigurationFile() { return LUMIDOR_SIM_CONFIGURATION_FILE; }
std::string Middleware::defaultMediaDir() {
  const char* cache = std::getenv("LUMIDOR_MEDIA_CACHE");
  return cache && *cache ? cache : LUMIDOR_SIM_MEDIA_DIR;
}

}  // namespace lumidor::sim
