#pragma once
#include <memory>

#include "platform/base/Any.h"

namespace lumidor {

class KLUser;

// The owner of the subscriber's profiles on this device. Least form for
// now: the two questions every other part asks. Until profiles can be
// signed in there is no active profile and no region.
class KLUserManager {
 public:
  static KLUserManager& sharedInstance();

  // The active profile; nullptr when none is active.
  std::shared_ptr<KLUser> getCurrentUser() const;
  // The subscriber's region id (a number); Null when unknown.
  platform::base::Any getRegion() const;

 private:
  KLUserManager() = default;
};

}  // namespace lumidor
