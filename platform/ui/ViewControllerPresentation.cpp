// Modal presentation and dismissal of view controllers.
#include <algorithm>

#include "platform/base/SystemLog.h"
#include "platform/ui/Device.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

// Both style adaptation and the hiding of what lies below depend on this test, so the same
// controller can be presented differently on a tablet and on a phone.
bool isPad() { return Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::pad; }

std::string describe(const ViewController& controller) { return "<" + controller.className() + ">"; }

void warn(const std::string& line) { base::SystemLog::write(line); }

}  // namespace

void ViewController::setModalPresentationStyle(ModalPresentationStyle style) {
  modalPresentationStyle_ = style;
  // Leaving the popover style discards the popover object with whatever was configured on it;
  // going back to popover starts with a new one.
  if (style != ModalPresentationStyle::popover) popover_.reset();
}

std::shared_ptr<PopoverPresentationController> ViewController::popoverPresentationController() const {
  if (modalPresentationStyle_ != ModalPresentationStyle::popover) return nullptr;
  if (!popover_) popover_ = std::make_shared<PopoverPresentationController>();
  return popover_;
}

// Sheets and popovers are full screen on a phone, as the platform adapts
// them; a popover's delegate may keep it (none) or choose another style.
ModalPresentationStyle ViewController::effectivePresentationStyle() const {
  // On a tablet the requested style is returned untouched, so the popover's delegate is consulted
  // only on other devices.
  ModalPresentationStyle style = modalPresentationStyle_;
  if (isPad()) return style;
  switch (style) {
    case ModalPresentationStyle::formSheet:
    case ModalPresentationStyle::pageSheet:
      return ModalPresentationStyle::fullScreen;
    case ModalPresentationStyle::popover: {
      std::optional<ModalPresentationStyle> adapted;
      // Reads the member rather than calling the accessor, so merely asking for the style never
      // creates a popover object.
      if (popover_) {
        if (auto d = popover_->delegate()) adapted = d->adaptivePresentationStyleForPresentationController(*popover_);
      }
      if (!adapted) return ModalPresentationStyle::fullScreen;
      // An answer of none means "do not adapt": the popover stays a popover on the phone. With no
      // popover object or no delegate, the line above has already chosen full screen.
      return *adapted == ModalPresentationStyle::none ? ModalPresentationStyle::popover : *adapted;
    }
    default:
      return style;
  }
}

// Judged by the adapted style, not the requested one: a form sheet on a phone counts as full
// screen and hides what is under it, while on a tablet it does not.
bool ViewController::hidesWhatIsUnder() const {
  ModalPresentationStyle style = effectivePresentationStyle();
  return style == ModalPresentationStyle::fullScreen || style == ModalPresentationStyle::currentContext;
}

// The controller that presents: for the current-context styles the nearest
// one (this or a parent) that defines a presentation context, otherwise the
// topmost parent, as the platform presents from the root of a hierarchy.
std::shared_ptr<ViewController> ViewController::presentationContext(ModalPresentationStyle style) {
  auto self = shared_from_this();
  if (style == ModalPresentationStyle::currentContext || style == ModalPresentationStyle::overCurrentContext) {
    for (auto c = self; c; c = c->parent_.lock()) {
      if (c->definesPresentationContext_) return c;
    }
  }
  // Also the fallback for the current-context styles when neither this controller nor a parent
  // defines a context, so the result is never null.
  auto top = self;
  while (auto parent = top->parent_.lock()) top = parent;
  return top;
}

