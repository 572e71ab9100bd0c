#pragma once
#include <string>

namespace lumidor {

// The OAuth 1.0 consumer every signed request is made with: the key and
// secret the operator's configuration names (getConsumer of the
// configuration manager makes a new one on every call).
struct KLOAuthConsumer {
  std::string key;
  std::string secret;

  bool operator==(const KLOAuthConsumer&) const = default;
};

}  // namespace lumidor
