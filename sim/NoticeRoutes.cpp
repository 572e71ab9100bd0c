// The remote-log sink and the operator notifications. Both sit outside the
// middleware's signed API: no signature, no versioned media type.
#include "sim/Middleware.h"
#include "sim/Notices.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cstdio>

namespace lumidor::sim {

std::string md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

nlohmann::json operatorNotifications() {
  using nlohmann::json;
  return json::array({
      json{{"start", 1577836800000.0},  // 2020-01-01
           {"end", 4102444799000.0},    // 2099-12-31
           {"oneTime", true},
           {"blocking", false},
           {"content", json::array({json{{"language", "en"}, {"text", "Welcome to Lumidor TV!"}},
                                    json{{"language", "sl"}, {"text", "Dobrodošli v Lumidor TV!"}}})},
           {"versionIosStart", 0},
           {"versionIosEnd", 0}},
      json{{"start", 1546300800000.0},  // 2019-01-01
           {"end", 1546387200000.0},    // 2019-01-02
           {"oneTime", false},
           {"blocking", true},
           {"content", json::array({json{{"language", "en"}, {"text", "Service maintenance in progress."}},
                                    json{{"language", "sl"}, {"text", "Vzdrževanje storitve."}}})},
           {"versionIosStart", 0},
           {"versionIosEnd", 0}},
  });
}

namespace {

// The list's path as the configuration answer names it ("{server}/..."),
// so the app's address and the route agree by data.
std::string notificationsPath(const Catalogue& catalogue) {
  const auto configuration = catalogue.configuration();
  auto it = configuration.find("local.OPERATOR_NOTIFICATIONS_URL");
  if (it == configuration.end() || !it->is_string()) return kOperatorNotificationsPath;
  std::string value = it->get<std::string>();
  const std::string server = "{server}";
  if (value.rfind(server, 0) == 0) value.erase(0, server.size());
  const size_t scheme = value.find("://");
  if (scheme != std::string::npos) {
    const size_t slash = value.find('/', scheme + 3);
    value = slash == std::string::npos ? "/" : value.substr(slash);
  }
  return value.empty() || value.front() != '/' ? std::string(kOperatorNotificationsPath) : value;
}

}  // namespace

void installNoticeRoutes(Middleware& sim) {
  const RouteOptions open{Auth::None, false};

  // The remote log: a form with device, token, param, log and c. A token
  // that does not prove the salt is refused; every upload is recorded.
  sim.addRoute(
      "POST", kRemoteLogPath,
      [](const Request& r) {
        for (const char* field : {"device", "token", "param", "log", "c"}) {
          if (!r.hasParam(field)) return Response::text(std::string("missing ") + field + "\n", "text/plain", 400);
        }
        if (r.param("token") != md5Hex(r.param("param") + kRemoteLogSalt)) {
          return Response::text("bad token\n", "text/plain", 403);
        }
        return Response::text("OK\n", "text/plain", 200);
      },
      open);

  // Under its configuration key where the app's addresses name the same
  // path, so the list answers with that key's caching headers.
  const std::string path = notificationsPath(sim.catalogue());
  auto notices = [](const Request&) { return Response::json(operatorNotifications()); };
  if (sim.pathTemplate("OPERATOR_NOTIFICATIONS_URL") == path) {
    sim.addEndpoint("GET", "OPERATOR_NOTIFICATIONS_URL", "", notices, open);
  } else {
    sim.addRoute("GET", path, notices, open);
  }
}

}  // namespace lumidor::sim
