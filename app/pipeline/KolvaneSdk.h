#pragma once
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"

namespace lumidor {

class KLDeviceManager;
class KLUserManager;

// The newer request road's one entry point. For now it keeps the signed-in
// user's data its requests will carry; the road's queue and APIs join it
// later. Its diagnostic lines go to the app's console.
class KolvaneSdk {
 public:
  // What the road's requests say about the signed-in user.
  struct UserData {
    std::string userId;    // the profile id, in decimal
    std::string regionId;  // the region id, in decimal
    std::string deviceUid;
    platform::base::Any ageRating;
    std::string language;  // the profile's ISO code, "en" when it has none
    bool operator==(const UserData&) const = default;
  };

  static KolvaneSdk& sharedInstance();

  // Absent until the first sign-in that found a complete profile; kept
  // after a sign-out until the next sign-in.
  std::optional<UserData> userData() const;
  void setUserData(std::optional<UserData> userData);

  // Reads the shared user and device managers (the arguments only say who
  // calls): the active profile's id, region, age rating and language and
  // the device's id. When one of them is missing it prints
  // "Failed to set UserData on KolvaneSdk! Requests might fail." and keeps
  // the data it had. Any thread.
  void setUserDataWithUserManager(KLUserManager& userManager, KLDeviceManager& deviceManager);

  // Forgets what the app keeps of the middleware's answers: for now the
  // cache manager's memory cache and file store (the road's own stores join
  // it with the road). Any thread.
  void clearAllCache();

 private:
  KolvaneSdk() = default;
  mutable std::mutex mutex_;
  std::optional<UserData> userData_;
};

}  // namespace lumidor
