#pragma once
#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class NavigationBar;
class NavigationController;

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void willShowViewController(NavigationController& navigationController,
                                      const std::shared_ptr<ViewController>& viewController, bool animated) {}
  virtual void didShowViewController(NavigationController& navigationController,
                                     const std::shared_ptr<ViewController>& viewController, bool animated) {}
};

// A stack of pages, the top one shown under a navigation bar. Pages are the
// controller's children. When the controller is visible, a push or pop
// gives the leaving page viewWillDisappear / viewDidDisappear and the
// coming one viewWillAppear / viewDidAppear (see ViewController for the
// order), with isMovingToParentViewController set on a pushed page and
// isMovingFromParentViewController on a popped one; pages passed over by a
// pop to an earlier page get no calls (they are not showing). The delegate
// hears willShow before and didShow after. The interactive pop is not
// modelled. Main thread only.
class NavigationController : public ViewController {
 public:
  // Escape pops the top screen, as the back button does (not the root).
  bool accessibilityPerformEscape() override;
  NavigationController();
  // initWithRootViewController (subclasses: make, then setViewControllers({root})).
  static std::shared_ptr<NavigationController> initWithRootViewController(
      const std::shared_ptr<ViewController>& rootViewController);

  std::vector<std::shared_ptr<ViewController>> viewControllers() const { return childViewControllers(); }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
  // A controller already in the stack (or in another container) is refused
  // with a log line; the platform raises.
  void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
  // Null (and nothing happens) at the root.
  std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
  // Empty (and nothing happens) for a controller not in the stack.
  std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                   bool animated);

  std::shared_ptr<ViewController> topViewController() const;
  // What this controller presents, else the top page.
  std::shared_ptr<ViewController> visibleViewController() const;

  std::shared_ptr<NavigationBar> navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);

  std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<NavigationControllerDelegate>& delegate) { delegate_ = delegate; }

  void loadView() override;
  void viewDidLayoutSubviews() override;

 private:
  // Shows `to` in place of `from`; `popped` leave the stack and `pushed`
  // joined it, and are told when the transition ends.
  void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                  bool animated, std::vector<std::shared_ptr<ViewController>> popped,
                  std::vector<std::shared_ptr<ViewController>> pushed);
  void layoutPage();
  void updateBarItems();

  std::shared_ptr<NavigationBar> bar_;
  bool barHidden_ = false;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
};

}  // namespace platform::ui
