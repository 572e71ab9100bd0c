#pragma once
#include <memory>
#include <string>

namespace platform::ui {
class ViewController;
}

namespace lumidor {

// The app's main storyboard: the splash is its first screen; the four
// segues of the start-up and of sign-out ("showLoginSettings", "showLogin",
// "showAuthorize", "showContainerView") fade to their screens. The sign-in
// screens are made by class name through the class registry, so the
// storyboard needs nothing of them: a screen not registered yet is logged
// and its segue does nothing.
class KLMainStoryboard {
 public:
  static constexpr const char* kName = "Main";

  static void registerStoryboard();

  // The destination of a segue made by class name; nullptr, logged, when no
  // such screen is registered.
  static std::shared_ptr<platform::ui::ViewController> screenNamed(const std::string& className);
};

}  // namespace lumidor
