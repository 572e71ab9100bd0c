/*
 * Keeps the process-wide list of protocol classes and the marks a request carries. Registering,
 * unregistering and listing share one list under one mutex, and a listing is a copy, so its reader
 * asks the classes without holding the lock. The marks live in the request itself and take no
 * lock.
 */
#include "platform/net/URLProtocol.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace platform::net {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<URLProtocolClass>> classes;  // in registration order
};

Registry& registry() {
  static Registry* r = new Registry();  // sessions may consult it while the process exits
  return *r;
}

}  // namespace

bool URLProtocolClass::requestIsCacheEquivalent(const URLRequest& a, const URLRequest& b) const {
  return a.url() == b.url() && a.httpMethod() == b.httpMethod();
}

URLProtocol::URLProtocol(URLRequest request, std::shared_ptr<const CachedURLResponse> cachedResponse,
                         std::shared_ptr<URLProtocolClient> client)
    : request_(std::move(request)), cachedResponse_(std::move(cachedResponse)), client_(std::move(client)) {}

URLProtocol::~URLProtocol() = default;

bool URLProtocol::registerClass(std::shared_ptr<URLProtocolClass> protocolClass) {
  if (!protocolClass) return false;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Erasing first keeps a class in the list once and moves it to the end: with A, B held,
  // registering A again gives B, A, which registeredClasses returns as A, B.
  std::erase(r.classes, protocolClass);
  r.classes.push_back(std::move(protocolClass));
  return true;
}

void URLProtocol::unregisterClass(const std::shared_ptr<URLProtocolClass>& protocolClass) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Matches the pointer, not the type: another object of the same class stays, and an unknown one
  // changes nothing.
  std::erase(r.classes, protocolClass);
}

std::vector<std::shared_ptr<URLProtocolClass>> URLProtocol::registeredClasses() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return {r.classes.rbegin(), r.classes.rend()};
}

std::optional<base::Any> URLProtocol::propertyForKey(std::string_view key, const URLRequest& request) {
  // Returns a copy, so the value outlives later changes to the request.
  if (const base::Any* v = request.properties().find(key)) return *v;
  return std::nullopt;
}

void URLProtocol::setProperty(base::Any value, std::string_view key, URLRequest& request) {
  request.properties().set(std::string(key), std::move(value));
}

void URLProtocol::removeProperty(std::string_view key, URLRequest& request) { request.properties().erase(key); }

}  // namespace platform::net
