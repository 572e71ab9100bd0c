/*
 * Keeps a stack of full-screen child screens and opens or closes them one at a time. Requests
 * enter the queue through presentViewController, dismissViewController or enqueueViewController;
 * performQueue hands the front entry to pushViewController or popViewController, and the end of
 * the fade calls p_next to drop it and start the next. The front entry stays queued while its fade
 * runs, which is how a later request knows to wait. A push or pop changes
 * currentDetailViewController_ only when its fade ends. The queue exists from viewDidLoad until
 * viewWillDisappear discards it.
 */
#include "shell/KLContainerViewController.h"

#include <algorithm>
#include <set>
#include <string>

#include "core/KLLogger.h"
#include "core/Util.h"
#include "platform/ui/View.h"
#include "shell/KLContentViewController.h"
#include "shell/KLSegueIdentifiers.h"

namespace lumidor {

namespace ui = platform::ui;

namespace {

// Screens over which a segue leaves the stack as it is: the live player,
// the product options and the content options, known by their class or by
// the nib the routing made them from (a content options screen of any kind
// comes from one of these nibs).
bool keepsStackWhenCovered(const ui::ViewController& top) {
  static const std::set<std::string> names = {
      "KLLivePlayerViewController",         "KLContentOptionsProductViewController",
      "KLContentOptionsViewController",     "KLContentOptionsMovieViewController",
      "KLContentOptionsProgramViewController"};
  if (names.count(top.className()) > 0) return true;
  std::string nib = top.nibName().value_or("");
  const std::string phone = "~iPhone";
  // Cuts the phone suffix, so "KLContentOptionsMovieViewController~iPhone" is looked up as
  // "KLContentOptionsMovieViewController". The size test keeps the subtraction from wrapping on
  // shorter names. A screen without a nib name gives an empty text, which is not in the set.
  if (nib.size() > phone.size() && nib.compare(nib.size() - phone.size(), phone.size(), phone) == 0) {
    nib.resize(nib.size() - phone.size());
  }
  return names.count(nib) > 0;
}

}  // namespace

KLContainerViewController::KLContainerViewController() { setWithBackgroundImage(false); }

// Needs a shared_ptr that already owns the container, so it must not be called from the
// constructor.
std::shared_ptr<KLContainerViewController> KLContainerViewController::p_self() {
  return std::static_pointer_cast<KLContainerViewController>(shared_from_this());
}

void KLContainerViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  // The queue has to exist before the push below, because enqueueViewController drops requests
  // while there is none.
  stackQueue_.emplace();
  KLContentViewController::registerNibs();
  auto content = std::make_shared<KLContentViewController>(
      Util::isPhone() ? std::string(KLContentViewController::kNibName) + "~iPhone"
                      : std::string(KLContentViewController::kNibName));
  // Set by hand because enqueueViewController, unlike presentViewController, gives the screen no
  // delegate.
  content->setDelegate(p_self());
  // The bottom of the stack is pushed at once; as the first entry of the
  // queue, so a screen asked for during its fade waits for it.
  enqueueViewController(content, kStackTypePush);
}

bool KLContainerViewController::respondsTo(Operation operation) const {
  switch (operation) {
    case Operation::presentViewController:
    case Operation::dismissViewController:
    case Operation::logoutCurrentUser:
    case Operation::showAuthorizeScreen:
      return true;
    default:
      return KLBaseViewController::respondsTo(operation);
  }
}

void KLContainerViewController::presentViewController(const ScreenPtr& controller) {
  if (!controller) return;
  if (auto screen = std::dynamic_pointer_cast<KLBaseViewController>(controller)) screen->setDelegate(p_self());
  enqueueViewController(controller, kStackTypePush);
}

void KLContainerViewController::dismissViewController(const ScreenPtr& controller) {
  if (!controller) return;
  enqueueViewController(controller, kStackTypePop);
}

void KLContainerViewController::enqueueViewController(const std::shared_ptr<ui::ViewController>& controller,
                                                      unsigned long stackType) {
  // After a sign-out tore the stack down the container stays inert.
  if (!stackQueue_) return;
  stackQueue_->push_back({stackType, controller});
  // A size of 1 means nothing else was running, so the request starts now. If A is fading in when
  // B arrives, the size is 2 and B waits until p_next has dropped A.
  if (stackQueue_->size() == 1) performQueue();
}

void KLContainerViewController::performQueue() {
  if (!stackQueue_ || stackQueue_->empty()) return;
  // A copy, not a reference: a refused request calls p_next before the push or pop returns, and
  // that removes the front entry.
  const StackEntry entry = stackQueue_->front();
  if (entry.type == kStackTypePush) {
    pushViewController(entry.controller);
  } else {
    popViewController(entry.controller);
  }
}

