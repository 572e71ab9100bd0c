// The server configuration answer: configuration keys the operator overrides.
#include "sim/Middleware.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>

namespace lumidor::sim {

void installConfigurationRoutes(Middleware& sim) {
  Catalogue& catalogue = sim.catalogue();
  sim.addEndpoint("GET", "CONFIGURATION_URL", "", [&catalogue](const Request& r) {
    return Response::json(Catalogue::publicView(catalogue.configuration(), r.server));
  });
}

}  // namespace lumidor::sim
