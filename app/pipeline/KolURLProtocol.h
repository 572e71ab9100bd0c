#pragma once
#include <memory>

#include "platform/net/URLProtocol.h"

namespace lumidor {

// The caching URL protocol: registered at launch and named by every session
// of both request layers, it answers middleware GET requests from the HTTP
// cache of the record database while a stored answer is fresh. Until that
// cache exists it takes no request, so everything goes to the network.
class KolURLProtocol : public platform::net::URLProtocol {
 public:
  using platform::net::URLProtocol::URLProtocol;

  static bool canInitWithRequest(const platform::net::URLRequest& request);
  // The class object the URL loading system and sessions are given.
  static std::shared_ptr<platform::net::URLProtocolClass> protocolClass();

  void startLoading() override;
  void stopLoading() override;
};

}  // namespace lumidor
