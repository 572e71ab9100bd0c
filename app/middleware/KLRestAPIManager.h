#pragma once
#include <optional>

#include "platform/base/Any.h"

namespace lumidor {

// One operation per middleware request kind. Least form for now: the
// session check and the configuration request; the request executor, the
// request classes and the other operations come with the request layer.
class KLRestAPIManager {
 public:
  static KLRestAPIManager& sharedInstance();

  // True when the user manager has a current user; otherwise logs at error
  // level that an API call was tried without a session.
  bool checkIfValidSession() const;

  // The middleware's configuration answer (a flat dictionary of
  // configuration keys), or nothing. Session-guarded: without a current
  // user nothing is sent.
  std::optional<platform::base::Dictionary> requestConfiguration();

 private:
  KLRestAPIManager() = default;
};

}  // namespace lumidor