Rect ViewController::presentedFrame(Window& window, ViewController& context) const {
  Rect bounds = window.bounds();
  switch (effectivePresentationStyle()) {
    case ModalPresentationStyle::currentContext:
    case ModalPresentationStyle::overCurrentContext:
      // The presented view is added to the window, not to the context's view, so the context's
      // bounds are converted to window coordinates to cover the same area.
      if (context.view_) return context.view_->convertRectToView(context.view_->bounds(), &window);
      return bounds;
    case ModalPresentationStyle::formSheet: {
      // The width alone decides whether the preferred size counts. The size is then cut to the
      // window and centred: the default 540 by 620 in a 500 by 800 window becomes 500 by 620 at x
      // 0, y 90.
      Size size = preferredContentSize_.width > 0 ? preferredContentSize_ : Size{540, 620};
      size = {std::min(size.width, bounds.width()), std::min(size.height, bounds.height())};
      return Rect(bounds.midX() - size.width / 2, bounds.midY() - size.height / 2, size.width, size.height);
    }
    case ModalPresentationStyle::pageSheet: {
      // At most 768 wide, centred, and running from the top safe-area inset to the bottom edge: in
      // a 1024 by 768 window with a top inset of 20 the sheet is 768 by 748 at x 128, y 20.
      double width = std::min(768.0, bounds.width());
      double top = window.safeAreaInsets().top;
      return Rect(bounds.midX() - width / 2, top, width, bounds.height() - top);
    }
    case ModalPresentationStyle::popover: {
      Size size = preferredContentSize_.width > 0 ? preferredContentSize_ : Size{320, 480};
      return popover_ ? popover_->frameInWindow(window, size) : Rect(Point{}, size);
    }
    default:
      return bounds;
  }
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
  if (!controller) return;
  ModalPresentationStyle style = controller->effectivePresentationStyle();
  auto context = presentationContext(style);
  std::string attempt = "Warning: Attempt to present " + describe(*controller) + " on " + describe(*context);
  // The platform raises for an active controller; refusing keeps the screen alive.
  if (controller == context || controller->presenting_.lock() || controller->parent_.lock() ||
      controller->isVisible()) {
    warn(attempt + " which is already active!");
    return;
  }
  // These flags stay set until the finish block runs, which for an animated transition is a later
  // main-loop turn, so a second request made in between is refused here.
  if (context->transitionInProgress_ || context->beingPresented_ || context->beingDismissed_) {
    warn(attempt + " while a presentation is in progress!");
    return;
  }
  if (context->presented_) {
    warn(attempt + " which is already presenting " + describe(*context->presented_));
    return;
  }
  auto window = context->viewWindow();
  if (!window) {
    warn(attempt + " whose view is not in the window hierarchy!");
    return;
  }
  // The accessor goes by the requested style, so a popover adapted to full screen is still told
  // its presented controller; only one really shown as a popover has its delegate prepare it.
  if (auto popover = controller->popoverPresentationController()) {
    popover->setPresentedViewController(controller);
    if (style == ModalPresentationStyle::popover) {
      if (auto d = popover->delegate()) d->prepareForPopoverPresentation(*popover);
    }
  }

  // What stays visible under the presentation loses it when it is covered.
  std::vector<std::shared_ptr<ViewController>> under;
  if (controller->hidesWhatIsUnder()) {
    for (auto c = context; c;) {
      if (c->isVisible()) under.push_back(c);
      auto below = c->presenting_.lock();
      // A controller that itself hides what is under it ends the walk, since everything lower was
      // covered when it was presented. With root R, an over-full-screen P on R and a full-screen F
      // on P, the list is P, R; had P been full screen, it would be P alone.
      if (!below || c->hidesWhatIsUnder()) break;
      c = below;
    }
  }

  // Ownership runs one way: the context holds the presented controller strongly, while the links
  // back to the presenter and to the covered controllers are weak, so no cycle forms.
  context->presented_ = controller;
  controller->presenting_ = context;
  controller->beingPresented_ = true;
  context->transitionInProgress_ = true;
  controller->hiddenUnder_.assign(under.begin(), under.end());
  controller->presentationWindow_ = window;

  // The presented view loads first, then the appearance calls.
  controller->loadViewIfNeeded();
  for (auto& u : under) u->beginAppearanceTransition(false, animated);
  controller->beginAppearanceTransition(true, animated);
  auto view = controller->view_;
  // The frame is worked out after viewDidLoad and viewWillAppear, so a preferred content size set
  // in either is taken into account.
  view->setFrame(controller->presentedFrame(*window, *context));
  if (style == ModalPresentationStyle::fullScreen || style == ModalPresentationStyle::overFullScreen ||
      style == ModalPresentationStyle::custom) {
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view->setSafeAreaInsets(window->safeAreaInsets());
  }
  window->addSubview(view);

  // The block holds shared pointers to the controllers and the window, keeping them alive until an
  // animated transition ends.
  finishTransition(animated, [context, controller, under, window, completion = std::move(completion)] {
    // A full-screen presentation takes the covered views out of the window,
    // as the platform does; dismissal puts them back.
    for (auto& u : under) {
      auto v = u->view_;
      // Only views lying directly in the window are taken out. The index is recorded just before
      // each removal, so it counts the siblings left after the earlier removals; dismissal relies
      // on this.
      if (v && v->superviewPointer() == window.get()) {
        const auto& siblings = window->subviews();
        long index = long(std::find(siblings.begin(), siblings.end(), v) - siblings.begin());
        controller->removedViews_.push_back({v, index});
        v->removeFromSuperview();
      }
    }
    for (auto& u : under) u->endAppearanceTransition();
    controller->endAppearanceTransition();
    // The flags are cleared before the completion runs, so the completion may itself present or
    // dismiss.
    controller->beingPresented_ = false;
    context->transitionInProgress_ = false;
    if (completion) completion();
  });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  // Unlike shared_from_this, this gives null instead of throwing when no shared pointer owns the
  // controller any more; the loop is then skipped and the completion runs.
  for (auto c = weak_from_this().lock(); c; c = c->parent_.lock()) {
    // What a controller presents is tested before what presents it. If A presents B and B presents
    // C, a dismissal asked of B removes only C; asked of C, it goes through B and also removes C.
    if (c->presented_) {
      c->dismissPresented(animated, std::move(completion));
      return;
    }
    if (auto presenting = c->presenting_.lock()) {
      presenting->dismissPresented(animated, std::move(completion));
      return;
    }
  }
  // Nothing to dismiss: the completion still runs, so code waiting on it goes on.
  if (completion) completion();
}

