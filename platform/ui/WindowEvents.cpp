#include "platform/base/Clock.h"
#include "platform/ui/GestureArena.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

// A touch that begins is hit-tested and given the enabled recognisers of the
// hit view and its ancestors (innermost first); each phase goes to those
// recognisers first and then to the view, which passes what it does not
// handle up the responder chain. Recognisers' cancelsTouchesInView,
// delaysTouchesBegan and delaysTouchesEnded decide what the view sees.
void Window::sendEvent(const Event& event) { GestureArena::sendEvent(*this, event); }

void Window::sendMotionEvent(EventSubtype motion, MotionPhase phase) {
  auto keep = weak_from_this().lock();
  Responder* target = nullptr;
  std::shared_ptr<ViewController> top;
  Responder* first = Responder::currentFirstResponder();
  if (auto* view = dynamic_cast<View*>(first); view && view->windowPointer() == this) {
    target = first;
  } else if (auto* controller = dynamic_cast<ViewController*>(first);
             controller && controller->isViewLoaded() && controller->viewIfLoaded()->windowPointer() == this) {
    target = first;
  } else if ((top = topViewController()) && top->canBecomeFirstResponder()) {
    target = top.get();
  } else {
    target = this;
  }
  Event event(Event::Type::motion, motion, base::Clock::currentDate().timeIntervalSince1970());
  switch (phase) {
    case MotionPhase::began: target->motionBegan(motion, &event); break;
    case MotionPhase::ended: target->motionEnded(motion, &event); break;
    case MotionPhase::cancelled: target->motionCancelled(motion, &event); break;
  }
}

std::shared_ptr<ViewController> Window::topViewController() const {
  auto top = root_;
  while (top) {
    if (auto presented = top->presentedViewController()) {
      top = presented;
    } else if (auto* navigation = dynamic_cast<NavigationController*>(top.get());
               navigation && navigation->topViewController()) {
      top = navigation->topViewController();
    } else if (auto* tabs = dynamic_cast<TabBarController*>(top.get()); tabs && tabs->selectedViewController()) {
      top = tabs->selectedViewController();
    } else {
      break;
    }
  }
  return top;
}

}  // namespace platform::ui
