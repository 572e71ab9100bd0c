#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"

namespace platform::ui {

class View;
class GestureRecognizer;
class GestureArena;

// The states of a recogniser. Discrete gestures (tap, swipe) go from
// possible straight to recognized; continuous ones (long press, pan) go
// through began, changed and ended.
enum class GestureRecognizerState { possible, began, changed, ended, cancelled, failed, recognized = ended };

// What a recogniser asks its delegate; every answer has the platform's default.
class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  // Asked when the recogniser is about to leave the possible state; false fails it.
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }
  // Either recogniser's delegate answering true lets both recognise together.
  virtual bool shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& recognizer,
                                                                  GestureRecognizer& other) {
    return false;
  }
  // True holds `recognizer` until `other` has failed.
  virtual bool shouldRequireFailureOfGestureRecognizer(GestureRecognizer& recognizer, GestureRecognizer& other) {
    return false;
  }
  // True holds `other` until `recognizer` has failed.
  virtual bool shouldBeRequiredToFailByGestureRecognizer(GestureRecognizer& recognizer, GestureRecognizer& other) {
    return false;
  }
  // Asked once per touch, when it begins; false keeps the touch from the recogniser.
  virtual bool shouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) { return true; }
};

// The base of the gesture recognisers: attached to one view, it receives the
// touches that begin on that view or its subviews before the views do.
// Subclasses override the touches* hooks and move the state on with
// setState; the base arbitrates between the recognisers of one touch (one
// recognises unless the delegates allow simultaneous recognition; a
// recogniser that requires another's failure waits for it), runs the
// targets' actions on each change and resets to possible once the gesture
// is over. Main thread only.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using State = GestureRecognizerState;
  using Action = std::function<void(GestureRecognizer&)>;

  GestureRecognizer() = default;
  // The platform's initWithTarget:action:. `target` identifies the action for
  // removeTarget; the action should not own what it calls back.
  GestureRecognizer(const void* target, Action action);
  virtual ~GestureRecognizer();
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  std::shared_ptr<View> view() const;
  View* viewPointer() const { return view_; }

  State state() const { return state_; }
  // For subclasses and tests: moves the state machine on (an impossible step
  // is ignored). Leaving possible goes through the arbitration, so the state
  // may end up failed or stay possible while a required recogniser decides.
  void setState(State state);

  bool isEnabled() const { return enabled_; }
  // Disabling a recogniser in the middle of a gesture cancels it.
  void setEnabled(bool enabled);

  // Actions run on every state change but to failed, in the order added.
  void addTarget(const void* target, Action action);
  // Removes every action of `target`; nullptr removes all.
  void removeTarget(const void* target);

  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }

  // This recogniser does not leave possible until `other` has failed, and
  // fails when `other` recognises. The other recogniser is not kept alive.
  void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

  // When the gesture is recognised, the view gets touchesCancelled for the
  // touches of the gesture and no more of them (default true).
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool value) { cancelsTouchesInView_ = value; }
  // The view gets touchesBegan only once this recogniser failed (default false).
  bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
  void setDelaysTouchesBegan(bool value) { delaysTouchesBegan_ = value; }
  // The view gets touchesEnded only once this recogniser decided (default true).
  bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
  void setDelaysTouchesEnded(bool value) { delaysTouchesEnded_ = value; }

  // The centroid of the gesture's touches in `view`'s coordinates (the
  // window's for nullptr); after the touches lifted, where they last were.
  virtual Point locationInView(const View* view) const;
  Point locationInView(const std::shared_ptr<View>& view) const { return locationInView(view.get()); }
  // The number of touches taking part in the gesture.
  std::size_t numberOfTouches() const;
  // The location of one of them; the gesture's location for an index out of range.
  Point locationOfTouch(std::size_t index, const View* view) const;

  // Hooks for subclasses: the touches of this gesture, before the view gets them.
  virtual void touchesBegan(const Touches& touches, const Event* event) {}
  virtual void touchesMoved(const Touches& touches, const Event* event) {}
  virtual void touchesEnded(const Touches& touches, const Event* event) {}
  virtual void touchesCancelled(const Touches& touches, const Event* event) {}
  // A touch has begun in the window that this recogniser does not receive
  // (on another view, or one it was not given).
  virtual void touchBeganElsewhere(const Touch& touch) {}
  // Back to possible after the gesture; subclasses clear their own state and
  // call the base.
  virtual void reset();
  // Arbitration hooks (both default true).
  virtual bool canPreventGestureRecognizer(const GestureRecognizer& other) const { return true; }
  virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer& other) const { return true; }
  // Stops delivering `touch` to this recogniser.
  void ignoreTouch(const TouchPtr& touch, const Event* event);

  // The touches this recogniser receives (those still alive).
  Touches trackedTouches() const;

 protected:
  // A recogniser that has a decision pending on its touches: possible and
  // fed touches, or waiting for a required recogniser to fail.
  bool isUndecided() const;
  // Whether this gesture is the default action of buttons, switches,
  // segmented and page controls: such a recogniser on an ancestor of the
  // touched control fails, so the control's own action wins (one-finger
  // single taps do).
  virtual bool yieldsToControls() const { return false; }

 private:
  friend class View;
  friend class GestureArena;

  void attemptRecognition(State target);
  void fail();
  void sendActions();
  // The other recognisers that share a touch with this one.
  std::vector<std::shared_ptr<GestureRecognizer>> competitors() const;
  std::vector<std::shared_ptr<GestureRecognizer>> requiredToFail() const;
  bool recognizesSimultaneouslyWith(GestureRecognizer& other);
  bool touchesAControl() const;

  struct Target {
    const void* target;
    Action action;
  };

  View* view_ = nullptr;
  State state_ = State::possible;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  bool delaysTouchesBegan_ = false;
  bool delaysTouchesEnded_ = true;
  std::vector<Target> targets_;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
  // Set while the gesture has touches (fed since the last reset).
  bool engaged_ = false;
  std::vector<std::weak_ptr<Touch>> touches_;
  std::vector<const Touch*> ignored_;
  // Where the touches last were, in window coordinates.
  std::vector<Point> lastLocations_;
  // The state this recogniser will enter once what it waits for has failed.
  std::optional<State> pendingState_;
  std::vector<std::weak_ptr<GestureRecognizer>> pendingOn_;
};
using GestureRecognizerPtr = std::shared_ptr<GestureRecognizer>;

}  // namespace platform::ui
