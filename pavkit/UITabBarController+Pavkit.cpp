/*
 * Slides a tab bar in or out and answers rotation questions from the last page. Showing and hiding
 * both go through moveTabBar, and one flag serves all controllers: while any bar moves, further
 * requests are dropped, not queued.
 */
#include "pavkit/UITabBarController+Pavkit.h"

#include "platform/ui/TabBar.h"
#include "platform/ui/View.h"

namespace pavkit {

namespace ui = platform::ui;

bool tabBarIsInTransition = false;

namespace {

constexpr double kTabBarTravel = 49;
constexpr double kTabBarAnimationDuration = 0.3;

void moveTabBar(ui::TabBarController& controller, bool show, bool animated) {
  if (tabBarIsInTransition) return;
  auto bar = controller.tabBar();
  if (show != bar->isHidden()) return;  // already as asked
  // A hidden bar would slide unseen, so showing reveals it before the animation, while hiding
  // waits for the completion.
  if (show) bar->setHidden(false);
  // Raised before the animation is requested: a completion that ran inside the call would
  // otherwise clear it first and leave it stuck at true.
  tabBarIsInTransition = true;
  auto root = controller.view();
  // y grows downwards. To hide, a bar at y 431 moves to 480 and a page 431 high grows to 480,
  // filling the space; showing reverses both.
  const double shift = show ? -kTabBarTravel : kTabBarTravel;
  ui::View::animateWithDuration(
      animated ? kTabBarAnimationDuration : 0,
      [root, shift] {
        for (const auto& subview : root->subviews()) {
          ui::Rect frame = subview->frame();
          if (dynamic_cast<ui::TabBar*>(subview.get())) {
            frame.origin.y += shift;
          } else {
            frame.size.height += shift > 0 ? kTabBarTravel : -kTabBarTravel;
          }
          subview->setFrame(frame);
        }
      },
      [weakBar = std::weak_ptr<ui::TabBar>(bar), show](bool) {
        tabBarIsInTransition = false;
        if (!show) {
          if (auto bar = weakBar.lock()) bar->setHidden(true);
        }
      });
}

}  // namespace

void showTabBarAnimated(ui::TabBarController& controller, bool animated) { moveTabBar(controller, true, animated); }

void hideTabBarAnimated(ui::TabBarController& controller, bool animated) { moveTabBar(controller, false, animated); }

bool PavkitTabBarController::shouldAutorotate() const {
  auto pages = viewControllers();
  return pages.empty() ? TabBarController::shouldAutorotate() : pages.back()->shouldAutorotate();
}

std::uint64_t PavkitTabBarController::supportedInterfaceOrientations() const {
  auto pages = viewControllers();
  return pages.empty() ? TabBarController::supportedInterfaceOrientations()
                       : pages.back()->supportedInterfaceOrientations();
}

long PavkitTabBarController::preferredInterfaceOrientationForPresentation() const {
  auto pages = viewControllers();
  return pages.empty() ? TabBarController::preferredInterfaceOrientationForPresentation()
                       : pages.back()->preferredInterfaceOrientationForPresentation();
}

}  // namespace pavkit
