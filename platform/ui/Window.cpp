/*
 * Connects a tree of view controllers to the screen and the application: it sends appearance
 * messages, sets safe areas, follows screen size changes and routes the mouse wheel. The
 * controllers hang from root_, through their children and the chain of presented_ links, and most
 * work here starts by walking that structure. visible_ decides whether appearance messages are
 * due; show and setHidden switch it. A size change enters at resizeScreen, which updates the
 * Screen first and then lets screenDidChange pass it to the windows that follow the screen.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TransitionCoordinator.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

namespace {

// Every controller of every window hears the memory warning, as each
// controller of the platform does.
void observeMemoryWarnings() {
  // One observer serves the whole process. The windows are looked up when a warning arrives, so
  // those made later are reached too. The static int merely lends its address as the observer's
  // identity.
  static bool observing = false;
  if (observing) return;
  observing = true;
  static int observer = 0;
  foundation::NotificationCenter::defaultCenter().addObserver(
      &observer, foundation::UIApplicationDidReceiveMemoryWarningNotification, nullptr,
      [](const foundation::Notification&) {
        for (auto& window : Application::sharedApplication().windows()) {
          for (auto& controller : window->allViewControllers()) controller->didReceiveMemoryWarning();
        }
      });
}

}  // namespace

// Marked to follow the screen, so screenDidChange resizes it. It cannot register with the
// application yet: weak_from_this is empty until a shared_ptr owns the window, which is why show
// and makeKeyWindow do that.
Window::Window() : View(Screen::mainScreen().bounds()), followsScreen_(true) { observeMemoryWarnings(); }

Window::Window(Rect frame) : View(frame) { observeMemoryWarnings(); }

Window::~Window() = default;

void Window::registerWithApplication() {
  if (auto self = std::static_pointer_cast<Window>(weak_from_this().lock())) {
    Application::sharedApplication().registerWindow(self);
  }
}

// Collects the chain from the root to the topmost presented controller, then walks it back from
// the top until one hides what is under it. If A presents B full screen and B presents C as a
// sheet that hides nothing, the result is B, C, in that bottom-to-top order.
std::vector<std::shared_ptr<ViewController>> Window::shownControllers() const {
  std::vector<std::shared_ptr<ViewController>> chain;
  for (auto c = root_; c; c = c->presented_) chain.push_back(c);
  std::vector<std::shared_ptr<ViewController>> shown;
  bool covered = false;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!covered) shown.insert(shown.begin(), *it);
    if ((*it)->presenting_.lock() && (*it)->hidesWhatIsUnder()) covered = true;
  }
  return shown;
}

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller) {
  auto old = root_;
  if (old == controller) return;
  // The begin messages go out before the views change and the end messages after. A window that is
  // not visible sends neither; show sends them to the new root later.
  if (old && visible_) old->beginAppearanceTransition(false, false);
  if (controller && visible_) controller->beginAppearanceTransition(true, false);
  // The old view is removed only while it sits directly in this window; it may have no view yet,
  // or the view may have been moved elsewhere.
  if (old && old->view_ && old->view_->superviewPointer() == this) old->view_->removeFromSuperview();
  root_ = controller;
  if (controller) {
    auto view = controller->view();
    view->setFrame(bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view->setSafeAreaInsets(safeAreaInsets());
    // Index 0 keeps the root's view beneath the window's other subviews.
    insertSubviewAtIndex(view, 0);
  }
  if (old && visible_) old->endAppearanceTransition();
  if (controller && visible_) controller->endAppearanceTransition();
}

void Window::show() {
  // Makes repeated calls harmless, so controllers hear that they appear once per showing.
  if (visible_) return;
  visible_ = true;
  registerWithApplication();
  updateSafeArea();
  auto shown = shownControllers();
  // Safe areas are already set by now, and each controller hears the beginning before the first
  // one hears the end.
  for (auto& c : shown) c->beginAppearanceTransition(true, false);
  for (auto& c : shown) c->endAppearanceTransition();
  setNeedsLayout();
}

void Window::makeKeyAndVisible() {
  makeKeyWindow();
  // Uses the base version because Window::setHidden would call show itself, which the next line
  // does.
  if (isHidden()) View::setHidden(false);
  show();
}

void Window::makeKeyWindow() {
  registerWithApplication();
  if (auto self = std::static_pointer_cast<Window>(weak_from_this().lock())) {
    Application::sharedApplication().setKeyWindow(self);
  }
}

bool Window::isKeyWindow() const { return Application::sharedApplication().keyWindow().get() == this; }

void Window::setHidden(bool hidden) {
  View::setHidden(hidden);
  if (!hidden) {
    show();
    return;
  }
  if (!visible_) return;
  visible_ = false;
  auto shown = shownControllers();
  // Hiding runs from the topmost controller down, the reverse of show.
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) (*it)->beginAppearanceTransition(false, false);
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) (*it)->endAppearanceTransition();
}

EdgeInsets Window::deviceSafeAreaInsets() {
  Screen& screen = Screen::mainScreen();
  Size size = screen.boundsSize();
  bool landscape = size.width > size.height;
  bool statusBar = !Application::sharedApplication().isStatusBarHidden();
  if (Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::pad) {
    return {statusBar ? 20.0 : 0.0, 0, 0, 0};
  }
  Rect native = screen.nativeBounds();
  double longSide = std::max(size.width, size.height);
  double nativeLong = std::max(native.width(), native.height());
  // A size of 375 x 812 meets the first test and gets 44 at the top and 34 at the bottom, whatever
  // the status bar does. With 375 x 667 and a native long side of 1334 no test is met, so the top
  // inset is 20 while the status bar shows and 0 otherwise.
  bool notch = longSide >= 812 || nativeLong >= 2436 || nativeLong == 1792;
  if (notch) return landscape ? EdgeInsets{0, 44, 21, 44} : EdgeInsets{44, 0, 34, 0};
  return landscape ? EdgeInsets{} : EdgeInsets{statusBar ? 20.0 : 0.0, 0, 0, 0};
}

void Window::updateSafeArea() {
  EdgeInsets insets = deviceSafeAreaInsets();
  setSafeAreaInsets(insets);
  for (auto& c : shownControllers()) {
    // Passes the insets on just to views that lie directly in the window and fill it exactly; they
    // describe the window's edges and would not fit a smaller or shifted view.
    if (c->view_ && c->view_->superviewPointer() == this && c->view_->frame() == bounds()) {
      c->view_->setSafeAreaInsets(insets);
    }
  }
}

void Window::screenDidChange() {
  Rect screenBounds = Screen::mainScreen().bounds();
  for (auto& window : Application::sharedApplication().windows()) {
    if (!window->followsScreen_) continue;
    // Kept from before setFrame, because the removed views below are resized from the old size to
    // the new one.
    const Size old = window->bounds().size;
    if (old == screenBounds.size) {
      // Even at an unchanged size the insets can differ, for instance when the status bar was
      // hidden.
      window->updateSafeArea();
      continue;
    }
    // Every controller hears it: the root and each presented one (covered
    // ones too), which pass it on to their children.
    TransitionCoordinator coordinator;
    const auto controllers = window->allViewControllers();
    for (auto& c : controllers) {
      // A child controller that is neither root nor presented is passed over, as its parent
      // forwards the message; calling it here would tell it twice.
      if (c == window->root_ || c->presenting_.lock()) c->viewWillTransitionToSize(screenBounds.size, coordinator);
    }
    window->setFrame(screenBounds);
    // The views a full-screen presentation took out of the window follow it
    // as if they were still in it, so they come back at its size.
    for (auto& c : controllers) {
      for (auto& removed : c->removedViews_) removed.first->applyAutoresizing(old, screenBounds.size);
    }
    window->updateSafeArea();
    // Comes last, when the new frame and insets are in place.
    coordinator.finish();
  }
}

void Window::resizeScreen(Size size) {
  Screen& screen = Screen::mainScreen();
  if (screen.boundsSize() == size) return;
  screen.setBoundsSize(size);
  const InterfaceOrientation orientation = screen.statusBarOrientation();
  const bool landscape =
      orientation == InterfaceOrientationLandscapeLeft || orientation == InterfaceOrientationLandscapeRight;
  // The orientation changes only if it disagrees with the new shape, so LandscapeLeft survives a
  // change from one wide size to another. Going from 375 x 667 to 667 x 375 in portrait gives
  // LandscapeRight; a square counts as portrait. It is set before screenDidChange so that
  // controllers asking for it get the new value.
  if ((size.width > size.height) != landscape) {
    screen.setStatusBarOrientation(size.width > size.height ? InterfaceOrientationLandscapeRight
                                                            : InterfaceOrientationPortrait);
  }
  screenDidChange();
}

std::vector<std::shared_ptr<ViewController>> Window::allViewControllers() const {
  std::vector<std::shared_ptr<ViewController>> all;
  std::function<void(const std::shared_ptr<ViewController>&)> visit = [&](const std::shared_ptr<ViewController>& c) {
    // Ends the recursion at a null link and visits a controller once even when it can be reached
    // by several paths. The order is the controller, its children, then what it presents.
    if (!c || std::find(all.begin(), all.end(), c) != all.end()) return;
    all.push_back(c);
    for (auto& child : c->childViewControllers()) visit(child);
    visit(c->presented_);
  };
  visit(root_);
  return all;
}

void Window::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  if (isKeyWindow()) fields.push_back("key");
}

// Walks from the deepest view under the point outwards and lets the first one that can move take
// the turn. Returns false when none did.
bool Window::turnWheel(Point point, int notchesX, int notchesY) {
  // A plain wheel that met a list running upright is that list's: at its end
  // it moves nothing further out sideways (a page of lists slid aside).
  bool heldUpright = false;
  for (auto view = hitTest(point, nullptr); view; view = view->superview()) {
    if (auto* picker = dynamic_cast<PickerView*>(view.get())) {
      // A picker takes the turn without a check whether it moved, so nothing around it scrolls.
      picker->spinBy(-notchesY, picker->componentAtPoint(picker->convertPointFromView(point, nullptr)));
      return true;
    }
    auto* scrollView = dynamic_cast<ScrollView*>(view.get());
    if (!scrollView) continue;
    // Pages turn by a swipe or the screen's own arrows: a notch would leave
    // one between two pages, which the screen never settles.
    if (scrollView->isPagingEnabled()) continue;
    const Size content = scrollView->contentSize();
    const Size visible = scrollView->bounds().size;
    const EdgeInsets inset = scrollView->contentInset();
    // A plain wheel over a list that only runs sideways (a menu row, a tab
    // bar) moves it sideways, as desktops do: a mouse without a sideways
    // wheel could not reach its far end otherwise. Turned towards the person
    // it moves on.
    int sideways = notchesX, upright = notchesY;
    // Content up to half a point too tall still counts as fitting.
    const bool onlySideways = content.height <= visible.height - inset.top - inset.bottom + 0.5 &&
                              content.width + inset.left + inset.right > visible.width;
    // For a row 44 high with content 600 wide in 320 visible, notchesY = -1 becomes sideways = -1,
    // so dx is one wheelStep to the right.
    if (sideways == 0 && onlySideways && !heldUpright) std::swap(sideways, upright);
    if (content.height > visible.height - inset.top - inset.bottom + 0.5) heldUpright = true;
    const double dx = -sideways * wheelStep, dy = -upright * wheelStep;
    auto clamp = [](double value, double low, double high) { return std::max(low, std::min(value, high)); };
    const Point offset = scrollView->contentOffset();
    // The upper bound is never below the lower one, so content smaller than the view stays at its
    // start. With content 1000 high, 400 visible and no insets, the offset stays between 0 and
    // 600.
    const Point target(
        clamp(offset.x + dx, -inset.left, std::max(-inset.left, content.width - visible.width + inset.right)),
        clamp(offset.y + dy, -inset.top, std::max(-inset.top, content.height - visible.height + inset.bottom)));
    if (target.x == offset.x && target.y == offset.y) continue;  // the next one out may scroll that way
    scrollView->setContentOffset(target, false);
    return true;
  }
  return false;
}

}  // namespace platform::ui
