#pragma once
#include <functional>

namespace lumidor {

// What follows a profile's sign-in, from whichever screen signed it in: the
// fetching the app does for the new profile. The app's start-up sits above
// the screens and installs it when the program starts.
class KLAfterSignIn {
 public:
  static std::function<void()>& fetching();
  // Runs the installed fetching; nothing without one.
  static void run();
};

}  // namespace lumidor
