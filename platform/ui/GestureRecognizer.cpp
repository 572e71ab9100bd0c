/*
 * Runs the state machine of a gesture recogniser and arbitrates between recognisers sharing a
 * touch. Subclasses call setState(); leaving possible leads to attemptRecognition(), which waits,
 * fails or recognises, and a recognised gesture fails its possible rivals before its actions run.
 * A recogniser that must wait records the wanted state in pendingState_, and the arena retries it
 * when it settles. State changes happen inside a GestureArena::Scope, so reset() comes only after
 * the actions have finished.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/GestureArena.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/View.h"

namespace platform::ui {

namespace {

bool isActive(GestureRecognizerState state) {
  return state == GestureRecognizerState::began || state == GestureRecognizerState::changed;
}

bool hasRecognized(GestureRecognizerState state) {
  return isActive(state) || state == GestureRecognizerState::ended;
}

}  // namespace

GestureRecognizer::GestureRecognizer(const void* target, Action action) { addTarget(target, std::move(action)); }

GestureRecognizer::~GestureRecognizer() = default;

std::shared_ptr<View> GestureRecognizer::view() const { return view_ ? view_->weak_from_this().lock() : nullptr; }

// Targets and delegate.

void GestureRecognizer::addTarget(const void* target, Action action) {
  // Calling an empty std::function throws, so an empty action is never stored.
  if (!action) return;
  targets_.push_back({target, std::move(action)});
}

void GestureRecognizer::removeTarget(const void* target) {
  if (!target) {
    targets_.clear();
    return;
  }
  std::erase_if(targets_, [target](const Target& t) { return t.target == target; });
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
  // A recogniser that required itself would stay undecided and wait for its own failure for ever.
  if (!other || other.get() == this) return;
  requiredToFail_.push_back(other);
}

void GestureRecognizer::sendActions() {
  // A copy: an action may add or remove targets.
  auto keep = weak_from_this().lock();
  // The strong reference above guards the recogniser itself, in case an action drops its last
  // owner. An action removed during this loop still runs this time.
  auto targets = targets_;
  for (auto& target : targets) target.action(*this);
}

void GestureRecognizer::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  // Changed before the state is touched: isUndecided() is false from here on, so recognisers
  // waiting for this one are free to go ahead.
  enabled_ = enabled;
  if (enabled) return;
  GestureArena::Scope scope;
  // A gesture under way tells its targets that it was cancelled; one that had not been recognised
  // yet fails without running any action.
  if (isActive(state_)) {
    state_ = State::cancelled;
    sendActions();
  } else if (state_ == State::possible && (engaged_ || pendingState_)) {
    fail();
  }
}

// Touches.

Touches GestureRecognizer::trackedTouches() const {
  // Includes touches that have lifted, as long as something else keeps them alive; callers check
  // the phase where that matters.
  Touches touches;
  for (auto& weak : touches_) {
    if (auto touch = weak.lock()) touches.push_back(touch);
  }
  return touches;
}

std::size_t GestureRecognizer::numberOfTouches() const {
  std::size_t count = 0;
  for (auto& touch : trackedTouches()) {
    if (touch->phase() != TouchPhase::ended && touch->phase() != TouchPhase::cancelled) ++count;
  }
  // A discrete gesture reports the touches it was made with.
  return count ? count : lastLocations_.size();
}

Point GestureRecognizer::locationInView(const View* view) const {
  std::vector<Point> points;
  for (auto& touch : trackedTouches()) {
    if (touch->phase() != TouchPhase::ended && touch->phase() != TouchPhase::cancelled) {
      points.push_back(touch->locationInView(nullptr));
    }
  }
  // Live fingers take precedence; the stored locations serve only when all have lifted. With
  // neither, the result is the default Point.
  if (points.empty()) points = lastLocations_;
  if (points.empty()) return {};
  Point sum;
  for (auto& p : points) sum.x += p.x, sum.y += p.y;
  // The average in window coordinates: fingers at (10, 20) and (30, 40) give (20, 30).
  Point inWindow{sum.x / double(points.size()), sum.y / double(points.size())};
  return view ? view->convertPointFromView(inWindow, nullptr) : inWindow;
}

Point GestureRecognizer::locationOfTouch(std::size_t index, const View* view) const {
  auto touches = trackedTouches();
  if (index < touches.size()) return touches[index]->locationInView(view);
  if (index < lastLocations_.size()) {
    return view ? view->convertPointFromView(lastLocations_[index], nullptr) : lastLocations_[index];
  }
  return locationInView(view);
}

void GestureRecognizer::ignoreTouch(const TouchPtr& touch, const Event*) {
  if (!touch) return;
  // Once it is gone from touches_, the arena neither feeds this touch to the recogniser nor lets
  // the recogniser delay or cancel it for the view.
  std::erase_if(touches_, [&](const std::weak_ptr<Touch>& weak) {
    auto t = weak.lock();
    return !t || t == touch;
  });
  ignored_.push_back(touch.get());
}

bool GestureRecognizer::isUndecided() const {
  // A disabled or detached recogniser can never decide, so it must not hold up views or other
  // recognisers.
  if (!enabled_ || !view_) return false;
  return state_ == State::possible && (engaged_ || pendingState_.has_value());
}

// Clears only what belongs to one gesture; targets, delegate, flags and the required recognisers
// stay for the next. Fingers still down are forgotten too.
void GestureRecognizer::reset() {
  state_ = State::possible;
  engaged_ = false;
  touches_.clear();
  ignored_.clear();
  lastLocations_.clear();
  pendingState_.reset();
  pendingOn_.clear();
}

// Arbitration.

std::vector<std::shared_ptr<GestureRecognizer>> GestureRecognizer::competitors() const {
  std::vector<std::shared_ptr<GestureRecognizer>> others;
  for (auto& touch : trackedTouches()) {
    for (auto& other : touch->gestureRecognizers()) {
      if (other.get() == this || !other->view_) continue;
      // Only a recogniser still following the same touch competes; one
      // that has been reset since belongs to another gesture.
      bool follows = std::any_of(other->touches_.begin(), other->touches_.end(),
                                 [&](const std::weak_ptr<Touch>& weak) { return weak.lock() == touch; });
      if (!follows) continue;
      // Two recognisers sharing two fingers meet once per finger, but are listed once.
      if (std::find(others.begin(), others.end(), other) == others.end()) others.push_back(other);
    }
  }
  return others;
}

std::vector<std::shared_ptr<GestureRecognizer>> GestureRecognizer::requiredToFail() const {
  std::vector<std::shared_ptr<GestureRecognizer>> required;
  auto add = [&](const std::shared_ptr<GestureRecognizer>& r) {
    if (r && r.get() != this && std::find(required.begin(), required.end(), r) == required.end()) {
      required.push_back(r);
    }
  };
  for (auto& weak : requiredToFail_) add(weak.lock());
  // The delegate methods take non-const references, hence the cast. shared_from_this() needs the
  // recogniser to be owned by a shared_ptr and throws otherwise.
  auto self = std::const_pointer_cast<GestureRecognizer>(shared_from_this());
  auto myDelegate = delegate();
  for (auto& other : competitors()) {
    auto theirDelegate = other->delegate();
    // The requirement can come from either side: this delegate asks to wait for the other, or the
    // other's delegate asks to be waited for.
    if ((myDelegate && myDelegate->shouldRequireFailureOfGestureRecognizer(*self, *other)) ||
        (theirDelegate && theirDelegate->shouldBeRequiredToFailByGestureRecognizer(*other, *self))) {
      add(other);
    }
  }
  return required;
}

bool GestureRecognizer::recognizesSimultaneouslyWith(GestureRecognizer& other) {
  auto mine = delegate();
  if (mine && mine->shouldRecognizeSimultaneouslyWithGestureRecognizer(*this, other)) return true;
  auto theirs = other.delegate();
  return theirs && theirs->shouldRecognizeSimultaneouslyWithGestureRecognizer(other, *this);
}

bool GestureRecognizer::touchesAControl() const {
  for (auto& touch : trackedTouches()) {
    auto hit = touch->view();
    // Stops short of the recogniser's own view, so a tap recogniser placed directly on a button
    // does not yield to that button. A touch on a subview of a button counts as touching it, while
    // disabled controls are passed over.
    for (View* v = hit.get(); v && v != view_; v = v->superviewPointer()) {
      auto* control = dynamic_cast<Control*>(v);
      if (!control || !control->isEnabled()) continue;
      if (dynamic_cast<Button*>(v) || dynamic_cast<Switch*>(v) || dynamic_cast<SegmentedControl*>(v) ||
          dynamic_cast<PageControl*>(v)) {
        return true;
      }
    }
  }
  return false;
}

void GestureRecognizer::fail() {
  GestureArena::enlist(*this);  // so that it is reset once its touches are over
  // Must precede releaseHeld(), which would otherwise find this recogniser undecided and keep the
  // touch back. The tracked touches stay, as the release needs them and the arena resets only when
  // they have lifted.
  state_ = State::failed;
  pendingState_.reset();
  pendingOn_.clear();
  // The view gets the beginning it was kept from now, before other
  // recognisers of the same event act (a tap that asks whether the view
  // handled the touch).
  if (delaysTouchesBegan_) GestureArena::releaseHeld(trackedTouches());
}

void GestureRecognizer::attemptRecognition(State target) {
  // Delegates and actions called below may release the recogniser.
  auto keep = shared_from_this();
  if (!enabled_ || !view_) {
    fail();
    return;
  }
  // Wait for the recognisers this one requires to fail; their success is ours failing.
  auto required = pendingState_ ? std::vector<std::shared_ptr<GestureRecognizer>>{} : requiredToFail();
  if (pendingState_) {
    for (auto& weak : pendingOn_) {
      if (auto r = weak.lock()) required.push_back(r);
    }
  }
  bool wait = false;
  for (auto& r : required) {
    // A required recogniser that has already won ends the attempt at once, whatever the others are
    // doing.
    if (hasRecognized(r->state_)) {
      fail();
      return;
    }
    if (r->isUndecided()) wait = true;
  }
  if (wait) {
    // A single tap that requires a double tap to fail stops here on its first lift with ended
    // pending. If the double tap fails, the arena calls again with ended; if it recognises, this
    // one fails.
    pendingState_ = target;
    pendingOn_.assign(required.begin(), required.end());
    GestureArena::enlist(*this);
    return;
  }
  pendingState_.reset();
  pendingOn_.clear();

  // A gesture already under way on these touches wins.
  auto others = competitors();
  for (auto& other : others) {
    // The rival wins only if no delegate allows both and both prevention hooks agree.
    if (isActive(other->state_) && !recognizesSimultaneouslyWith(*other) && other->canPreventGestureRecognizer(*this) &&
        canBePreventedByGestureRecognizer(*other)) {
      fail();
      return;
    }
  }
  if (yieldsToControls() && touchesAControl()) {
    fail();
    return;
  }
  // Asked last, so the delegate hears only of gestures that have passed every other check.
  if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) {
    fail();
    return;
  }

  // Set before the rivals fail: a failing rival may release a held touch, and the view must then
  // find it claimed by this gesture instead of receiving touchesBegan.
  state_ = target;
  for (auto& other : others) {
    // Only rivals still in possible are failed; those already under way were dealt with above.
    if (other->state_ == State::possible && !recognizesSimultaneouslyWith(*other) &&
        canPreventGestureRecognizer(*other) && other->canBePreventedByGestureRecognizer(*this)) {
      other->fail();
    }
  }
  sendActions();
}

void GestureRecognizer::setState(State next) {
  // Keeps the arena from settling, and so from resetting this recogniser, until the actions have
  // run and the call is about to return.
  GestureArena::Scope scope;
  GestureArena::enlist(*this);
  switch (next) {
    case State::possible:
      // Only reset() goes back to possible.
      return;
    case State::began:
    case State::ended:
      if (state_ == State::possible) {
        // While a decision is pending, further requests are ignored and the state first asked for
        // stands.
        if (!pendingState_) attemptRecognition(next);
      } else if (isActive(state_) && next == State::ended) {
        state_ = State::ended;
        sendActions();
      }
      return;
    case State::changed:
      // Ignored from possible: a continuous gesture has to pass arbitration through began first.
      if (isActive(state_)) {
        state_ = State::changed;
        sendActions();
      }
      return;
    case State::cancelled:
      if (isActive(state_)) {
        state_ = State::cancelled;
        sendActions();
      } else if (state_ == State::possible) {
        fail();
      }
      return;
    case State::failed:
      // A gesture that has begun can no longer fail; it finishes through ended or cancelled.
      if (state_ == State::possible) fail();
      return;
  }
}

}  // namespace platform::ui
