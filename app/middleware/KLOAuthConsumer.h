#pragma once
#include <string>

namespace lumidor {

// The OAuth 1.0 consumer every signed request is made with: the key and
// secret the operator's configuration names. Least form for now; the
// request signer that uses it comes with the request executor.
struct KLOAuthConsumer {
  std::string key;
  std::string secret;
};

}  // namespace lumidor
