// Service endpoints outside the record domains: the statistics upload, the
// theme package, the signing of media resources, the fling command to a
// set-top box and the catalogue search.
#include "sim/FilmCatalogue.h"
#include "sim/Middleware.h"
#include "sim/MiddlewareTime.h"
#include "sim/Routes.h"
#include "sim/ZipWriter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumidor::sim {

namespace {

using nlohmann::json;

// The package's stamp. A client that sends it back in If-Modified-Since
// gets 304 without a body.
constexpr const char* kThemeLastModified = "Mon, 01 Dec 2025 10:00:00 GMT";

long long nowMilliseconds() {
  return middlewareNowMs();
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The theme packages, one per screen scale, zipped once from data/theme:
// theme.json with the plain images at scale 1, with the "@2x" images at 2.
struct ThemePackages {
  std::string scale1;
  std::string scale2;
  std::string lastModified = kThemeLastModified;
};

ThemePackages buildThemePackages(const std::string& dataDir, int epgOrientation) {
  const std::string folder = (std::filesystem::path(dataDir) / "theme").string();
  ThemePackages packages;
  if (!std::filesystem::is_directory(folder)) return packages;
  // A chosen guide perspective replaces the file's, written as the file
  // writes it (a number in a string).
  auto chosen = [epgOrientation](std::vector<ZipEntry> entries) {
    if (epgOrientation < 1 || epgOrientation > 4) return entries;
    for (auto& entry : entries) {
      if (entry.name != "theme.json") continue;
      auto theme = json::parse(entry.data);
      theme["epg-orientation"] = std::to_string(epgOrientation);
      entry.data = theme.dump(2);
    }
    return entries;
  };
  packages.scale1 = zipArchive(chosen(zipEntriesOfFolder(folder, [](const std::string& name) {
    return name == "theme.json" || (endsWith(name, ".png") && !endsWith(name, "@2x.png"));
  })));
  packages.scale2 = zipArchive(chosen(zipEntriesOfFolder(folder, [](const std::string& name) {
    return name == "theme.json" || endsWith(name, "@2x.png");
  })));
  // Each perspective's package is another package: a client holding one
  // fetches the other.
  if (epgOrientation >= 1 && epgOrientation <= 4)
    packages.lastModified = "Mon, 01 Dec 2025 10:0" + std::to_string(epgOrientation) + ":00 GMT";
  return packages;
}

json readJsonFile(const std::string& dataDir, const char* name) {
  const auto path = std::filesystem::path(dataDir) / name;
  std::ifstream in(path);
  if (!in) return json::array();
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::vector<std::string> splitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, ',')) parts.push_back(part);
  return parts;
}

bool containsText(const json& value, const std::string& needle) {
  if (value.is_string()) return lowered(value.get<std::string>()).find(needle) != std::string::npos;
  if (value.is_array()) {
    return std::any_of(value.begin(), value.end(), [&](const json& v) { return containsText(v, needle); });
  }
  return false;
}

// The texts a criterion searches in a hit.
json fieldOf(const json& hit, const std::string& criterion) {
  const bool isProgram = hit.value("type", "") == "PROGRAM";
  const json& record = isProgram ? hit.value("program", json::object()) : hit.value("contentInfo", json::object());
  const json details = record.value("details", json::object());
  if (criterion == "NAME") return record.value("title", json());
  if (criterion == "DESCRIPTION") return isProgram ? record.value("description", json()) : details.value("description", json());
  if (criterion == "GENRE") return isProgram ? record.value("genres", json()) : details.value("genres", json());
  if (criterion == "CAST") return isProgram ? json() : details.value("actors", json());
  return json();
}

// The signed-in profile may only reach its own region and user paths.
bool pathMatchesSession(const Request& r) {
  const auto region = r.pathInt("regionId");
  const auto user = r.pathInt("userId");
  return r.session && region && user && *region == r.session->regionId && *user == r.session->profileId;
}

}  // namespace

