#pragma once
#include <deque>
#include <memory>
#include <optional>

#include "shell/KLBaseViewController.h"

namespace lumidor {

class KLContentViewController;

// The root of the signed-in app: a stack of full-screen child screens, the
// content controller at the bottom and every screen opened later above it.
// Requests to open (push) or close (pop) a screen wait in a queue and are
// carried out one at a time, each with a short fade, strictly in the order
// they came. Sign-out ends here, with the segues back to the profile list or
// to PIN authorisation. Main thread only.
class KLContainerViewController : public KLBaseViewController {
 public:
  // Stack types of a queue entry: 0 pushes; any other value pops.
  static constexpr unsigned long kStackTypePush = 0;
  static constexpr unsigned long kStackTypePop = 1;
  static constexpr double kPushFadeDuration = 0.3;
  static constexpr double kPopFadeDuration = 0.1;

  struct StackEntry {
    unsigned long type = kStackTypePush;
    std::shared_ptr<platform::ui::ViewController> controller;
  };

  // As the storyboard makes it: no theme background picture.
  KLContainerViewController();

  // The top of the stack: the child whose view is on screen.
  const std::shared_ptr<platform::ui::ViewController>& currentDetailViewController() const {
    return currentDetailViewController_;
  }
  // Pending requests, oldest first (the first one is being carried out);
  // nothing once sign-out has torn the stack down.
  const std::optional<std::deque<StackEntry>>& stackQueue() const { return stackQueue_; }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  bool prefersHomeIndicatorAutoHidden() const override { return true; }
  // Escape closes the screen on top of the stack, as its back would; on
  // the main screen it does nothing (the sign-in screens under the
  // container are never gone back to).
  bool accessibilityPerformEscape() override;

  // KLBaseViewControllerDelegate: it presents and dismisses, and the
  // sign-out segues are its own.
  bool respondsTo(Operation operation) const override;
  void presentViewController(const ScreenPtr& controller) override;
  void dismissViewController(const ScreenPtr& controller) override;
  void logoutCurrentUser() override;
  void showAuthorizeScreen() override;
  using platform::ui::ViewController::presentViewController;

  void enqueueViewController(const std::shared_ptr<platform::ui::ViewController>& controller,
                             unsigned long stackType);
  void performQueue();
  void deqeueFirstViewController();
  void pushViewController(const std::shared_ptr<platform::ui::ViewController>& controller);
  void popViewController(const std::shared_ptr<platform::ui::ViewController>& controller);

 protected:
  // The stack's screens under the top one, out of the view, take its size.
  std::shared_ptr<platform::ui::View> heldScreensArea() override;

 private:
  std::shared_ptr<KLContainerViewController> p_self();
  // Ends the request being carried out and starts the next one.
  void p_next();

  std::shared_ptr<platform::ui::ViewController> currentDetailViewController_;
  std::optional<std::deque<StackEntry>> stackQueue_;
};

}  // namespace lumidor
