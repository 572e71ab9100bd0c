#include "platform/ui/Responder.h"

namespace platform::ui {

namespace {
// UI objects live on the main thread, so one plain pointer is enough.
Responder* firstResponder = nullptr;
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
void Responder::motionEnded(EventSubtype motion, const Event* event) {
  if (Responder* next = nextResponder()) next->motionEnded(motion, event);
}

bool Responder::becomeFirstResponder() {
  if (firstResponder == this) return true;
  if (!canBecomeFirstResponder()) return false;
  if (firstResponder && !firstResponder->resignFirstResponder()) return false;
  firstResponder = this;
  return true;
}

bool Responder::resignFirstResponder() {
  if (firstResponder != this) return true;
  if (!canResignFirstResponder()) return false;
  firstResponder = nullptr;
  return true;
}

bool Responder::isFirstResponder() const { return firstResponder == this; }

Responder* Responder::currentFirstResponder() { return firstResponder; }

void Responder::forgetIfFirstResponder() {
  if (firstResponder == this) firstResponder = nullptr;
}

}  // namespace platform::ui
