// The simulated middleware: an HTTP server on loopback that speaks the
// middleware's protocol (OAuth 1.0 PIN sign-in, signed requests, versioned
// media type, error bodies, paging) over the catalogue in sim/data, records
// every request and plays faults on request. Tests run it in-process:
//
//   lumidor::sim::Middleware sim;
//   int port = sim.start();            // an ephemeral port on 127.0.0.1
//   sim.addFault("GET", "PROFILES_URL", Fault::withStatus(503));
//   ... drive the client ...
//   auto seen = sim.requests();
//   sim.stop();                        // also done by the destructor
#pragma once

#include "sim/Catalogue.h"
#include "sim/Fault.h"
#include "sim/Http.h"
#include "sim/RouteTable.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumidor::sim {

class PushChannel;
class Streams;

struct RecordedRequest {
  std::string method;
  std::string path;   // as sent, without the query
  std::string query;  // as sent, without "?"
  HeaderList headers; // in the order the server library keeps them, names in the client's case
  std::string body;
  std::string route;  // name of the route that took it, "" when none did
  int status = 0;     // the status answered; 0 while pending or when the connection was dropped

  std::string header(std::string_view name) const;  // "" when absent; names compare without case
  bool hasHeader(std::string_view name) const;
  std::multimap<std::string, std::string> queryParams() const;  // decoded
  std::multimap<std::string, std::string> formParams() const;   // decoded body pairs
};

class Middleware {
 public:
  // The catalogue folder and the configuration keys of this checkout.
  static std::string defaultDataDir();
  static std::string defaultConfigurationFile();
  // Where the generated test streams are kept: LUMIDOR_MEDIA_CACHE, else
  // the build folder's sim-media.
  static std::string defaultMediaDir();

  struct Options {
    std::string dataDir = defaultDataDir();
    std::string configurationFile = defaultConfigurationFile();
    std::string mediaDir = defaultMediaDir();
    std::string host = "127.0.0.1";
    bool logRequests = false;  // one line per request on stderr
    // Every GET route answers the caching headers a real middleware sends
    // (sim/CachePolicy.h), unless its own options or setMaxAge say otherwise.
    // The program turns it on; tests ask for it where they test caching,
    // and otherwise switch caching per route with setMaxAge.
    bool endpointCaching = false;
    // The guide's perspective the theme package chooses ("epg-orientation",
    // 1 to 4); 0 serves data/theme/theme.json's own.
    int epgOrientation = 0;
  };

  // How a wrong PIN is answered by the authorisation step.
  enum class PinErrorStyle {
    HtmlPage,    // the sign-in page with its error element holding 64
    JsonErrors,  // an error body with error code 8
  };

  Middleware();
  explicit Middleware(Options options);
  ~Middleware();
  Middleware(const Middleware&) = delete;
  Middleware& operator=(const Middleware&) = delete;

  // Binds `port` (0: any free one), serves on background threads and answers
  // the bound port. Throws std::runtime_error when it cannot bind.
  int start(int port = 0);
  // Stops serving, cutting short any delay fault (its request is dropped
  // unanswered); from its start nothing more is answered. Idempotent.
  void stop();
  int port() const;
  std::string baseUrl() const;  // "http://127.0.0.1:PORT"

  Catalogue& catalogue();
  // The catalogue's folder (Options::dataDir).
  const std::string& dataDir() const;
  int epgOrientation() const;
  std::string mediaType() const;  // "application/vnd.kolvane+json;version=N"

  // --- routes -------------------------------------------------------------
  // The configuration file's path for `key` ("PROFILES_URL"), placeholders kept.
  std::optional<std::string> pathTemplate(const std::string& key) const;
  // A route at the configuration value of `key` followed by `suffix`; its name
  // (for faults and records) is key + suffix, e.g. "PROFILES_URL/{profileId}".
  void addEndpoint(const std::string& method, const std::string& key, const std::string& suffix,
                   Handler handler, RouteOptions options = {});
  // A route at a literal path template such as "/test/{id}".
  void addRoute(const std::string& method, const std::string& pathTemplate, Handler handler,
                RouteOptions options = {});

  // --- faults -------------------------------------------------------------
  // `method` may be "*"; `target` is a route name ("PROFILES_URL"), a path
  // template, or an exact request path. Faults apply in the order added.
  void addFault(const std::string& method, const std::string& target, Fault fault);
  void clearFaults();

  // --- what was received --------------------------------------------------
  std::vector<RecordedRequest> requests() const;
  // Requests whose route name, template or path equals `target`.
  std::vector<RecordedRequest> requestsTo(const std::string& target) const;
  void clearRequests();
  // Requests that reached the route (name, "METHOD name", template or exact
  // path), counted from start, not cleared by clearRequests; resetHits zeroes them.
  size_t hitCount(const std::string& target) const;
  void resetHits();
  // Turns HTTP caching on (seconds >= 0) or off (-1) for the GET route of
  // `target` (route name or template), over what its options say.
  void setMaxAge(const std::string& target, int seconds);
  // The lifetimes the running middleware gives its lists (lumidor-sim, the
  // main job): products and subscriptions 300 s, a day's guide 3600 s,
  // the region's channels 900 s and categories 1800 s, and a profile's hidden
  // channels 60 s. Its channel settings keep the endpoint's no-store: the
  // older road reads them whole, and takes a stored answer's 304 for a
  // failure. Tests that set faults leave them off, so a stored answer never
  // hides a fault.
  void useDeployedMaxAges();
  // Options::endpointCaching, switched on a running middleware.
  void setEndpointCaching(bool on);
  // Waits until a finished request satisfies `predicate`; false after `timeout`.
  bool waitForRequest(const std::function<bool(const RecordedRequest&)>& predicate,
                      std::chrono::milliseconds timeout) const;

  // --- sign-in and tokens --------------------------------------------------
  // An access token as if `profileId` had signed in with its PIN (no device registered).
  AccessToken signIn(long long profileId);
  void expireAccessToken(const std::string& tokenKey);
  void expireAllAccessTokens();
  void setPinErrorStyle(PinErrorStyle style);
  PinErrorStyle pinErrorStyle() const;
  // A nonce used twice with the same consumer, token and timestamp is refused (on by default).
  void setNonceCheck(bool on);

  // --- guide data ------------------------------------------------------------
  // Programmes in the guide's form that a day's list carries besides the
  // catalogue's (on the day their start falls in, for their channel): data
  // a faulty middleware sends, such as an end before the start.
  void addGuideProgrammes(const std::vector<nlohmann::json>& programmes);
  std::vector<nlohmann::json> guideProgrammes() const;

  // --- push stream ---------------------------------------------------------
  // The messaging server behind the modes answer (see sim/PushChannel.h);
  // stop() stops it too.
  PushChannel& push();
  // --- media ----------------------------------------------------------------
  // The streams it serves (sim/Streams.h): signature lifetime, stalls.
  Streams& streams();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumidor::sim
