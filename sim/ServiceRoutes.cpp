// Service endpoints outside the record domains: the statistics upload, the
// theme package and the signing of media resources.
#include "sim/Middleware.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace lumidor::sim {

namespace {

// The package's stamp. A client that sends it back in If-Modified-Since
// gets 304 without a body.
constexpr const char* kThemeLastModified = "Mon, 01 Dec 2025 10:00:00 GMT";

// An empty zip archive: only the end-of-central-directory record.
std::string emptyZip() { return std::string("PK\x05\x06", 4) + std::string(18, '\0'); }

long long nowMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void installServiceRoutes(Middleware& sim) {
  // Statistics: one form field "data" holding a JSON array of events.
  sim.addEndpoint("POST", "core.statistics.URL", "", [](const Request& r) {
    if (!r.hasParam("data")) return Response::error(400, ErrorCode::BadRequest, "Bad request", "Missing data");
    const auto events = nlohmann::json::parse(r.param("data"), nullptr, false);
    if (events.is_discarded() || !events.is_array()) {
      return Response::error(400, ErrorCode::BadRequest, "Bad request", "data is not a JSON array");
    }
    return Response::empty(204);
  });

  // The theme package: unsigned, unversioned, per region ("default" when
  // the client knows none) and screen scale (1 or 2).
  Catalogue& catalogue = sim.catalogue();
  sim.addEndpoint(
      "GET", "THEME_URL", "",
      [&catalogue](const Request& r) {
        const std::string region = r.pathParams.count("regionId") ? r.pathParams.at("regionId") : "";
        const auto regionNumber = r.pathInt("regionId");
        if (region != "default" && (!regionNumber || !catalogue.hasRegion(*regionNumber))) {
          return Response::error(404, ErrorCode::NotFound, "Not found", "No theme for region " + region);
        }
        const std::string scale = r.pathParams.count("scale") ? r.pathParams.at("scale") : "";
        if (scale != "1" && scale != "2") {
          return Response::error(404, ErrorCode::NotFound, "Not found", "No theme at scale " + scale);
        }
        Response out = r.header("If-Modified-Since") == kThemeLastModified
                           ? Response::empty(304)
                           : Response::text(emptyZip(), "application/zip");
        out.headers.emplace_back("Last-Modified", kThemeLastModified);
        return out;
      },
      RouteOptions{Auth::None, false});

  // Media signing: a media resource's unsigned source address answers the
  // signed address and its expiry.
  sim.addRoute("GET", "/restapi/media/{mediaId}/source", [](const Request& r) {
    const std::string id = r.pathParams.at("mediaId");
    const std::string token = std::to_string(std::hash<std::string>{}(id + r.session.value_or(Session{}).tokenKey));
    return Response::json({{"url", r.server + "/streams/" + percentEncode(id) + "/index.m3u8?token=" + token},
                           {"expiresAt", nowMilliseconds() + 3600 * 1000}});
  });
}

}  // namespace lumidor::sim