void installServiceRoutes(Middleware& sim) {
  Catalogue& catalogue = sim.catalogue();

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
  // the client knows none) and screen scale (1 or 2). A test that needs a
  // package of its own (say, one with a "../" entry) serves it with a fault:
  //   sim.addFault("GET", "THEME_URL",
  //                Fault::withStatus(200, zipArchive({{"../x.png", "..."}}), "application/zip"));
  auto packages = std::make_shared<const ThemePackages>(buildThemePackages(sim.dataDir(), sim.epgOrientation()));
  sim.addEndpoint(
      "GET", "THEME_URL", "",
      [&catalogue, packages](const Request& r) {
        const std::string region = r.pathParams.count("regionId") ? r.pathParams.at("regionId") : "";
        const auto regionNumber = r.pathInt("regionId");
        if (region != "default" && (!regionNumber || !catalogue.hasRegion(*regionNumber))) {
          return Response::error(404, ErrorCode::NotFound, "Not found", "No theme for region " + region);
        }
        const std::string scale = r.pathParams.count("scale") ? r.pathParams.at("scale") : "";
        if (scale != "1" && scale != "2") {
          return Response::error(404, ErrorCode::NotFound, "Not found", "No theme at scale " + scale);
        }
        Response out = r.header("If-Modified-Since") == packages->lastModified
                           ? Response::empty(304)
                           : Response::text(scale == "1" ? packages->scale1 : packages->scale2, "application/zip");
        out.headers.emplace_back("Last-Modified", packages->lastModified);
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

  // A command for a set-top box of the subscriber: `command` one of the
  // command words, `device_id` the box's deviceUid (else the household's
  // first box), `arguments` comma-separated. A box that cannot take it
  // answers state "failed".
  sim.addEndpoint("GET", "COMMAND_INVOKE_URL", "", [&catalogue](const Request& r) {
    if (!pathMatchesSession(r)) return Response::error(403, ErrorCode::Forbidden, "Forbidden", "Not your profile");
    static const std::set<std::string> commands{"live-channel-change", "vod-movie-playout", "recording-playout"};
    const std::string command = r.param("command");
    if (!commands.count(command)) return Response::badRequest("Unknown command " + command);
    const auto arguments = r.hasParam("arguments") ? splitCommas(r.param("arguments")) : std::vector<std::string>{};
    if (command != "live-channel-change" && arguments.empty()) return Response::badRequest(command + " needs arguments");

    std::optional<json> box;
    for (const auto& device : catalogue.householdDevices(r.session->householdId)) {
      if (device.value("consumerType", "") != "STB") continue;
      if (!r.hasParam("device_id") || device.value("deviceUid", "") == r.param("device_id")) {
        box = device;
        break;
      }
    }
    if (!box) return Response::json({{"state", "failed"}, {"message", "No such set-top box"}});
    return Response::json({{"state", "success"}, {"deviceId", (*box)["deviceId"]}, {"command", command}});
  });

  // The catalogue search over data/search.json: `query` (required) matched
  // without case in the fields of `search_criteria` (NAME, DESCRIPTION,
  // GENRE, CAST; all when none), narrowed by `search_type` (PROGRAM, MOVIE,
  // INFO). The answer is the array of hits. When NAME is searched, the film
  // catalogue's films whose title holds the query follow as MOVIE hits
  // (their content infos are the store's, so their products can be found).
  auto hits = std::make_shared<const json>(readJsonFile(sim.dataDir(), "search.json"));
  sim.addEndpoint("GET", "SEARCH_URL", "", [hits](const Request& r) {
    if (!pathMatchesSession(r)) return Response::error(403, ErrorCode::Forbidden, "Forbidden", "Not your profile");
    if (!r.hasParam("query") || r.param("query").empty()) return Response::badRequest("Missing query");
    const std::string needle = lowered(r.param("query"));
    const std::string type = r.param("search_type");
    if (!type.empty() && type != "PROGRAM" && type != "MOVIE" && type != "INFO") {
      return Response::badRequest("Unknown search type " + type);
    }
    std::vector<std::string> criteria{"NAME", "DESCRIPTION", "GENRE", "CAST"};
    if (r.hasParam("search_criteria")) {
      criteria = splitCommas(r.param("search_criteria"));
      for (const auto& c : criteria) {
        if (c != "NAME" && c != "DESCRIPTION" && c != "GENRE" && c != "CAST") return Response::badRequest("Unknown criterion " + c);
      }
    }
    json answer = json::array();
    for (const json& hit : *hits) {
      if (!type.empty() && hit.value("type", "") != type) continue;
      const bool matches = std::any_of(criteria.begin(), criteria.end(),
                                       [&](const std::string& c) { return containsText(fieldOf(hit, c), needle); });
      if (!matches) continue;
      json shown = Catalogue::publicView(hit, r.server);
      // The data's programmes keep their times of day on the guide's own
      // days: yesterday's evening, whatever the clock, so a catch-up hit is
      // dated as the guide dates it (not the day the data was written).
      if (auto program = shown.find("program"); program != shown.end() && program->contains("start") &&
                                                 (*program)["start"].is_number_integer()) {
        constexpr long long kDay = 24LL * 3600 * 1000;
        const long long start = (*program)["start"].get<long long>();
        const long long yesterday = (nowMilliseconds() / kDay - 1) * kDay;
        (*program)["start"] = yesterday + (start % kDay + kDay) % kDay;
      }
      answer.push_back(std::move(shown));
    }
    if ((type.empty() || type == "MOVIE") && std::find(criteria.begin(), criteria.end(), "NAME") != criteria.end()) {
      for (const Film& film : FilmCatalogue::films()) {
        if (lowered(film.title).find(needle) == std::string::npos) continue;
        answer.push_back(Catalogue::publicView(
            json{{"type", "MOVIE"}, {"contentInfo", FilmCatalogue::contentInfo(film, true)}}, r.server));
      }
    }
    return Response::json(answer);
  });
}

}  // namespace lumidor::sim
