/*
 * Routes touch events between gesture recognisers and the touched views. A touch that begins gets
 * a fixed set of recognisers and one Delivery record; from then on each phase goes to the
 * recognisers first and to the view second, so a gesture recognised on an event can still take
 * that event from the view. The shared ArenaState holds the recognisers taking part and the open
 * deliveries. Callbacks run inside a Scope, and when the outermost one closes, settle() repeats
 * three steps in order: resolve waiting recognisers, flush held touches, reset what is over.
 */
#include "platform/ui/GestureArena.h"

#include <algorithm>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {

using State = GestureRecognizerState;

// What the touched view has been given of one touch.
struct GestureArena::Delivery {
  // Owning, while recognisers track touches weakly: a lifted touch stays reachable for them as
  // long as its delivery is open.
  TouchPtr touch;
  std::shared_ptr<Event> event;  // the latest event, for deliveries made later
  bool began = false;            // the view got touchesBegan
  bool beganHeld = false;        // touchesBegan waits for recognisers
  bool endHeld = false;          // touchesEnded waits for recognisers
  bool cancelled = false;        // the view takes nothing more of this touch
  bool finished = false;         // the touch has lifted
};

namespace {

// Cancelled does not count. A discrete gesture is covered by ended, which has the same value as
// recognized.
bool hasBeenRecognized(State state) { return state == State::began || state == State::changed || state == State::ended; }

bool isLive(const Touch& touch) {
  return touch.phase() != TouchPhase::ended && touch.phase() != TouchPhase::cancelled;
}

// The deliveries are owned here through raw pointers: fixRecognizers creates them and
// resetFinished deletes them.
struct ArenaState {
  // Number of open scopes; settling starts when it falls back to 0.
  int depth = 0;
  bool settling = false;
  std::vector<std::weak_ptr<GestureRecognizer>> enlisted;
  std::vector<GestureArena::Delivery*> deliveries;
};

ArenaState& arena() {
  // Main thread only; never destroyed, as views may still go at exit.
  static auto* state = new ArenaState;
  return *state;
}

// A snapshot of strong references, so callers can run callbacks that enlist more recognisers or
// release some without upsetting their loop.
std::vector<std::shared_ptr<GestureRecognizer>> enlistedRecognizers() {
  std::vector<std::shared_ptr<GestureRecognizer>> out;
  for (auto& weak : arena().enlisted) {
    if (auto r = weak.lock()) out.push_back(r);
  }
  return out;
}

// Views get one touch per call, even when several fingers change in the same event, because each
// touch may be held or cancelled on its own.
void callView(View& view, TouchPhase phase, const TouchPtr& touch, const Event* event) {
  Touches touches{touch};
  switch (phase) {
    case TouchPhase::began: view.touchesBegan(touches, event); break;
    case TouchPhase::moved: view.touchesMoved(touches, event); break;
    case TouchPhase::ended: view.touchesEnded(touches, event); break;
    case TouchPhase::cancelled: view.touchesCancelled(touches, event); break;
    case TouchPhase::stationary: break;
  }
}

}  // namespace

GestureArena::Scope::Scope() { ++arena().depth; }

GestureArena::Scope::~Scope() {
  if (--arena().depth == 0) GestureArena::settle();
}

// Adding a recogniser twice has no effect. One that no shared_ptr owns cannot be remembered, so it
// is left out.
void GestureArena::enlist(GestureRecognizer& recognizer) {
  auto& list = arena().enlisted;
  for (auto& weak : list) {
    if (weak.lock().get() == &recognizer) return;
  }
  if (auto strong = recognizer.weak_from_this().lock()) list.push_back(strong);
}

bool GestureArena::hasUndecidedRecognizers() {
  for (auto& r : enlistedRecognizers()) {
    if (r->isUndecided()) return true;
  }
  for (auto* d : arena().deliveries) {
    if (d->beganHeld || d->endHeld) return true;
  }
  return false;
}

bool GestureArena::viewHasTouch(const Touch& touch) {
  Delivery* d = deliveryFor(&touch);
  return d && d->began && !d->cancelled;
}

void GestureArena::releaseHeld(const Touches& touches) {
  for (auto& touch : touches) {
    if (Delivery* d = deliveryFor(touch.get())) flush(*d);
  }
}

bool GestureArena::tracks(const GestureRecognizer& recognizer, const Touch* touch) {
  for (auto& weak : recognizer.touches_) {
    if (weak.lock().get() == touch) return true;
  }
  return false;
}

