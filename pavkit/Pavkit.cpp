#include "pavkit/Pavkit.h"

namespace pavkit {

const char* libraryVersion() { return "1.0.0"; }

}  // namespace pavkit
