// Routes of the simulated middleware, keyed by method and path template.
// Templates come from the app's configuration file, so a client that fills a
// placeholder wrongly or builds another path finds no route.
#pragma once

#include "sim/Http.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumidor::sim {

enum class Auth {
  None,          // no signature needed (images)
  Consumer,      // signed with the consumer alone (request token, PIN authorisation)
  RequestToken,  // signed with an authorised request token (access token)
  AccessToken,   // signed with a profile's access token (everything else)
  AccessTokenIfSigned,  // open; a request that carries a signature is checked as AccessToken (media origins)
};

struct RouteOptions {
  Auth auth = Auth::AccessToken;
  bool versioned = true;  // the versioned Accept header is required
  int maxAge = -1;        // >= 0: GET answers carry Cache-Control max-age, ETag, Last-Modified and honour conditionals
};

using Handler = std::function<Response(const Request&)>;

struct Route {
  std::string method;
  std::string name;     // "PROFILES_URL/{profileId}"; for plain templates the template itself
  std::string pattern;  // path template, placeholders in braces
  RouteOptions options;
  Handler handler;

  // The template cut into literal text and placeholders; a placeholder
  // matches one or more characters within a path segment.
  struct Piece {
    bool placeholder = false;
    std::string text;  // the literal, or the placeholder's name
  };
  std::vector<Piece> pieces;
  size_t placeholderCount = 0;
  size_t literalLength = 0;
};

struct RouteMatch {
  std::shared_ptr<const Route> route;
  std::map<std::string, std::string> pathParams;
  bool otherMethodMatches = false;  // the path is known, but not for this method
};

class RouteTable {
 public:
  // `endpoints`: configuration key → value, as read from the configuration file.
  explicit RouteTable(std::map<std::string, std::string> endpoints);

  // The configuration file's value of `key` ("PROFILES_URL" or "local.PROFILES_URL"),
  // reduced to its path when it is a full URL; nullopt when absent or empty.
  std::optional<std::string> pathTemplate(const std::string& key) const;

  // A route at the path of configuration key `key` followed by `suffix`;
  // throws std::invalid_argument when the key has no value.
  void addEndpoint(const std::string& method, const std::string& key, const std::string& suffix,
                   RouteOptions options, Handler handler);
  void addPath(const std::string& method, const std::string& pathTemplate, RouteOptions options,
               Handler handler, std::string name = {});

  // The most literal route that matches `path` (raw, percent-encoded).
  RouteMatch match(const std::string& method, const std::string& path) const;

 private:
  std::map<std::string, std::string> endpoints_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<const Route>> routes_;
};

}  // namespace lumidor::sim
