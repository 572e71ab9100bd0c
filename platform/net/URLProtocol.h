#pragma once
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

// Custom URL protocols, as the platform lets an app answer requests itself
// (a cache, a fake server): a protocol class decides which requests it takes,
// and an instance per request loads it, reporting to its client.
namespace platform::net {

enum class URLCacheStoragePolicy { allowed, allowedInMemoryOnly, notAllowed };

// A stored answer handed to a protocol instance (sessions keep no HTTP cache
// of their own, so they pass none).
struct CachedURLResponse {
  HTTPURLResponsePtr response;
  Data data;
  URLCacheStoragePolicy storagePolicy = URLCacheStoragePolicy::allowed;
};

// What a protocol instance reports to. The calls may come from any thread.
// A second response head replaces the first as long as no data followed;
// anything after didFinishLoading or didFailWithError is ignored.
class URLProtocolClient {
 public:
  virtual ~URLProtocolClient() = default;
  virtual void didReceiveResponse(HTTPURLResponsePtr response, URLCacheStoragePolicy policy) = 0;
  virtual void didLoadData(const Data& data) = 0;
  virtual void didFinishLoading() = 0;
  virtual void didFailWithError(ErrorPtr error) = 0;
};

class URLProtocol;

// The class side of a protocol: what the platform asks the class before
// making an instance. Register one object per protocol class.
class URLProtocolClass {
 public:
  virtual ~URLProtocolClass() = default;
  virtual bool canInitWithRequest(const URLRequest& request) const = 0;
  virtual URLRequest canonicalRequestForRequest(const URLRequest& request) const { return request; }
  // By default: same URL and method.
  virtual bool requestIsCacheEquivalent(const URLRequest& a, const URLRequest& b) const;
  virtual std::shared_ptr<URLProtocol> makeProtocol(const URLRequest& request,
                                                    std::shared_ptr<const CachedURLResponse> cachedResponse,
                                                    std::shared_ptr<URLProtocolClient> client) const = 0;
};

// A protocol instance. Sessions call startLoading once, then stopLoading once
// when the load ends (finished, failed or cancelled), never at the same time.
// A session that made its delegate queue itself starts the protocol on the
// thread that resumes the task (on its delegate queue when that is the main
// thread) and stops it on its delegate queue, in order with the task's
// callbacks; a session given a queue does both on a serial protocol queue of
// its own.
class URLProtocol : public std::enable_shared_from_this<URLProtocol> {
 public:
  URLProtocol(URLRequest request, std::shared_ptr<const CachedURLResponse> cachedResponse,
              std::shared_ptr<URLProtocolClient> client);
  virtual ~URLProtocol();

  const URLRequest& request() const { return request_; }
  const std::shared_ptr<const CachedURLResponse>& cachedResponse() const { return cachedResponse_; }
  const std::shared_ptr<URLProtocolClient>& client() const { return client_; }

  virtual void startLoading() = 0;
  virtual void stopLoading() = 0;

  // The global registry, consulted by sessions after their configuration's
  // own classes, the class registered last first. Registering a class twice
  // moves it to the front.
  static bool registerClass(std::shared_ptr<URLProtocolClass> protocolClass);
  static void unregisterClass(const std::shared_ptr<URLProtocolClass>& protocolClass);
  static std::vector<std::shared_ptr<URLProtocolClass>> registeredClasses();

  // Marks carried by a request (and its copies). A protocol that passes a
  // request on to the network marks it first, so its canInitWithRequest can
  // decline the marked copy instead of taking it again.
  static std::optional<base::Any> propertyForKey(std::string_view key, const URLRequest& request);
  static void setProperty(base::Any value, std::string_view key, URLRequest& request);
  static void removeProperty(std::string_view key, URLRequest& request);

 private:
  URLRequest request_;
  std::shared_ptr<const CachedURLResponse> cachedResponse_;
  std::shared_ptr<URLProtocolClient> client_;
};

// The class side made from a protocol type's static functions:
//   static bool canInitWithRequest(const URLRequest&);
//   static URLRequest canonicalRequestForRequest(const URLRequest&);            (optional)
//   static bool requestIsCacheEquivalent(const URLRequest&, const URLRequest&); (optional)
// and its constructor (request, cachedResponse, client).
template <class P>
class URLProtocolClassOf : public URLProtocolClass {
 public:
  bool canInitWithRequest(const URLRequest& request) const override { return P::canInitWithRequest(request); }
  URLRequest canonicalRequestForRequest(const URLRequest& request) const override {
    if constexpr (requires { P::canonicalRequestForRequest(request); })
      return P::canonicalRequestForRequest(request);
    else
      return request;
  }
  bool requestIsCacheEquivalent(const URLRequest& a, const URLRequest& b) const override {
    if constexpr (requires { P::requestIsCacheEquivalent(a, b); })
      return P::requestIsCacheEquivalent(a, b);
    else
      return URLProtocolClass::requestIsCacheEquivalent(a, b);
  }
  std::shared_ptr<URLProtocol> makeProtocol(const URLRequest& request,
                                            std::shared_ptr<const CachedURLResponse> cachedResponse,
                                            std::shared_ptr<URLProtocolClient> client) const override {
    return std::make_shared<P>(request, std::move(cachedResponse), std::move(client));
  }
  static std::shared_ptr<URLProtocolClass> make() { return std::make_shared<URLProtocolClassOf<P>>(); }
};

}  // namespace platform::net