// Tells whether a recognised gesture takes this touch from its view. The recogniser must still
// track the touch: after reset() or ignoreTouch() it no longer has a say.
bool GestureArena::claimed(const Touch& touch) {
  for (auto& r : touch.gestureRecognizers()) {
    if (r->cancelsTouchesInView_ && r->view_ && hasBeenRecognized(r->state_) && tracks(*r, &touch)) return true;
  }
  return false;
}

bool GestureArena::undecided(const Touch& touch, bool delaysBegan) {
  for (auto& r : touch.gestureRecognizers()) {
    bool delays = delaysBegan ? r->delaysTouchesBegan_ : r->delaysTouchesEnded_;
    if (delays && r->isUndecided() && tracks(*r, &touch)) return true;
  }
  return false;
}

// Delivery of events.

void GestureArena::sendEvent(Window& window, const Event& event) {
  // Callbacks may drop the last owner of the window. Declared before the scope, this outlives it,
  // so settling also runs with the window alive.
  auto keepWindow = window.weak_from_this().lock();
  Scope scope;
  // All new touches are set up before any recogniser is fed, so two fingers landing in one event
  // are both tracked by the first touchesBegan. A touch that already has a delivery keeps its
  // recognisers.
  for (auto& touch : event.allTouches()) {
    if (touch && touch->phase() == TouchPhase::began && !deliveryFor(touch.get())) fixRecognizers(window, touch, event);
  }
  // Stationary is not listed, so fingers that did not change reach nobody. The delivery pointers
  // stay valid throughout, as deliveries are deleted only while settling and the open scope
  // prevents that.
  for (TouchPhase phase : {TouchPhase::began, TouchPhase::moved, TouchPhase::ended, TouchPhase::cancelled}) {
    feedRecognizers(phase, event);
    for (auto& touch : event.allTouches()) {
      if (!touch || touch->phase() != phase) continue;
      if (Delivery* d = deliveryFor(touch.get())) deliverToView(*d, phase, event);
    }
  }
}

GestureArena::Delivery* GestureArena::deliveryFor(const Touch* touch) {
  for (auto* d : arena().deliveries) {
    if (d->touch.get() == touch) return d;
  }
  return nullptr;
}

void GestureArena::fixRecognizers(Window& window, const TouchPtr& touch, const Event& event) {
  if (!touch->view()) touch->setView(window.hitTest(touch->locationInView(nullptr), &event));
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
  auto view = touch->view();
  // Walks from the touched view up through its ancestors, so recognisers nearest the finger come
  // first in the touch's list and are fed first.
  for (View* v = view.get(); v; v = v->superviewPointer()) {
    for (auto& r : v->gestureRecognizers()) {
      // A recogniser that failed or waits for another's failure takes no new touches.
      if (!r->enabled_ || r->state_ != State::possible || r->pendingState_) continue;
      if (auto d = r->delegate(); d && !d->shouldReceiveTouch(*r, *touch)) continue;
      recognizers.push_back(r);
    }
  }
  // A finger put down elsewhere is the person's next step: a gesture that is
  // over but still waits on another (a single tap waiting for a double tap's
  // time to run out) is dropped rather than acting late, over what the new
  // finger does (it closed the panel a button had just opened); one between
  // its steps (a double tap after its first tap) is told, as it will not get
  // this touch.
  for (auto& r : enlistedRecognizers()) {
    if (!r->view_ || r->state_ != State::possible ||
        std::find(recognizers.begin(), recognizers.end(), r) != recognizers.end()) {
      continue;
    }
    auto tracked = r->trackedTouches();
    // Also true when no tracked touch is left, as none_of holds for an empty list.
    const bool fingersUp = std::none_of(tracked.begin(), tracked.end(), [](auto& t) { return isLive(*t); });
    if (r->pendingState_) {
      if (fingersUp) r->fail();
    } else {
      r->touchBeganElsewhere(*touch);
    }
  }
  // From here the recogniser counts as undecided, even before its first touchesBegan, and can hold
  // back the view's touch.
  for (auto& r : recognizers) {
    r->touches_.push_back(touch);
    r->engaged_ = true;
    enlist(*r);
  }
  touch->setGestureRecognizers(std::move(recognizers));
  auto* d = new Delivery;
  d->touch = touch;
  arena().deliveries.push_back(d);
}

