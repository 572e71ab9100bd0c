// The devices registered by the signed-in subscriber.
#include "sim/Middleware.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>

namespace lumidor::sim {

void installDeviceRoutes(Middleware& sim) {
  Catalogue& catalogue = sim.catalogue();
  sim.addEndpoint("GET", "DEVICE_LIST_URL", "", [&catalogue](const Request& r) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& device : catalogue.householdDevices(r.session->householdId)) {
      list.push_back(Catalogue::publicView(device, r.server));
    }
    return Response::json(list);
  });
}

}  // namespace lumidor::sim
