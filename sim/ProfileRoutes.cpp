// Profiles of the signed-in subscriber, and the pictures they can choose.
#include "sim/Middleware.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>

namespace lumidor::sim {

void installProfileRoutes(Middleware& sim) {
  Catalogue& catalogue = sim.catalogue();

  sim.addEndpoint("GET", "PROFILES_URL", "", [&catalogue](const Request& r) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& profile : catalogue.householdProfiles(r.session->householdId)) {
      list.push_back(Catalogue::publicView(profile, r.server));
    }
    return Response::json({{"list", std::move(list)}});
  });

  sim.addEndpoint("GET", "PROFILES_URL", "/{profileId}", [&catalogue](const Request& r) {
    const auto id = r.pathInt("profileId");
    const auto profile = id ? catalogue.profile(*id) : std::nullopt;
    if (!profile || catalogue.householdOfProfile(*id) != r.session->householdId) {
      return Response::error(404, ErrorCode::NotFound, "Profile not found",
                             "No profile " + r.pathParams.at("profileId") + " for this subscriber");
    }
    return Response::json({{"list", nlohmann::json::array({Catalogue::publicView(*profile, r.server)})}});
  });

  sim.addEndpoint("GET", "AVATARS_URL", "", [&catalogue](const Request& r) {
    return Response::json(Catalogue::publicView(catalogue.avatars(), r.server));
  });
}

}  // namespace lumidor::sim
