// The messaging modes and the long-lived push stream. The stream itself is
// served by the push channel's own listener (sim/PushChannel.h); the modes
// answer names its address.
#include "sim/Middleware.h"
#include "sim/PushChannel.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>

namespace lumidor::sim {

void installPushRoutes(Middleware& sim) {
  sim.addEndpoint("GET", "MESSAGING_OPTIONS_URL", "",
                  [&sim](const Request& r) { return Response::json(sim.push().modes(r.server)); });
}

}  // namespace lumidor::sim
