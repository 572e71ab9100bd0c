/*
 * Finds who takes what reaches a window from outside: touches, device motions and keyboard keys.
 * Touches are handed whole to GestureArena, a motion goes to one responder chosen when it arrives,
 * and a key goes to an alert presented last, to the text field being edited, or up a line of
 * screens. Two walks serve these choices: topViewController descends through presentations and
 * containers, and frontScreen continues from there through children whose views show. Nothing is
 * remembered between calls, so each works from the first responder and controller tree of that
 * moment.
 */
#include "platform/base/Clock.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GestureArena.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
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
  // Keeps the window alive while a handler runs, since the handler may drop the last other
  // reference; a window no shared_ptr owns just gives null here.
  auto keep = weak_from_this().lock();
  Responder* target = nullptr;
  // Declared out here so that it still owns the controller when the raw target is used below.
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
  // The handlers get the address of this local event, so it is valid only during the call.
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
    // Asked first at every step, so a presentation wins over a container's own content. With tabs
    // selecting a navigation controller whose top screen A presents B, the walk goes tabs,
    // navigation, A, B. An empty container ends it and is itself the answer.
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

std::shared_ptr<ViewController> Window::frontScreen() const {
  auto front = topViewController();
  for (bool deeper = true; front && deeper;) {
    deeper = false;
    const auto& children = front->childViewControllers();
    // From the end, so with children A, B and C where C is hidden, B is taken.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      auto view = (*it)->viewIfLoaded();
      if (!view || view->window().get() != this) continue;
      bool shown = true;
      // One hidden or nearly clear ancestor is enough to rule the child out; each alpha is tested
      // alone, not multiplied together.
      for (const View* v = view.get(); v && shown; v = v->superviewPointer()) {
        shown = !v->isHidden() && v->alpha() > 0.01;
      }
      if (!shown) continue;
      front = *it;
      deeper = true;
      break;
    }
  }
  return front;
}

namespace {

// The controller presented last, over all the others.
std::shared_ptr<ViewController> presentedOnTop(std::shared_ptr<ViewController> controller) {
  while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
  return controller;
}

}  // namespace

bool Window::pressReturnKey() {
  // The alert's answer is final: even when it is false, the field being edited is not tried.
  if (auto alert = std::dynamic_pointer_cast<AlertController>(presentedOnTop(root_))) return alert->pressReturnKey();
  auto* field = dynamic_cast<TextField*>(Responder::currentFirstResponder());
  if (!field || field->window().get() != this) return false;
  // Holds the field, which what Return sets off may remove from its window.
  auto keep = field->weak_from_this().lock();
  return field->pressReturn();
}

bool Window::pressEditingKey(EditingKey key) {
  auto* field = dynamic_cast<TextField*>(Responder::currentFirstResponder());
  if (!field || field->window().get() != this) return false;
  auto keep = field->weak_from_this().lock();
  switch (key) {
    case EditingKey::backspace: return field->deleteBackward();
    case EditingKey::deleteForward: return field->deleteForward();
    case EditingKey::selectAll: return field->selectAll();
    case EditingKey::selectToBeginning: return field->selectToBeginning();
    case EditingKey::deleteToBeginning: return field->deleteToBeginning();
    case EditingKey::deleteWord: return field->deleteWordBackward();
    // The sign gives the direction, and the flag tells whether the selection is extended.
    case EditingKey::caretLeft: return field->moveCaret(-1, false);
    case EditingKey::caretRight: return field->moveCaret(1, false);
    case EditingKey::selectLeft: return field->moveCaret(-1, true);
    case EditingKey::selectRight: return field->moveCaret(1, true);
    case EditingKey::caretToBeginning: return field->moveCaretToEdge(false, false);
    case EditingKey::caretToEnd: return field->moveCaretToEdge(true, false);
    case EditingKey::selectToEnd: return field->moveCaretToEdge(true, true);
  }
  return false;
}

bool Window::pressEscapeKey() {
  auto top = presentedOnTop(root_);
  if (auto alert = std::dynamic_pointer_cast<AlertController>(top)) return alert->pressEscapeKey();
  // For a screen A inside a navigation controller presented on top, A is asked first, then the
  // navigation controller, and there it stops.
  for (auto screen = frontScreen(); screen; screen = screen->parentViewController()) {
    if (screen->accessibilityPerformEscape()) return true;
    if (screen == top) break;  // not past the screen presented on top into the ones it covers
  }
  return false;
}

}  // namespace platform::ui
