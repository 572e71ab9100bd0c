#pragma once
#include <cstdint>

#include "platform/ui/TabBarController.h"

namespace pavkit {

// True while a tab-bar show or hide animation runs (main thread only).
extern bool tabBarIsInTransition;

// Shows the controller's tab bar (made visible at once) or hides it (hidden
// when the animation ends): over 0.3 s when animated, else 0 s, each tab bar
// among the direct subviews of the controller's view moves 49 points (up to
// show, down to hide) and every other direct subview grows 49 points taller
// to hide, shorter to show. Nothing while an earlier show or hide still
// runs, nor when the bar is already as asked. The flag clears when the
// animation's completion runs.
void showTabBarAnimated(platform::ui::TabBarController& controller, bool animated);
void hideTabBarAnimated(platform::ui::TabBarController& controller, bool animated);

// The app's tab bar controller: its rotation answers are those of its last
// page. Without pages it answers as the platform does.
class PavkitTabBarController : public platform::ui::TabBarController {
 public:
  bool shouldAutorotate() const override;
  std::uint64_t supportedInterfaceOrientations() const override;
  long preferredInterfaceOrientationForPresentation() const override;
};

}  // namespace pavkit
