#pragma once

namespace lumidor {

// Creates the long-lived managers in their fixed order at launch and warms
// the caches after every successful sign-in.
class KLInitializationManager {
 public:
  static KLInitializationManager& sharedInstance();

  // The five post-sign-in fetches, one after another, results ignored.
  void postLoginFetching();

 private:
  KLInitializationManager();
};

}  // namespace lumidor
