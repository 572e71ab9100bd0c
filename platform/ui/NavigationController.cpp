/*
 * Keeps a stack of pages in the inherited child list, whose last entry is the top page, and shows
 * that page's view beneath a bar. Push, the pops and setViewControllers each work out the leaving
 * and coming pages, update the child list first and then hand over to transition. That call swaps
 * the views, refreshes the bar items and leaves the closing notifications to a completion block.
 * Layout and bar contents are derived from the child list, so it must be right before transition
 * runs.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/base/SystemLog.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform::ui {

NavigationController::NavigationController() = default;

std::shared_ptr<NavigationController> NavigationController::initWithRootViewController(
    const std::shared_ptr<ViewController>& rootViewController) {
  auto nav = std::make_shared<NavigationController>();
  if (rootViewController) nav->setViewControllers({rootViewController}, false);
  return nav;
}

// Makes the bar on first use, whether or not the view is loaded. Changes to the stack or to hiding
// made before then reach no bar, so the stored hidden flag and the current items are applied here.
// bar_ must be set before updateBarItems, which returns early without it.
std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
  if (!bar_) {
    bar_ = std::make_shared<NavigationBar>(Rect(0, 0, Screen::mainScreen().bounds().width(), NavigationBar::height));
    bar_->setAutoresizingMask(AutoresizingFlexibleWidth);
    bar_->setHidden(barHidden_);
    updateBarItems();
  }
  return bar_;
}

void NavigationController::loadView() {
  auto root = std::make_shared<View>(Screen::mainScreen().bounds());
  // The root is set before the rest because layoutPage gives up while no view is loaded.
  setView(root);
  root->addSubview(navigationBar());
  // Index 0 puts the page under the bar that was just added.
  if (auto top = topViewController()) root->insertSubviewAtIndex(top->view(), 0);
  layoutPage();
}

void NavigationController::viewDidLayoutSubviews() { layoutPage(); }

void NavigationController::layoutPage() {
  auto root = viewIfLoaded();
  if (!root) return;
  EdgeInsets safe = root->safeAreaInsets();
  Rect bounds = root->bounds();
  auto bar = navigationBar();
  bar->setFrame(Rect(0, safe.top, bounds.width(), NavigationBar::height));
  if (auto top = topViewController()) {
    auto page = top->view();
    // The page fills the whole root and so runs behind the bar; only its safe area tells it to
    // keep clear. With a top inset of 20 and the bar showing, the page gets 20 + 44 = 64; with the
    // bar hidden it gets 20.
    page->setFrame(bounds);
    page->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    EdgeInsets pageSafe = safe;
    if (!barHidden_) pageSafe.top += NavigationBar::height;
    page->setSafeAreaInsets(pageSafe);
  }
}

void NavigationController::updateBarItems() {
  if (!bar_) return;
  std::vector<NavigationItemPtr> items;
  for (auto& c : childViewControllers()) items.push_back(c->navigationItem());
  bar_->setItems(std::move(items));
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  barHidden_ = hidden;
  if (bar_) bar_->setHidden(hidden);
  layoutPage();
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  const auto& children = childViewControllers();
  return children.empty() ? nullptr : children.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
  if (auto presented = presentedViewController()) return presented;
  return topViewController();
}

// Expects the child list to hold the new stack already. Either page may be null: `from` when the
// stack was empty, `to` when it has been emptied. When both are the same page no appearance calls
// are made, but the delegate, the bar and the popped and pushed pages are still served.
void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> popped,
                                      std::vector<std::shared_ptr<ViewController>> pushed) {
  // Captured by the completion block, so the controller outlives a running animation.
  auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
  bool visible = isVisible() && isViewLoaded();
  bool change = from != to;
  // With nothing on screen there is nothing to animate, and the delegate is told so too.
  animated = animated && visible;
  if (auto d = delegate(); d && to) d->willShowViewController(*this, to, animated);
  // Both begin calls come before the views move, and the matching end calls wait for the
  // completion block. The same saved flags guard both places, so begin and end stay paired even if
  // visibility changes in between.
  if (visible && change) {
    if (from) from->beginAppearanceTransition(false, animated);
    if (to) to->beginAppearanceTransition(true, animated);
  }
  if (auto root = viewIfLoaded()) {
    if (to) root->insertSubviewBelowSubview(to->view(), navigationBar());
    // The old view is taken out only if it still sits in this root; one that has been moved
    // elsewhere is left alone.
    if (from && change && from->viewIfLoaded() && from->viewIfLoaded()->superviewPointer() == root.get()) {
      from->viewIfLoaded()->removeFromSuperview();
    }
    layoutPage();
  }
  updateBarItems();
  finishTransition(animated, [self, from, to, visible, change, animated, popped, pushed] {
    if (visible && change) {
      if (from) from->endAppearanceTransition();
      if (to) to->endAppearanceTransition();
    }
    for (auto& c : popped) c->removeFromParentViewController();
    for (auto& c : pushed) c->didMoveToParentViewController(self);
    // The delegate is held weakly, so it is fetched again here and may be gone by now.
    if (auto d = self->delegate(); d && to) d->didShowViewController(*self, to, animated);
  });
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
  if (!controller) return;
  const auto& children = childViewControllers();
  // A page has one parent and one place in the stack, so one that is already a child, here or
  // elsewhere, or is being presented is turned away before anything changes.
  if (std::find(children.begin(), children.end(), controller) != children.end() ||
      controller->parentViewController() || controller->presentingViewController()) {
    base::SystemLog::write("Pushing the same view controller instance more than once is not supported (<" +
                           controller->className() + ">); ignored");
    return;
  }
  // Read before the child is added, since afterwards the new page would be the top.
  auto from = topViewController();
  addChildViewController(controller);
  transition(from, controller, animated, {}, {controller});
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  // A copy, edited and then stored back with setChildList.
  auto children = childViewControllers();
  if (children.size() < 2) return nullptr;
  auto from = children.back();
  auto to = children[children.size() - 2];
  from->willMoveToParentViewController(nullptr);
  setMovingFromParent(*from, true);
  // Out of the stack now, so topViewController answers the new top at once.
  children.pop_back();
  setChildList(children);
  transition(from, to, animated, {from}, {});
  return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated) {
  auto children = childViewControllers();
  auto it = std::find(children.begin(), children.end(), controller);
  // Nothing lies above the top page, so popping to it does nothing, just as for an unknown page.
  if (it == children.end() || it + 1 == children.end()) return {};
  // With A, B, C, D on the stack, popping to B makes popped C, D and leaves A, B. Only D, the old
  // top, is passed on as `from`; C is told just that it leaves its parent.
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, children.end());
  for (auto& c : popped) {
    c->willMoveToParentViewController(nullptr);
    setMovingFromParent(*c, true);
  }
  auto from = children.back();
  setChildList(std::vector<std::shared_ptr<ViewController>>(children.begin(), it + 1));
  transition(from, controller, animated, popped, {});
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
  auto children = childViewControllers();
  if (children.empty()) return {};
  // When the root is the only page it is also the top, so the call returns an empty list.
  return popToViewController(children.front(), animated);
}

// Compares the old stack with the wanted one. Going from A, B, C to A, D pops B and C, pushes D,
// and shows D in place of C; A stays a child and gets no parent calls. An empty list clears the
// stack and passes a null `to`.
void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
  // Each controller once, in order.
  std::vector<std::shared_ptr<ViewController>> wanted;
  for (auto& c : controllers) {
    if (c && std::find(wanted.begin(), wanted.end(), c) == wanted.end()) wanted.push_back(c);
  }
  // The old list and top page are saved first, because adding children below changes the live
  // list.
  auto old = childViewControllers();
  auto from = topViewController();
  auto to = wanted.empty() ? nullptr : wanted.back();
  std::vector<std::shared_ptr<ViewController>> popped, pushed;
  for (auto& c : old) {
    if (std::find(wanted.begin(), wanted.end(), c) == wanted.end()) {
      c->willMoveToParentViewController(nullptr);
      setMovingFromParent(*c, true);
      popped.push_back(c);
    }
  }
  for (auto& c : wanted) {
    if (std::find(old.begin(), old.end(), c) == old.end()) {
      addChildViewController(c);
      pushed.push_back(c);
    }
  }
  // The stack takes the new order at once; popped pages leave when the transition ends.
  setChildList(wanted);
  transition(from, to, animated, popped, pushed);
}

bool NavigationController::accessibilityPerformEscape() {
  // False at the root, where there is no page to go back to.
  if (viewControllers().size() < 2) return false;
  popViewControllerAnimated(true);
  return true;
}

}  // namespace platform::ui
