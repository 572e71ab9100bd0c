/*
 * Shows one child controller's view at a time under a tab bar and keeps the bar in step with the
 * children. A tap arrives from the bar through didSelectItem, which asks the delegate and then
 * calls select; code reaches select through the two setters. select and setViewControllers swap
 * the page's view inside a begin/end appearance pair, call layoutPage, then updateBar. selected_
 * indexes the child list, so the outgoing page has to be read before either changes.
 */
#include "platform/ui/TabBarController.h"

#include <algorithm>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform::ui {

TabBarController::TabBarController() = default;

std::shared_ptr<TabBar> TabBarController::tabBar() {
  if (!bar_) {
    Rect screen = Screen::mainScreen().bounds();
    bar_ = std::make_shared<TabBar>(Rect(0, screen.height() - TabBar::height, screen.width(), TabBar::height));
    bar_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    // bar_ must be set by now, because updateBar does nothing without it.
    updateBar();
  }
  return bar_;
}

void TabBarController::loadView() {
  auto root = std::make_shared<View>(Screen::mainScreen().bounds());
  setView(root);
  root->addSubview(tabBar());
  // Index 0 puts the page behind the bar.
  if (auto page = selectedViewController()) root->insertSubviewAtIndex(page->view(), 0);
  layoutPage();
}

void TabBarController::viewDidLayoutSubviews() { layoutPage(); }

void TabBarController::layoutPage() {
  auto root = viewIfLoaded();
  if (!root) return;
  Rect bounds = root->bounds();
  EdgeInsets safe = root->safeAreaInsets();
  // With a bottom safe area of 34 the bar is 83 high, so in bounds 800 high it starts at 717.
  double barHeight = TabBar::height + safe.bottom;
  auto bar = tabBar();
  bar->setFrame(Rect(0, bounds.height() - barHeight, bounds.width(), barHeight));
  if (auto page = selectedViewController()) {
    auto view = page->view();
    view->setFrame(bounds);
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    EdgeInsets pageSafe = safe;
    // The page runs behind the bar, so a visible bar's height replaces the bottom safe area; a
    // hidden one leaves the root's own inset.
    if (!bar->isHidden()) pageSafe.bottom = barHeight;
    view->setSafeAreaInsets(pageSafe);
  }
}

// Rebuilds the bar from the children. The bar holds its own list of item pointers, so this has to
// follow a change of children or selection.
void TabBarController::updateBar() {
  if (!bar_) return;
  std::vector<TabBarItemPtr> items;
  for (auto& c : childViewControllers()) items.push_back(c->tabBarItem());
  bar_->setItems(std::move(items));
  auto selected = selectedViewController();
  bar_->setSelectedItem(selected ? selected->tabBarItem() : nullptr);
  // Weak: the bar never keeps its controller alive.
  bar_->setDelegate(std::static_pointer_cast<TabBarController>(shared_from_this()));
}

long TabBarController::selectedIndex() const { return childViewControllers().empty() ? NotFound : selected_; }

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
  const auto& children = childViewControllers();
  // NotFound is LONG_MAX, so it fails the range check too and gives null.
  if (selected_ < 0 || selected_ >= long(children.size())) return nullptr;
  return children[std::size_t(selected_)];
}

void TabBarController::setSelectedIndex(long index) {
  if (index < 0 || index >= long(childViewControllers().size())) return;
  select(index);
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
  const auto& children = childViewControllers();
  auto it = std::find(children.begin(), children.end(), controller);
  if (it != children.end()) select(long(it - children.begin()));
}

void TabBarController::select(long index) {
  auto from = selectedViewController();
  selected_ = index;
  auto to = selectedViewController();
  if (from == to) {
    updateBar();
    return;
  }
  // Read once, so each begin below is matched by its end.
  bool visible = isVisible() && isViewLoaded();
  if (visible) {
    if (from) from->beginAppearanceTransition(false, false);
    if (to) to->beginAppearanceTransition(true, false);
  }
  if (auto root = viewIfLoaded()) {
    // The old page's view is taken out only if it still sits in this root, since it may have been
    // moved elsewhere.
    if (from && from->viewIfLoaded() && from->viewIfLoaded()->superviewPointer() == root.get()) {
      from->viewIfLoaded()->removeFromSuperview();
    }
    if (to) root->insertSubviewBelowSubview(to->view(), tabBar());
    layoutPage();
  }
  updateBar();
  if (visible) {
    if (from) from->endAppearanceTransition();
    if (to) to->endAppearanceTransition();
  }
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
  std::vector<std::shared_ptr<ViewController>> wanted;
  for (auto& c : controllers) {
    // Null entries and repeats are dropped, so an index counts the remaining controllers.
    if (c && std::find(wanted.begin(), wanted.end(), c) == wanted.end()) wanted.push_back(c);
  }
  auto old = childViewControllers();
  auto from = selectedViewController();
  bool visible = isVisible() && isViewLoaded();
  // With index 2 selected, three controllers keep 2 while two fall back to 0; so does the initial
  // NotFound.
  long index = selected_ >= 0 && selected_ < long(wanted.size()) ? selected_ : 0;
  auto to = wanted.empty() ? nullptr : wanted[std::size_t(index)];
  bool change = from != to;
  std::vector<std::shared_ptr<ViewController>> leaving;
  for (auto& c : old) {
    if (std::find(wanted.begin(), wanted.end(), c) == wanted.end()) {
      // Leaving controllers hear willMove now but are removed only after the page swap, at the
      // end.
      c->willMoveToParentViewController(nullptr);
      leaving.push_back(c);
    }
  }
  std::vector<std::shared_ptr<ViewController>> joining;
  for (auto& c : wanted) {
    if (std::find(old.begin(), old.end(), c) == old.end()) {
      addChildViewController(c);
      joining.push_back(c);
    }
  }
  if (visible && change) {
    if (from) from->beginAppearanceTransition(false, false);
    if (to) to->beginAppearanceTransition(true, false);
  }
  // Puts the children in the wanted order before selected_ is set to index into them.
  setChildList(wanted);
  selected_ = wanted.empty() ? NotFound : index;
  if (auto root = viewIfLoaded()) {
    if (change && from && from->viewIfLoaded() && from->viewIfLoaded()->superviewPointer() == root.get()) {
      from->viewIfLoaded()->removeFromSuperview();
    }
    if (to) root->insertSubviewBelowSubview(to->view(), tabBar());
    layoutPage();
  }
  updateBar();
  if (visible && change) {
    if (from) from->endAppearanceTransition();
    if (to) to->endAppearanceTransition();
  }
  auto self = shared_from_this();
  for (auto& c : leaving) c->removeFromParentViewController();
  for (auto& c : joining) c->didMoveToParentViewController(self);
}

void TabBarController::didSelectItem(TabBar&, const TabBarItemPtr& item) {
  const auto& children = childViewControllers();
  // Items are matched by pointer, so a controller has to hand out the same tabBarItem on each
  // call.
  auto it = std::find_if(children.begin(), children.end(), [&](auto& c) { return c->tabBarItem() == item; });
  if (it == children.end()) return;
  auto controller = *it;
  auto d = delegate();
  if (d && !d->shouldSelectViewController(*this, controller)) return;
  if (controller == selectedViewController()) {
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(controller)) nav->popToRootViewControllerAnimated(true);
  } else {
    select(long(it - children.begin()));
  }
  if (d) d->didSelectViewController(*this, controller);
}

}  // namespace platform::ui