void GestureArena::feedRecognizers(TouchPhase phase, const Event& event) {
  // Each recogniser gets its touches of this phase in one call, in the order
  // the recognisers first appear.
  std::vector<std::pair<std::shared_ptr<GestureRecognizer>, Touches>> calls;
  for (auto& touch : event.allTouches()) {
    if (!touch || touch->phase() != phase) continue;
    // Checked per touch because the touch's list is fixed when it begins, while a recogniser may
    // have been reset or told to ignore the touch since.
    for (auto& r : touch->gestureRecognizers()) {
      if (!tracks(*r, touch.get())) continue;
      auto it = std::find_if(calls.begin(), calls.end(), [&](auto& c) { return c.first == r; });
      if (it == calls.end()) {
        calls.push_back({r, {touch}});
      } else {
        it->second.push_back(touch);
      }
    }
  }
  for (auto& [r, touches] : calls) {
    // Evaluated just before each call, not when the list was built: a recogniser that wins earlier
    // in this loop may have failed this one, which then gets nothing. One waiting on another's
    // failure has already made its gesture and takes no more touches.
    bool takesTouches = r->state_ == State::possible ? !r->pendingState_ : (r->state_ == State::began || r->state_ == State::changed);
    if (!r->view_ || !r->enabled_ || !takesTouches) continue;
    r->lastLocations_.clear();
    // Touches of this call are recorded even if they have just lifted, so a tap can still report
    // its place and finger count. Fingers that lifted in an earlier event drop out.
    for (auto& t : r->trackedTouches()) {
      bool now = std::find(touches.begin(), touches.end(), t) != touches.end();
      if (now || isLive(*t)) r->lastLocations_.push_back(t->locationInView(nullptr));
    }
    switch (phase) {
      case TouchPhase::began: r->touchesBegan(touches, &event); break;
      case TouchPhase::moved: r->touchesMoved(touches, &event); break;
      case TouchPhase::ended: r->touchesEnded(touches, &event); break;
      case TouchPhase::cancelled: r->touchesCancelled(touches, &event); break;
      case TouchPhase::stationary: break;
    }
  }
}

void GestureArena::deliverToView(Delivery& d, TouchPhase phase, const Event& event) {
  // A copy, since a held touchesBegan or touchesEnded may go out long after the caller's event is
  // gone.
  d.event = std::make_shared<Event>(event);
  // Set before the early returns below, so that a cancelled delivery, or one without a view, still
  // counts as over.
  if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) d.finished = true;
  auto view = d.touch->view();
  if (!view || d.cancelled) return;
  // The recognisers have already seen this phase. If a tap is recognised on the lift, the view
  // gets touchesCancelled instead of touchesEnded; a view that never got touchesBegan hears
  // nothing.
  if (claimed(*d.touch)) {
    if (d.began) callView(*view, TouchPhase::cancelled, d.touch, &event);
    d.cancelled = true;
    d.beganHeld = d.endHeld = false;
    return;
  }
  switch (phase) {
    case TouchPhase::began:
      if (undecided(*d.touch, true)) {
        d.beganHeld = true;
      } else {
        d.began = true;
        callView(*view, phase, d.touch, &event);
      }
      break;
    case TouchPhase::moved:
      // Moves made while touchesBegan is held are not replayed.
      if (d.began) callView(*view, phase, d.touch, &event);
      break;
    case TouchPhase::ended:
      // A quick tap can lift while its beginning is still held. If the recognisers remain
      // undecided both calls wait; otherwise the view gets touchesBegan now, directly before the
      // end.
      if (d.beganHeld) {
        if (undecided(*d.touch, true)) {
          d.endHeld = true;
          break;
        }
        d.beganHeld = false;
        d.began = true;
        callView(*view, TouchPhase::began, d.touch, &event);
      }
      // With the default flags a double tap holds the first tap's touchesEnded here until it has
      // recognised or failed.
      if (undecided(*d.touch, false)) {
        d.endHeld = true;
      } else {
        callView(*view, phase, d.touch, &event);
      }
      break;
    case TouchPhase::cancelled:
      // A held beginning is simply dropped: the view never knew of the touch, so there is nothing
      // to cancel.
      d.beganHeld = d.endHeld = false;
      if (d.began) callView(*view, phase, d.touch, &event);
      d.cancelled = true;
      break;
    case TouchPhase::stationary: break;
  }
}

// Settling.

