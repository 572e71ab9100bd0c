#pragma once
#include "platform/ui/Touch.h"

namespace platform::ui {

// The platform's responder: what receives touches and motions and passes
// what it does not handle up its chain (view, its controller, the
// superview, ..., the window). Views and view controllers are responders.
class Responder {
 public:
  virtual ~Responder() = default;

  // The next responder up the chain; nullptr at its end.
  virtual Responder* nextResponder() const { return nullptr; }

  // Each default passes the touches (the motion) up the chain.
  virtual void touchesBegan(const Touches& touches, const Event* event);
  virtual void touchesMoved(const Touches& touches, const Event* event);
  virtual void touchesEnded(const Touches& touches, const Event* event);
  virtual void touchesCancelled(const Touches& touches, const Event* event);
  virtual void motionBegan(EventSubtype motion, const Event* event);
  virtual void motionEnded(EventSubtype motion, const Event* event);
  virtual void motionCancelled(EventSubtype motion, const Event* event);

  // First responder: at most one per process (there is one key window).
  // Becoming first responder asks the one before to resign first.
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  static Responder* currentFirstResponder();
  // True while a responder resigns because another one is becoming first
  // responder (the keyboard stays up when a text input takes over).
  static bool isHandingOver();

  // Whether this responder takes typing when it is first responder, so the
  // keyboard shows for it (text fields and editable text views).
  virtual bool isTextInput() const { return false; }

 protected:
  // Responders must drop first-responder status before they go.
  void forgetIfFirstResponder();
};

}  // namespace platform::ui