void KLContainerViewController::deqeueFirstViewController() {
  if (stackQueue_ && !stackQueue_->empty()) stackQueue_->pop_front();
}

// Every path through a push or pop must end here once. An entry left at the front would stall the
// queue, since enqueueViewController starts work only when its entry is the sole one.
void KLContainerViewController::p_next() {
  deqeueFirstViewController();
  performQueue();
}

void KLContainerViewController::pushViewController(const std::shared_ptr<ui::ViewController>& controller) {
  const auto& children = childViewControllers();
  if (!controller || std::find(children.begin(), children.end(), controller) != children.end()) {
    // A screen already in the stack is not opened twice.
    KLLog(2, "Screen %@ is already open; not opened again.", controller ? controller->className() : "(null)");
    return p_next();
  }
  auto previous = currentDetailViewController_;
  // The screen being covered is told it is leaving, yet it remains a child so that a later pop can
  // bring it back.
  if (previous) previous->willMoveToParentViewController(nullptr);
  addChildViewController(controller);
  auto root = view();
  auto opening = controller->view();
  opening->setFrame(root->bounds());
  opening->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  opening->setAlpha(0);
  root->addSubview(opening);
  std::weak_ptr<KLContainerViewController> weak = p_self();
  ui::View::animateWithDuration(
      kPushFadeDuration, [opening] { opening->setAlpha(1); },
      [weak, controller, previous](bool) {
        auto self = weak.lock();
        if (!self) return;
        // The covered view is taken out only after the fade, so it stays visible behind the
        // opening one until then.
        if (previous && previous != controller) {
          if (auto covered = previous->viewIfLoaded()) covered->removeFromSuperview();
        }
        self->currentDetailViewController_ = controller;
        controller->didMoveToParentViewController(self);
        self->p_next();
      });
}

void KLContainerViewController::popViewController(const std::shared_ptr<ui::ViewController>& controller) {
  if (!controller || controller != currentDetailViewController_) {
    // Only the top closes; a request for a screen below (or one no longer
    // here) is dropped so the requests after it still run.
    KLLog(2, "Screen %@ is not on top; not closed.", controller ? controller->className() : "(null)");
    return p_next();
  }
  controller->willMoveToParentViewController(nullptr);
  auto root = view();
  auto closing = controller->view();
  const auto& children = childViewControllers();
  // Children are in the order they were pushed, so the last but one is the screen underneath. With
  // children content, A and B, closing B puts A's view back below B's before the fade, and A
  // becomes the top afterwards.
  if (children.size() > 1) {
    auto below = children[children.size() - 2]->view();
    below->setFrame(root->bounds());
    root->insertSubviewBelowSubview(below, closing);
  }
  std::weak_ptr<KLContainerViewController> weak = p_self();
  ui::View::animateWithDuration(
      kPopFadeDuration, [closing] { closing->setAlpha(0); },
      [weak, controller, closing](bool) {
        auto self = weak.lock();
        if (!self) return;
        closing->removeFromSuperview();
        controller->removeFromParentViewController();
        const auto& rest = self->childViewControllers();
        self->currentDetailViewController_ = rest.empty() ? nullptr : rest.back();
        if (self->currentDetailViewController_) self->currentDetailViewController_->didMoveToParentViewController(self);
        self->p_next();
      });
}

std::shared_ptr<ui::View> KLContainerViewController::heldScreensArea() { return view(); }

void KLContainerViewController::logoutCurrentUser() { performSegueWithIdentifier(kShowLoginSegue, p_self()); }

void KLContainerViewController::showAuthorizeScreen() { performSegueWithIdentifier(kShowAuthorizeSegue, p_self()); }

void KLContainerViewController::viewWillDisappear(bool animated) {
  if (currentDetailViewController_ && keepsStackWhenCovered(*currentDetailViewController_)) {
    KLBaseViewController::viewWillDisappear(animated);
    return;
  }
  // Called directly rather than queued, because the queue is discarded two steps later. When the
  // fade ends, p_next finds no queue and does nothing.
  if (currentDetailViewController_) popViewController(currentDetailViewController_);
  currentDetailViewController_ = nullptr;
  stackQueue_.reset();
  KLBaseViewController::viewWillDisappear(animated);
}

bool KLContainerViewController::accessibilityPerformEscape() {
  // The content controller alone counts as one child, so it is never closed this way. A second
  // escape during the fade queues the same screen again, and popViewController drops that request
  // because the screen is no longer on top.
  if (currentDetailViewController_ && childViewControllers().size() > 1) {
    dismissViewController(currentDetailViewController_);
  }
  return true;
}

}  // namespace lumidor
