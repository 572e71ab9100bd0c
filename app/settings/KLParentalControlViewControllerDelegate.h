#pragma once

namespace lumidor {

// What the parental unlock screen tells the screen that asked for it. Both
// operations are optional: an implementer lists those it answers in
// respondsTo, and the unlock screen asks before each call.
class KLParentalControlViewControllerDelegate {
 public:
  enum class Operation { parentalControlDidUnlock, parentalControlDidCancel };

  virtual ~KLParentalControlViewControllerDelegate() = default;
  virtual bool respondsTo(Operation operation) const { return false; }
  // The parental PIN was right: the locks are open for the configured time.
  virtual void parentalControlDidUnlock() {}
  // The user gave up; the unlock screen is already closed.
  virtual void parentalControlDidCancel() {}
};

}  // namespace lumidor
