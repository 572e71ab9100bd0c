#pragma once
#include "platform/ui/Touch.h"

namespace platform::ui {

enum class EventSubtype { none, motionShake };

// The platform's responder: what receives touches and motions and passes
// what it does not handle up its chain (view, its controller, the
// superview, ..., the window). Views and view controllers are responders.
class Responder {
 public:
  virtual ~Responder() = default;

  // The next responder up the chain; nullptr at its end.
  virtual Responder* nextResponder() const { return nullptr; }

  // Each default passes the touches up the chain.
  virtual void touchesBegan(const Touches& touches, const Event* event);
  virtual void touchesMoved(const Touches& touches, const Event* event);
  virtual void touchesEnded(const Touches& touches, const Event* event);
  virtual void touchesCancelled(const Touches& touches, const Event* event);
  virtual void motionEnded(EventSubtype motion, const Event* event);

  // First responder: at most one per process (there is one key window).
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  static Responder* currentFirstResponder();

 protected:
  // Responders must drop first-responder status before they go.
  void forgetIfFirstResponder();
};

}  // namespace platform::ui