void ViewController::dismissPresented(bool animated, std::function<void()> completion) {
  auto context = shared_from_this();
  auto top = presented_;
  if (!top) {
    if (completion) completion();
    return;
  }
  // A refused dismissal drops its completion, unlike the case above with nothing presented.
  if (transitionInProgress_ || top->beingDismissed_ || top->beingPresented_) {
    warn("Warning: Attempt to dismiss from view controller " + describe(*this) +
         " while a presentation or dismiss is in progress!");
    return;
  }
  // Everything presented from here on goes.
  std::vector<std::shared_ptr<ViewController>> chain;
  for (auto c = top; c; c = c->presented_) chain.push_back(c);
  auto inChain = [&](const std::shared_ptr<ViewController>& c) {
    return std::find(chain.begin(), chain.end(), c) != chain.end();
  };
  std::vector<std::shared_ptr<ViewController>> reappearing;
  std::vector<std::pair<std::shared_ptr<View>, long>> restore;
  for (auto& member : chain) {
    for (auto& weak : member->hiddenUnder_) {
      auto u = weak.lock();
      // Controllers that are leaving too must not reappear, and one hidden by several members of
      // the chain is listed once so that it gets a single pair of appearance calls.
      if (u && !inChain(u) && std::find(reappearing.begin(), reappearing.end(), u) == reappearing.end()) {
        reappearing.push_back(u);
      }
    }
    // Not a structured binding: clang before 16 cannot capture one in a lambda.
    for (const auto& removed : member->removedViews_) {
      // The view of a controller being dismissed stays out of the window; only views that outlive
      // the dismissal are put back.
      bool ofChain = std::any_of(chain.begin(), chain.end(), [&](auto& c) { return c->view_ == removed.first; });
      if (!ofChain) restore.push_back(removed);
    }
  }
  auto window = top->presentationWindow_.lock();

  transitionInProgress_ = true;
  top->beingDismissed_ = true;
  // Disappearance runs from the topmost controller down, before anything underneath is told it
  // will appear.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->beginAppearanceTransition(false, animated);
  for (auto& u : reappearing) u->beginAppearanceTransition(true, animated);
  if (window) {
    // Undoes the removals in reverse, which makes the recorded indexes valid again. If A and B
    // were both removed at index 0, B goes back at 0 and then A at 0, giving A, B. This happens
    // before the finish block, so the views are in place beneath the leaving one.
    for (auto it = restore.rbegin(); it != restore.rend(); ++it) {
      if (!it->first->superviewPointer()) window->insertSubviewAtIndex(it->first, it->second);
    }
    for (auto& [v, index] : restore) v->setSafeAreaInsets(window->safeAreaInsets());
  }

  finishTransition(animated, [context, chain, reappearing, completion = std::move(completion)] {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      auto& member = *it;
      if (member->view_) member->view_->removeFromSuperview();
      member->endAppearanceTransition();
    }
    // The links are cut in a second pass, after every viewDidDisappear, so those overrides can
    // still find their presenter. The captured chain keeps the controllers alive while the owning
    // pointers are reset.
    for (auto& member : chain) {
      if (auto presenting = member->presenting_.lock()) presenting->presented_.reset();
      member->presenting_.reset();
      member->presented_.reset();
      member->beingDismissed_ = false;
      member->hiddenUnder_.clear();
      member->removedViews_.clear();
    }
    for (auto& u : reappearing) u->endAppearanceTransition();
    context->transitionInProgress_ = false;
    if (completion) completion();
  });
}

// Both walk up with plain pointers, so they are safe in a destructor.
std::shared_ptr<ViewController> ViewController::presentedViewController() const {
  if (presented_) return presented_;
  // Presentation usually lands on the topmost parent rather than the controller that asked, so a
  // page inside a container finds it by climbing. Its own presentation takes precedence.
  for (auto c = parent_.lock(); c; c = c->parent_.lock()) {
    if (c->presented_) return c->presented_;
  }
  return nullptr;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
  if (auto presenting = presenting_.lock()) return presenting;
  // The nearest presented ancestor answers, so a child of a presented container gets the
  // container's presenter.
  for (auto c = parent_.lock(); c; c = c->parent_.lock()) {
    if (auto presenting = c->presenting_.lock()) return presenting;
  }
  return nullptr;
}

}  // namespace platform::ui
