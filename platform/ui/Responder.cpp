/*
 * Passes touches and motions up the responder chain and tracks the single first responder. Each
 * event default calls the same method on nextResponder(), and an event that finds no next
 * responder is dropped. First-responder status is one pointer shared by all responders:
 * becomeFirstResponder makes the holder resign before it takes the pointer over.
 */
#include "platform/ui/Responder.h"

#include "platform/ui/Keyboard.h"

namespace platform::ui {

namespace {
// UI objects live on the main thread, so plain variables are enough.
Responder* firstResponder = nullptr;
bool handingOver = false;
}  // namespace

void Responder::touchesBegan(const Touches& touches, const Event* event) {
  if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const Touches& touches, const Event* event) {
  if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const Touches& touches, const Event* event) {
  if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const Touches& touches, const Event* event) {
  if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}
void Responder::motionBegan(EventSubtype motion, const Event* event) {
  if (Responder* next = nextResponder()) next->motionBegan(motion, event);
}
void Responder::motionEnded(EventSubtype motion, const Event* event) {
  if (Responder* next = nextResponder()) next->motionEnded(motion, event);
}
void Responder::motionCancelled(EventSubtype motion, const Event* event) {
  if (Responder* next = nextResponder()) next->motionCancelled(motion, event);
}

bool Responder::becomeFirstResponder() {
  if (firstResponder == this) return true;
  if (!canBecomeFirstResponder()) return false;
  bool handedOver = false;
  if (firstResponder) {
    handingOver = true;
    bool resigned = firstResponder->resignFirstResponder();
    handingOver = false;
    // A refusal leaves the old holder in place, and the caller learns of it by false.
    if (!resigned) return false;
    handedOver = true;
  }
  firstResponder = this;
  // Runs after the pointer has moved, so currentFirstResponder() already gives the new one. It is
  // skipped when nobody held the status before.
  if (handedOver) Keyboard::responderTookOver(*this);
  return true;
}

bool Responder::isHandingOver() { return handingOver; }

bool Responder::resignFirstResponder() {
  if (firstResponder != this) return true;
  if (!canResignFirstResponder()) return false;
  firstResponder = nullptr;
  return true;
}

bool Responder::isFirstResponder() const { return firstResponder == this; }

Responder* Responder::currentFirstResponder() { return firstResponder; }

// Does not ask canResignFirstResponder: a responder being destroyed cannot refuse, and the pointer
// would dangle if it stayed.
void Responder::forgetIfFirstResponder() {
  if (firstResponder == this) firstResponder = nullptr;
}

}  // namespace platform::ui
