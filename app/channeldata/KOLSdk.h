// The older SDK facade: the entry point that hands out its store.
#pragma once
#include <memory>

namespace lumidor {

class KOLStore;

// Process-wide. Each read of `store` makes a new store over a new request
// manager (initWithUserManager with the shared user manager), so stores
// share nothing but the memory cache.
class KOLSdk {
 public:
  static KOLSdk& sharedInstance();

  std::shared_ptr<KOLStore> store() const;

 private:
  KOLSdk() = default;
};

}  // namespace lumidor