bool GestureArena::resolvePending() {
  bool changedAny = false;
  // Repeats until a pass changes nothing, because one result can free the next: if A waits for B
  // and B for C, the failure of C lets B decide, and that in turn decides A.
  for (bool changed = true; changed;) {
    changed = false;
    for (auto& r : enlistedRecognizers()) {
      if (!r->pendingState_ || r->state_ != State::possible) continue;
      if (!r->view_ || !r->enabled_) {
        r->fail();
        changed = true;
        continue;
      }
      bool fails = false, waits = false;
      for (auto& weak : r->pendingOn_) {
        auto other = weak.lock();
        if (!other) continue;
        // One recognised requirement is enough to fail, even while others are undecided. A
        // requirement that failed, was cancelled, is at rest or no longer exists does not hold the
        // gesture up.
        if (hasBeenRecognized(other->state_)) fails = true;
        if (other->isUndecided()) waits = true;
      }
      if (fails) {
        r->fail();
        changed = true;
      } else if (!waits) {
        r->attemptRecognition(*r->pendingState_);
        changed = true;
      }
    }
    changedAny |= changed;
  }
  return changedAny;
}

// Retries what deliverToView held back, using the stored event. Returns whether anything was sent
// or cancelled, which makes settle() run another round.
bool GestureArena::flush(Delivery& d) {
  auto view = d.touch->view();
  if (!view || d.cancelled) return false;
  const Event* event = d.event.get();
  if (claimed(*d.touch)) {
    if (d.began) callView(*view, TouchPhase::cancelled, d.touch, event);
    d.cancelled = true;
    d.beganHeld = d.endHeld = false;
    return true;
  }
  bool changed = false;
  if (d.beganHeld && !undecided(*d.touch, true)) {
    d.beganHeld = false;
    d.began = true;
    callView(*view, TouchPhase::began, d.touch, event);
    changed = true;
  }
  // The end waits for the beginning, so a view never gets touchesEnded first. Both can go out in
  // one call when nothing delays them any more.
  if (d.endHeld && !d.beganHeld && !undecided(*d.touch, false)) {
    d.endHeld = false;
    callView(*view, TouchPhase::ended, d.touch, event);
    changed = true;
  }
  return changed;
}

bool GestureArena::resetFinished() {
  bool changed = false;
  for (auto& r : enlistedRecognizers()) {
    bool reset = false;
    // Reset even with fingers still down. As reset() clears the tracked touches, the rest of those
    // touches no longer reach this recogniser.
    if (r->state_ == State::ended || r->state_ == State::cancelled) {
      reset = true;
    } else if (r->state_ == State::failed) {
      // A failed recogniser sits out the rest of its touches.
      auto touches = r->trackedTouches();
      // Staying failed until the last finger lifts also keeps fixRecognizers from giving it a new
      // finger in the meantime.
      reset = std::none_of(touches.begin(), touches.end(), [](auto& t) { return isLive(*t); });
    } else if (!r->view_ && (r->engaged_ || r->state_ != State::possible)) {
      reset = true;  // taken off its view mid-gesture
    }
    if (reset) {
      r->reset();
      changed = true;
    }
  }
  // Forget recognisers at rest and deliveries that are over.
  std::erase_if(arena().enlisted, [](const std::weak_ptr<GestureRecognizer>& weak) {
    auto r = weak.lock();
    return !r || (r->state_ == State::possible && !r->engaged_ && !r->pendingState_);
  });
  std::erase_if(arena().deliveries, [](Delivery* d) {
    // A lifted touch whose touchesEnded is still held stays open until flush() has sent it. A
    // touch without a view has nowhere to go and is dropped at once.
    bool over = ((d->finished || d->cancelled) && !d->beganHeld && !d->endHeld) || !d->touch->view();
    if (over) delete d;
    return over;
  });
  return changed;
}

void GestureArena::settle() {
  auto& state = arena();
  if (state.settling) return;
  state.settling = true;
  ++state.depth;  // work done while settling settles here, not recursively
  // The order matters: waiting recognisers and claimed() read the recognised state that
  // resetFinished clears. Reset first, a double tap would look at rest and let the waiting single
  // tap act as well. The limit ends the loop if callbacks keep causing changes.
  for (int round = 0; round < 64; ++round) {
    bool changed = resolvePending();
    // By index, with the size read anew each time, because a view called from flush() may send an
    // event that appends deliveries.
    for (std::size_t i = 0; i < state.deliveries.size(); ++i) changed |= flush(*state.deliveries[i]);
    changed |= resetFinished();
    if (!changed) break;
  }
  --state.depth;
  state.settling = false;
}

}  // namespace platform::ui
