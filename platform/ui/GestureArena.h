#pragma once
#include <memory>

#include "platform/ui/Touch.h"

namespace platform::ui {

class GestureRecognizer;
class Window;

// Where touches meet the gesture recognisers (main thread only): a window's
// sendEvent hands its events here. It hit-tests new touches, feeds the
// recognisers of each touch before the touched view, holds back or cancels
// the view's touches as the recognisers' flags ask, and, once the work of a
// change is done, resolves recognisers waiting for another's failure and
// resets finished gestures.
class GestureArena {
 public:
  // While a scope is open, settling waits; the outermost scope settles as it closes.
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

  static void sendEvent(Window& window, const Event& event);

  // True while a recogniser still has to decide about touches that were
  // given to it (a tap waiting for its next tap, a recogniser waiting for
  // another's failure, a long press counting down) or while a view's touch
  // is held back for one. The test driver waits for this to clear.
  static bool hasUndecidedRecognizers();

  // Remembers a recogniser that takes part in a gesture (weakly).
  static void enlist(GestureRecognizer& recognizer);

  // Whether the view a touch began on has been given its touchesBegan and
  // still has the touch (not held back, not cancelled).
  static bool viewHasTouch(const Touch& touch);
  // Gives the views of these touches what was held back for recognisers
  // that have decided since: a recogniser that delayed touchesBegan hands
  // the touch to its view the moment it fails.
  static void releaseHeld(const Touches& touches);

  // What the touched view has been given of one touch (defined in the source).
  struct Delivery;

 private:
  static void settle();
  static Delivery* deliveryFor(const Touch* touch);
  static bool resolvePending();
  static bool flush(Delivery& delivery);
  static bool resetFinished();
  static void deliverToView(Delivery& delivery, TouchPhase phase, const Event& event);
  static void fixRecognizers(Window& window, const TouchPtr& touch, const Event& event);
  static void feedRecognizers(TouchPhase phase, const Event& event);
  static bool tracks(const GestureRecognizer& recognizer, const Touch* touch);
  static bool claimed(const Touch& touch);
  // Whether a recogniser of `touch` with the delaysTouchesBegan (or, for
  // false, delaysTouchesEnded) flag has yet to decide.
  static bool undecided(const Touch& touch, bool delaysBegan);
};

}  // namespace platform::ui
