#include "pipeline/KolURLProtocol.h"

namespace lumidor {

bool KolURLProtocol::canInitWithRequest(const platform::net::URLRequest&) { return false; }

std::shared_ptr<platform::net::URLProtocolClass> KolURLProtocol::protocolClass() {
  static auto cls = platform::net::URLProtocolClassOf<KolURLProtocol>::make();
  return cls;
}

void KolURLProtocol::startLoading() {}
void KolURLProtocol::stopLoading() {}

}  // namespace lumidor
