// The devices registered by the signed-in subscriber: the list, removing
// one and renaming one. Changes are kept in the catalogue.
#include "sim/Middleware.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace lumidor::sim {
namespace {

using nlohmann::json;

// A device of the signed-in subscriber named by the {deviceId} placeholder.
std::optional<json> deviceOfSession(Catalogue& catalogue, const Request& r) {
  const auto id = r.pathInt("deviceId");
  if (!id) return std::nullopt;
  auto device = catalogue.device(*id);
  // A device of another household gives the same nullopt as an unknown id, so both end in the same
  // 404 and the answer does not tell them apart.
  if (!device || device->value("_household", 0) != r.session->householdId) return std::nullopt;
  return device;
}

Response noDevice(const Request& r) {
  return Response::error(404, ErrorCode::NotFound, "Device not found",
                         "No device " + r.pathParams.at("deviceId") + " for this subscriber");
}

}  // namespace

void installDeviceRoutes(Middleware& sim) {
  Catalogue& catalogue = sim.catalogue();

  sim.addEndpoint("GET", "DEVICE_LIST_URL", "", [&catalogue](const Request& r) {
    json list = json::array();
    for (const auto& device : catalogue.householdDevices(r.session->householdId)) {
      list.push_back(Catalogue::publicView(device, r.server));
    }
    return Response::json(list);
  });

  sim.addEndpoint("DELETE", "DEVICE_LIST_URL", "/{deviceId}", [&catalogue](const Request& r) {
    // removeDevice is given a bare id, so whether the device belongs to this household must be
    // settled here, before the call.
    const auto device = deviceOfSession(catalogue, r);
    if (!device) return noDevice(r);
    catalogue.removeDevice((*device)["deviceId"].get<long long>());
    return Response::empty(204);
  });

  // Renames a device: ?device_desc=<new name>.
  sim.addEndpoint("PUT", "DEVICE_UPDATE_URL", "", [&catalogue](const Request& r) {
    const auto device = deviceOfSession(catalogue, r);
    if (!device) return noDevice(r);
    const std::string description = r.param("device_desc");
    // Tested after the device lookup, so an unknown device answers 404 even when the name is empty
    // too. An empty name does not reach the stored record.
    if (description.empty()) {
      return Response::error(400, ErrorCode::BadRequest, "Bad request", "device_desc must name the device");
    }
    // `device` is a copy, so the new name has to be written through the callback, which receives
    // the stored record. An empty result is answered like a missing device.
    const auto saved = catalogue.updateDevice((*device)["deviceId"].get<long long>(),
                                              [&](json& stored) { stored["deviceDescription"] = description; });
    if (!saved) return noDevice(r);
    return Response::json(Catalogue::publicView(*saved, r.server));
  });
}

}  // namespace lumidor::sim
