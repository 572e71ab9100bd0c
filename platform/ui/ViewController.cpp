/*
 * Runs a screen controller's life: it loads its root view on demand, passes appearance calls down
 * to its children, keeps the parent and child links and performs storyboard segues. The first call
 * to view() starts loading, which sets the view, performs the embed segues and then calls
 * viewDidLoad. Appearance goes in begin and end pairs over one state field, started by a direct
 * call or by the root view entering or leaving a window. A controller holds its children strongly
 * and its parent weakly, so adding children and performing segues need the controller itself to be
 * held by a shared_ptr.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {

ViewController::ViewController() = default;

ViewController::ViewController(std::optional<std::string> nibName, const foundation::Bundle* nibBundle)
    : nibName_(std::move(nibName)), nibBundle_(nibBundle) {}

// The view and the children may outlive this controller, so their links back to it are cut here.
// The view's link is cleared only while it still names this controller, as another one may have
// taken the view over.
ViewController::~ViewController() {
  if (view_ && view_->viewControllerResponder() == this) view_->setViewController(nullptr);
  for (auto& child : children_) child->parent_.reset();
  forgetIfFirstResponder();
}

// The view.

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    // A nib without a view outlet, or an override that set none: the
    // platform raises; a plain view keeps the screen alive instead.
    if (!view_) {
      base::SystemLog::write(className() + " loaded no view; using a plain view");
      setView(std::make_shared<View>(Screen::mainScreen().bounds()));
    }
    // Embedded children are in place before viewDidLoad runs. view_ is already set by now, so a
    // segue or viewDidLoad that calls view() gets the view back instead of loading again. The loop
    // runs over a copy, so changes to the list during a segue do not disturb it.
    for (const auto& identifier : std::vector(embedSegues_)) performSegueWithIdentifier(identifier, Sender{});
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadViewIfNeeded() { view(); }

void ViewController::setView(std::shared_ptr<View> view) {
  if (view_ == view) return;
  if (view_ && view_->viewControllerResponder() == this) view_->setViewController(nullptr);
  view_ = std::move(view);
  if (view_) view_->setViewController(this);
}

void ViewController::loadView() {
  // A nib name given to the constructor is loaded without asking the registry first. The class
  // name is a fallback, used when a nib of that name is registered; otherwise the view is a plain
  // one of the screen's size.
  std::string name = nibName_ ? *nibName_ : className();
  if (nibName_ || NibRegistry::hasNib(name)) {
    NibRegistry::loadNibNamed(name, this);
    return;
  }
  setView(std::make_shared<View>(Screen::mainScreen().bounds()));
}

void ViewController::connectOutlet(const std::string& name, const std::shared_ptr<View>& view) {
  if (name == "view") {
    setView(view);
    return;
  }
  NibOwner::connectOutlet(name, view);
}

void ViewController::setTitle(std::optional<std::string> title) {
  title_ = title;
  navigationItem()->setTitle(title);
  // A tab bar item that already has a title keeps it. When there is no item yet nothing is made
  // here, because tabBarItem() starts a new one from title_.
  if (tabBarItem_ && !tabBarItem_->title()) tabBarItem_->setTitle(title);
}

void ViewController::viewWillTransitionToSize(Size size, TransitionCoordinator& coordinator) {
  for (auto& child : std::vector(children_)) child->viewWillTransitionToSize(size, coordinator);
}

// Appearance.

void ViewController::forwardToChildren(const std::function<void(ViewController&)>& call) {
  if (!shouldAutomaticallyForwardAppearanceMethods()) return;
  for (auto& child : std::vector(children_)) call(*child);
}

// The state changes before the hook runs, and this controller's hook runs before those of its
// children. Asking for the visibility it already has returns early, so neither the hook nor the
// children are called twice.
void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
  if (isAppearing) {
    if (isVisible()) return;
    loadViewIfNeeded();
    appearance_ = AppearanceState::appearing;
    transitionAnimated_ = animated;
    viewWillAppear(animated);
  } else {
    if (!isVisible()) return;
    appearance_ = AppearanceState::disappearing;
    transitionAnimated_ = animated;
    viewWillDisappear(animated);
  }
  // Only the children shown inside this view follow it.
  forwardToChildren([&](ViewController& child) {
    // Reads view_ directly, so a child that has not loaded its view is skipped rather than made to
    // load it.
    if (child.view_ && view_ && child.view_->isDescendantOfView(view_.get())) {
      child.beginAppearanceTransition(isAppearing, animated);
    }
  });
}

void ViewController::endAppearanceTransition() {
  bool animated = transitionAnimated_;
  windowTransition_ = false;
  if (appearance_ == AppearanceState::appearing) {
    appearance_ = AppearanceState::appeared;
    viewDidAppear(animated);
  } else if (appearance_ == AppearanceState::disappearing) {
    appearance_ = AppearanceState::disappeared;
    viewDidDisappear(animated);
  } else {
    // With no transition under way there is nothing to end, and the children are left alone.
    return;
  }
  forwardToChildren([&](ViewController& child) {
    // Goes by the child's state and not by where its view is, so a child whose view left the tree
    // after the begin call still gets its end.
    if (child.appearance_ == AppearanceState::appearing || child.appearance_ == AppearanceState::disappearing) {
      child.endAppearanceTransition();
    }
  });
}

// Adding a child's view to a visible parent starts the child's appearance without the parent's
// code asking for it, and taking the view out starts its disappearance. A child already in the
// middle of a transition is left to whoever began it.
void ViewController::rootViewWillMoveToWindow(Window* newWindow) {
  auto parent = parent_.lock();
  if (!parent || !parent->shouldAutomaticallyForwardAppearanceMethods() || !parent->isVisible()) return;
  if (newWindow && appearance_ == AppearanceState::disappeared) {
    windowTransition_ = true;
    beginAppearanceTransition(true, false);
  } else if (!newWindow && appearance_ == AppearanceState::appeared) {
    windowTransition_ = true;
    beginAppearanceTransition(false, false);
  }
}

void ViewController::rootViewDidMoveToWindow(Window* newWindow) {
  // A transition begun by a direct call is not ended by a window move.
  if (!windowTransition_) return;
  auto parent = parent_.lock();
  // While the parent is still appearing, its own end finishes ours.
  if (newWindow && parent && parent->appearance_ == AppearanceState::appearing) return;
  endAppearanceTransition();
}

// Without animation, finish has run by the time this returns. With it, finish is queued on the
// main queue, so the caller's remaining code runs first.
void ViewController::finishTransition(bool animated, std::function<void()> finish) {
  if (!animated) {
    finish();
    return;
  }
  dispatch::main()->async(std::move(finish));
}

// Containment.

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
  if (!child || child.get() == this) return;
  if (child->parent_.lock().get() == this) return;
  // Leaving the old parent first keeps the child in one children_ list at a time.
  if (child->parent_.lock()) child->removeFromParentViewController();
  auto self = shared_from_this();
  child->willMoveToParentViewController(self);
  children_.push_back(child);
  child->parent_ = self;
  // Stays set until didMoveToParentViewController runs, so an override of that hook has to call
  // the base.
  child->movingToParent_ = true;
}

void ViewController::removeFromParentViewController() {
  auto parent = parent_.lock();
  if (!parent) return;
  auto keep = weak_from_this().lock();  // the parent may hold the last reference
  std::erase_if(parent->children_, [this](auto& child) { return child.get() == this; });
  parent_.reset();
  // Both links are already gone here, so the hook sees a controller without a parent.
  didMoveToParentViewController(nullptr);
  movingFromParent_ = false;
}

void ViewController::didMoveToParentViewController(const std::shared_ptr<ViewController>&) {
  movingToParent_ = false;
}

void ViewController::setMovingFromParent(ViewController& controller, bool moving) {
  controller.movingFromParent_ = moving;
}

void ViewController::setMovingToParent(ViewController& controller, bool moving) {
  controller.movingToParent_ = moving;
}

// Preferences and items.

std::uint64_t ViewController::supportedInterfaceOrientations() const {
  if (Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::pad) return InterfaceOrientationMaskAll;
  return InterfaceOrientationMaskPortrait | InterfaceOrientationMaskLandscape;
}

long ViewController::preferredInterfaceOrientationForPresentation() const { return InterfaceOrientationPortrait; }

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
  if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
  return navigationItem_;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
  if (!tabBarItem_) tabBarItem_ = std::make_shared<TabBarItem>(title_, nullptr, 0);
  return tabBarItem_;
}

// Walks this controller and its parents; safe in a destructor (no shared_from_this).
template <class T>
static std::shared_ptr<T> nearest(const ViewController* self) {
  // Starts with the controller itself, so a navigation controller asked for its navigation
  // controller returns itself. During destruction the lock gives null and the search goes on from
  // the parent.
  if (auto found = std::dynamic_pointer_cast<T>(std::const_pointer_cast<ViewController>(self->weak_from_this().lock()))) {
    return found;
  }
  for (auto c = self->parentViewController(); c; c = c->parentViewController()) {
    if (auto found = std::dynamic_pointer_cast<T>(c)) return found;
  }
  return nullptr;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  return nearest<NavigationController>(this);
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const { return nearest<TabBarController>(this); }

// Segues.

void ViewController::performSegueWithIdentifier(const std::string& identifier, const Sender& sender) {
  auto board = storyboard();
  // Having no storyboard and having no segue of that name end in the same exception.
  auto segue = board ? board->segueWithIdentifier(identifier, shared_from_this()) : nullptr;
  if (!segue) {
    throw base::Exception("NSInvalidArgumentException",
                          "Receiver (<" + className() + ">) has no segue with identifier '" + identifier + "'");
  }
  // Runs before perform, so the override can hand data to the destination before it is shown.
  prepareForSegue(*segue, sender);
  segue->perform();
}

// Asks shouldPerformSegueWithIdentifier first and returns false on a refusal;
// performSegueWithIdentifier does not ask.
bool ViewController::triggerSegueWithIdentifier(const std::string& identifier, const Sender& sender) {
  if (!shouldPerformSegueWithIdentifier(identifier, sender)) return false;
  performSegueWithIdentifier(identifier, sender);
  return true;
}

// Responders and outline.

Responder* ViewController::nextResponder() const {
  // A root view passes events to its controller, so the controller goes on from the view's
  // superview; returning the view itself would loop.
  if (view_ && view_->superviewPointer()) return view_->superviewPointer();
  if (auto parent = parent_.lock()) return parent.get();
  if (auto presenting = presenting_.lock()) return presenting.get();
  return nullptr;
}

std::shared_ptr<Window> ViewController::viewWindow() const { return view_ ? view_->window() : nullptr; }

std::string ViewController::className() const { return demangledClassName(typeid(*this)); }

// Uses view_ and not view(), so printing an outline loads nothing. At depth 1 the controller's
// line is indented by 2 spaces and its view's lines by 4 plus their own indent; a presented
// controller is printed at depth 2, also 4 spaces in.
void ViewController::outlineInto(std::string& out, int depth) const {
  std::string indent(std::size_t(depth) * 2, ' ');
  out += indent + className();
  if (title_) out += " \"" + *title_ + "\"";
  if (!view_) out += " (view not loaded)";
  out += "\n";
  if (view_) {
    std::string viewOutline = view_->outline();
    std::size_t start = 0;
    while (start < viewOutline.size()) {
      std::size_t end = viewOutline.find('\n', start);
      if (end == std::string::npos) end = viewOutline.size();
      out += indent + "  " + viewOutline.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  if (presented_) {
    out += indent + "presents:\n";
    presented_->outlineInto(out, depth + 1);
  }
}

std::string ViewController::outline() const {
  std::string out;
  outlineInto(out, 0);
  return out;
}

}  // namespace platform::ui
