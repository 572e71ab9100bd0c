/*
 * Turns path templates into literal and placeholder pieces and finds the route that fits a
 * request's method and path. addEndpoint resolves a configuration key to a template and hands it
 * to addPath, which cuts it up and appends the finished route under the mutex. match copies the
 * route list under the same mutex, then tests each route and keeps the most literal one. The
 * endpoint map is filled at construction and only read afterwards, so it needs no lock.
 */
#include "sim/RouteTable.h"

#include <algorithm>
#include <stdexcept>

namespace lumidor::sim {

namespace {

// The path of a configured address: without its origin, whether written out
// ("http://host:port/...") or named by the placeholder the app fills with the
// middleware's address ("{server}/...").
std::string stripOrigin(const std::string& value) {
  static const std::string server = "{server}";
  if (value.starts_with(server)) return value.size() == server.size() ? std::string("/") : value.substr(server.size());
  const size_t scheme = value.find("://");
  if (scheme == std::string::npos) return value;
  const size_t slash = value.find('/', scheme + 3);
  return slash == std::string::npos ? std::string("/") : value.substr(slash);
}

// Recursive matcher for the pieces from `i` on against the path from `at` on. `params` is filled
// only while a successful match unwinds, so failed attempts leave nothing in it.
bool matchPieces(const std::vector<Route::Piece>& pieces, size_t i, const std::string& path, size_t at,
                 std::map<std::string, std::string>& params) {
  if (i == pieces.size()) return at == path.size();
  const Route::Piece& piece = pieces[i];
  if (!piece.placeholder) {
    return path.compare(at, piece.text.size(), piece.text) == 0 &&
           matchPieces(pieces, i + 1, path, at + piece.text.size(), params);
  }
  const size_t segmentEnd = std::min(path.find('/', at), path.size());
  // Tries the shortest text first and lengthens it until the rest fits: "{a}.jpg" on "x.y.jpg"
  // tries "x" and "x.", then succeeds with "x.y".
  for (size_t end = at + 1; end <= segmentEnd; ++end) {
    if (matchPieces(pieces, i + 1, path, end, params)) {
      params[piece.text] = percentDecode(path.substr(at, end - at), false);
      return true;
    }
  }
  return false;
}

}  // namespace

RouteTable::RouteTable(std::map<std::string, std::string> endpoints) : endpoints_(std::move(endpoints)) {}

std::optional<std::string> RouteTable::pathTemplate(const std::string& key) const {
  auto it = endpoints_.find(key);
  // The exact key wins; the "local." form is looked up only when the exact key is absent, not when
  // its value is empty.
  if (it == endpoints_.end()) it = endpoints_.find("local." + key);
  if (it == endpoints_.end() || it->second.empty()) return std::nullopt;
  return stripOrigin(it->second);
}

void RouteTable::addEndpoint(const std::string& method, const std::string& key, const std::string& suffix,
                             RouteOptions options, Handler handler) {
  const auto base = pathTemplate(key);
  if (!base) throw std::invalid_argument("configuration key without a path: " + key);
  addPath(method, *base + suffix, options, std::move(handler), key + suffix);
}

void RouteTable::addPath(const std::string& method, const std::string& pathTemplate, RouteOptions options,
                         Handler handler, std::string name) {
  auto route = std::make_shared<Route>();
  route->method = method;
  route->name = name.empty() ? pathTemplate : std::move(name);
  route->pattern = pathTemplate;
  route->options = options;
  route->handler = std::move(handler);

  size_t at = 0;
  while (at < pathTemplate.size()) {
    const size_t open = pathTemplate.find('{', at);
    // A "{" that is never closed makes the rest literal text. "/a/{id}.jpg" becomes "/a/", id and
    // ".jpg", with literalLength 7 and placeholderCount 1.
    const size_t close = open == std::string::npos ? std::string::npos : pathTemplate.find('}', open);
    const size_t literalEnd = close == std::string::npos ? pathTemplate.size() : open;
    if (literalEnd > at) {
      route->pieces.push_back({false, pathTemplate.substr(at, literalEnd - at)});
      route->literalLength += literalEnd - at;
    }
    if (close == std::string::npos) break;
    route->pieces.push_back({true, pathTemplate.substr(open + 1, close - open - 1)});
    ++route->placeholderCount;
    at = close + 1;
  }

  std::lock_guard lock(mutex_);
  routes_.push_back(std::move(route));
}

RouteMatch RouteTable::match(const std::string& method, const std::string& path) const {
  std::vector<std::shared_ptr<const Route>> routes;
  {
    std::lock_guard lock(mutex_);
    // Copying the shared pointers lets matching run without the lock.
    routes = routes_;
  }
  RouteMatch best;
  for (const auto& route : routes) {
    std::map<std::string, std::string> params;
    if (!matchPieces(route->pieces, 0, path, 0, params)) continue;
    if (route->method != method) {
      best.otherMethodMatches = true;
      continue;
    }
    // Fewer placeholders win, then longer literal text; on a full tie the route added first stays.
    const bool better = !best.route || route->placeholderCount < best.route->placeholderCount ||
                        (route->placeholderCount == best.route->placeholderCount &&
                         route->literalLength > best.route->literalLength);
    if (!better) continue;
    best.route = route;
    best.pathParams = std::move(params);
  }
  if (best.route) best.otherMethodMatches = false;
  return best;
}

}  // namespace lumidor::sim
