// The only test source whose text holds the checkout's path: compiled
// alone, so that the batches of test sources hit the compile cache of
// another checkout.
#include "support/SourceTree.h"

#include "SourcePaths.h"

#include <cstdlib>

namespace lumidor_test {

std::string sourcePath(const std::string& relative) {
  std::string path = LUMIDOR_SOURCE_DIR;
  if (!relative.empty()) path += "/" + relative;
  return path;
}

std::string appProgram() { return LUMIDOR_APP_PROGRAM; }

std::string mpvEngineModule() { return LUMIDOR_MPV_ENGINE_MODULE; }

std::string picturesFolder() {
  if (const char* folder = std::getenv("LUMIDOR_TEST_PICTURES"); folder && *folder) return folder;
  return std::string(LUMIDOR_TEST_BINARY_DIR) + "/test-pictures";
}

}  // namespace lumidor_test
