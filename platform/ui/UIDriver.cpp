/*
 * Drives a view tree as a user would, for scripted runs: it finds views by what they show, turns
 * gestures into touches with times, and hands them to the window's sendEvent(). After the input it
 * runs the main queue, the animations and, where a gesture is still undecided, the clock, so the
 * caller sees the outcome on return. With a manual clock time moves in small steps; otherwise the
 * main loop runs in real time up to a limit. Gesture methods answer whether the point hit the
 * view, not whether the app reacted. Pictures use one process-wide writer behind a mutex.
 */
#include "platform/ui/UIDriver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/GestureArena.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

// Touches without a time of their own are stamped from this clock, so under a manual clock they
// agree with the timers it runs.
double clockNow() { return base::Clock::currentDate().timeIntervalSince1970(); }

// The time between two moves of a scripted finger: one frame.
constexpr double kFrame = 1.0 / 60.0;

// The most a long press holds on past its length, waiting for the app to
// take it: its main queue may lag far behind on a busy machine under a
// sanitizer.
constexpr double kLongestHold = 30;

// UTF-8 characters, one string each.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xC3, which starts é, is below 0xE0 and takes 2 bytes. The
    // text is expected to be valid UTF-8; a character cut off at the end is clipped by substr and
    // the loop still ends.
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(text.substr(i, length));
    i += length;
  }
  return out;
}

// Walks depth first, a parent before its subviews and those in their order, so the first match is
// the outermost one on its branch. A view that fails `visible` takes its whole subtree out.
void collect(const std::shared_ptr<View>& view, const std::function<bool(const View&)>& predicate,
             const std::function<bool(const View&)>& visible, std::vector<std::shared_ptr<View>>& out) {
  if (!visible(*view)) return;
  if (predicate(*view)) out.push_back(view);
  for (auto& subview : view->subviews()) collect(subview, predicate, visible, out);
}

}  // namespace

UIDriver::UIDriver(std::shared_ptr<Window> window) : root_(std::move(window)) {}

UIDriver::UIDriver(std::shared_ptr<View> root) : root_(std::move(root)) {}

std::shared_ptr<Window> UIDriver::window() const { return root_ ? root_->window() : nullptr; }

// Finding.

std::optional<Rect> UIDriver::visibleRectInWindow(const View& view) const {
  // Each view up the chain is tested by itself; alphas are not multiplied, so 0.1 inside 0.1 still
  // counts as shown.
  for (const View* v = &view; v; v = v->superviewPointer()) {
    if (v->isHidden() || v->alpha() <= 0.01) return std::nullopt;
  }
  Rect rect = view.convertRectToView(view.bounds(), nullptr);
  for (const View* v = view.superviewPointer(); v; v = v->superviewPointer()) {
    // The root's bounds (the window's, or the screen a root view stands for) always clip.
    if (v->clipsToBounds() || !v->superviewPointer()) {
      // Clipping is done in window coordinates, where rects from different views can be compared.
      // A row 40 high at y 380 in a list that clips at 400 keeps a height of 20.
      rect = rect.intersection(v->convertRectToView(v->bounds(), nullptr));
    }
    if (rect.isNull()) return std::nullopt;
  }
  // A view without area has nothing to touch, so it counts as not visible even when no ancestor
  // clips it.
  if (rect.isNull() || rect.width() <= 0 || rect.height() <= 0) return std::nullopt;
  return rect;
}

bool UIDriver::isVisible(const View& view) const { return visibleRectInWindow(view).has_value(); }

std::vector<std::shared_ptr<View>> UIDriver::findAll(const std::function<bool(const View&)>& predicate,
                                                     bool includeHidden) const {
  std::vector<std::shared_ptr<View>> out;
  if (!root_) return out;
  // Hidden subtrees are skipped whole; the geometry test is per view, as a
  // subview may stick out of an unclipped parent.
  auto shown = [includeHidden](const View& v) { return includeHidden || (!v.isHidden() && v.alpha() > 0.01); };
  // The predicate runs first, so the walk up the ancestors is made for matching views alone.
  collect(root_, [&](const View& v) { return predicate(v) && (includeHidden || isVisible(v)); }, shown, out);
  return out;
}

std::shared_ptr<View> UIDriver::find(const std::function<bool(const View&)>& predicate, bool includeHidden) const {
  auto all = findAll(predicate, includeHidden);
  return all.empty() ? nullptr : all.front();
}

std::shared_ptr<View> UIDriver::findByLabel(const std::string& label, bool includeHidden) const {
  return find([&](const View& v) { return v.accessibilityLabel() == label; }, includeHidden);
}

std::shared_ptr<View> UIDriver::findByIdentifier(const std::string& identifier, bool includeHidden) const {
  return find([&](const View& v) { return v.accessibilityIdentifier() == identifier; }, includeHidden);
}

std::shared_ptr<View> UIDriver::findByClassName(const std::string& className, bool includeHidden) const {
  return find([&](const View& v) { return v.className() == className; }, includeHidden);
}

std::optional<std::string> UIDriver::textOf(const View& view) {
  // The first matching type decides, and any other view has no text. That differs from an empty
  // text: a search for "" does not match a plain view.
  if (auto* label = dynamic_cast<const Label*>(&view)) return label->text();
  if (auto* button = dynamic_cast<const Button*>(&view)) return button->currentTitle();
  if (auto* field = dynamic_cast<const TextField*>(&view)) return field->text();
  if (auto* textView = dynamic_cast<const TextView*>(&view)) return textView->text();
  return std::nullopt;
}

std::vector<std::shared_ptr<View>> UIDriver::findAllByText(const std::string& text, bool includeHidden) const {
  return findAll([&](const View& v) { return textOf(v) == text; }, includeHidden);
}

std::shared_ptr<View> UIDriver::findByText(const std::string& text, bool includeHidden) const {
  auto all = findAllByText(text, includeHidden);
  return all.empty() ? nullptr : all.front();
}

// Raw touches.

void UIDriver::send(const Touches& touches) {
  auto w = window();
  if (!w || touches.empty()) return;
  double timestamp = touches.front()->timestamp();
  // The event takes the latest time among its touches, so it is never older than a touch it
  // carries.
  for (auto& t : touches) timestamp = std::max(timestamp, t->timestamp());
  w->sendEvent(Event(Event::Type::touches, timestamp, touches));
}

TouchPtr UIDriver::touchDown(Point point, std::optional<double> timestamp, int tapCount) {
  // A new touch is in the began phase, and it is returned so that the caller can move and lift the
  // same object; recognisers and views follow a touch by its identity.
  auto touch = std::make_shared<Touch>(window(), point, timestamp.value_or(clockNow()), tapCount);
  send({touch});
  return touch;
}

void UIDriver::touchMove(const TouchPtr& touch, Point point, std::optional<double> timestamp) {
  if (!touch) return;
  touch->update(TouchPhase::moved, point, timestamp.value_or(clockNow()));
  send({touch});
}

void UIDriver::touchUp(const TouchPtr& touch, std::optional<double> timestamp) {
  if (!touch) return;
  // The finger lifts where it last was. The update also makes the previous place equal to the
  // current one, so the lift adds no movement.
  touch->update(TouchPhase::ended, touch->locationInView(nullptr), timestamp.value_or(clockNow()));
  send({touch});
}

void UIDriver::touchCancel(const TouchPtr& touch, std::optional<double> timestamp) {
  if (!touch) return;
  touch->update(TouchPhase::cancelled, touch->locationInView(nullptr), timestamp.value_or(clockNow()));
  send({touch});
}

// Gestures.

Point UIDriver::centreInWindow(const View& view) const {
  auto rect = visibleRectInWindow(view);
  // The centre of the visible part, so a row half under a clipping edge is touched where it shows.
  // A view with no visible part falls back to the centre of its bounds.
  return rect ? rect->mid() : view.convertPointToView(view.bounds().mid(), nullptr);
}

bool UIDriver::reaches(const View& view, Point pointInWindow) const {
  auto w = window();
  if (!w) return false;
  auto hit = w->hitTest(pointInWindow, nullptr);
  // A hit on a subview, such as a label inside a cell, counts as reaching the view; a hit on
  // something that covers it does not.
  return hit && hit->isDescendantOfView(&view);
}

void UIDriver::tapInWindow(Point point) {
  auto touch = touchDown(point);
  touchUp(touch);
  finishGestures();
}

bool UIDriver::tap(const std::shared_ptr<View>& view) {
  if (!view || !window()) return false;
  Point p = centreInWindow(*view);
  // Asked before the touch is sent, since the tap may move, cover or remove the view. The touch
  // goes out whatever the answer.
  bool reached = reaches(*view, p);
  tapInWindow(p);
  return reached;
}

bool UIDriver::tapAt(const std::shared_ptr<View>& view, Point point) {
  if (!view || !window()) return false;
  Point p = view->convertPointToView(point, nullptr);
  bool reached = reaches(*view, p);
  tapInWindow(p);
  return reached;
}

bool UIDriver::doubleTap(const std::shared_ptr<View>& view) {
  if (!view || !window()) return false;
  Point p = centreInWindow(*view);
  bool reached = reaches(*view, p);
  touchUp(touchDown(p, std::nullopt, 1));
  // Runs pending work without advancing a manual clock. Finishing the gestures here could let the
  // wait for a second tap run out, and the pair would count as two single taps.
  settle();
  touchUp(touchDown(p, std::nullopt, 2));
  finishGestures();
  return reached;
}

bool UIDriver::longPress(const std::shared_ptr<View>& view, double duration, const std::function<bool()>& taken) {
  if (!view || !window()) return false;
  Point p = centreInWindow(*view);
  bool reached = reaches(*view, p);
  auto touch = touchDown(p);
  // The long-press recognisers the touch reached count from now; a view
  // that times its own press counts from when it gets the touch, which a
  // list may hold back a moment (longer on a busy machine).
  std::vector<std::shared_ptr<LongPressGestureRecognizer>> presses;
  for (const auto& r : touch->gestureRecognizers()) {
    auto press = std::dynamic_pointer_cast<LongPressGestureRecognizer>(r);
    // A recogniser that needs longer than the press is left out: for a press of 0.5 s, one that
    // asks for 1 s must not keep the finger down until it begins.
    if (press && press->minimumPressDuration() <= duration) presses.push_back(press);
  }
  const double down = clockNow();
  std::optional<double> viewSince;
  auto held = [&] {
    // Noted once, at the first check that finds the touch with its view. If the touch came 0.15 s
    // after the finger went down, a press of 0.5 s lasts until 0.65 s.
    if (!viewSince && GestureArena::viewHasTouch(*touch)) viewSince = clockNow();
    // A recogniser still counting has not decided: it begins or fails first.
    for (const auto& press : presses) {
      // A recogniser that is disabled or has lost its view may never leave the possible state, so
      // it does not hold up the release.
      if (press->state() == GestureRecognizer::State::possible && press->isEnabled() && press->viewPointer()) return false;
    }
    // Without a view that got the touch, the time counts from the finger going down. `taken` is
    // asked last, once the full duration has passed.
    if (clockNow() - viewSince.value_or(down) < duration) return false;
    return !taken || taken();
  };
  // The limit ends the hold even if the app never takes the press; the finger is lifted in either
  // case.
  holdUntil(held, duration + kLongestHold);
  touchUp(touch);
  finishGestures();
  return reached;
}

void UIDriver::holdUntil(const std::function<bool()>& predicate, double limit) {
  settle();
  auto clock = base::Clock::current();
  if (!clock->isManual()) {
    // A real clock moves by itself, so the main loop runs until the predicate holds or the limit
    // passes.
    dispatch::runMainUntil(predicate, limit);
    settle();
    return;
  }
  // The clock moves a little at a time, so what the touch set off (a
  // touch held back for a list, then a press counted from it) runs in turn.
  auto manual = std::static_pointer_cast<base::ManualClock>(clock);
  // The predicate is tested before each step, so a condition already met moves the clock not at
  // all.
  for (double waited = 0; !predicate() && waited < limit; waited += 0.05) {
    manual->advance(0.05);
    settle();
  }
}

bool UIDriver::swipe(const std::shared_ptr<View>& view, std::uint32_t direction, double distance) {
  if (!view || !window()) return false;
  Point p = centreInWindow(*view);
  bool reached = reaches(*view, p);
  double dx = 0, dy = 0;
  // The direction is a set of bits. One horizontal and one vertical bit give a diagonal; of two
  // opposite bits the later test wins, left over right and down over up.
  if (direction & SwipeGestureRecognizerDirectionRight) dx = distance;
  if (direction & SwipeGestureRecognizerDirectionLeft) dx = -distance;
  if (direction & SwipeGestureRecognizerDirectionUp) dy = -distance;
  if (direction & SwipeGestureRecognizerDirectionDown) dy = distance;
  // Touch times run ahead of the clock by a frame per move: quick, and the
  // clock is left alone.
  double t = clockNow();
  auto touch = touchDown(p, t);
  constexpr int steps = 5;
  // Five equal moves: a distance of 100 gives 20 points a frame, or 1200 points a second by the
  // touches' times.
  for (int i = 1; i <= steps; ++i) {
    touchMove(touch, {p.x + dx * i / steps, p.y + dy * i / steps}, t + kFrame * i);
  }
  // The lift carries the time of the last move, so no pause at the end slows the swipe.
  touchUp(touch, t + kFrame * steps);
  finishGestures();
  return reached;
}

bool UIDriver::pan(const std::shared_ptr<View>& view, Point from, Point to, int steps) {
  if (!view || !window()) return false;
  // With no steps the loop would send no move, and the finger would lift where it went down.
  steps = std::max(1, steps);
  Point a = view->convertPointToView(from, nullptr);
  Point b = view->convertPointToView(to, nullptr);
  bool reached = reaches(*view, a);
  double t = clockNow();
  auto touch = touchDown(a, t);
  // Each place is worked out from the start and not from the previous place, so rounding does not
  // add up and the last move lands on `to`.
  for (int i = 1; i <= steps; ++i) {
    touchMove(touch, {a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps}, t + kFrame * i);
  }
  touchUp(touch, t + kFrame * steps);
  finishGestures();
  return reached;
}

void UIDriver::dragScrollView(const std::shared_ptr<ScrollView>& scrollView, Point offset, Point velocity) {
  if (!scrollView || !window() || !isVisible(*scrollView)) return;
  bool x = scrollView->canScrollHorizontally(), y = scrollView->canScrollVertically();
  // Going from an offset of 100 to one of 300 makes the finger's way -200. An axis that cannot
  // scroll gets 0, whatever was asked for it.
  Point current = scrollView->contentOffset();
  // The finger moves against the content, in the view's coordinates.
  Point finger{x ? current.x - offset.x : 0, y ? current.y - offset.y : 0};
  Point release{x ? -velocity.x : 0, y ? -velocity.y : 0};
  // When the offset is already reached, the release velocity gives the direction, so a pure flick
  // is possible. With neither there is no direction to divide by below, and no touch is sent.
  Point direction = finger != Point{} ? finger : release;
  double length = std::hypot(direction.x, direction.y);
  if (length == 0) return;
  // Vectors of the view's coordinates in the window's (the offset only
  // shifts the view's coordinates; its transform turns them).
  Point origin = scrollView->convertPointToView({0, 0}, nullptr);
  // Subtracting the converted origin leaves a direction and length without the view's position.
  auto inWindow = [&](Point v) {
    Point tip = scrollView->convertPointToView(v, nullptr);
    return Point{tip.x - origin.x, tip.y - origin.y};
  };
  // First the move that starts the drag (the content stays until it has
  // begun), then the way to the offset, then one frame at the velocity.
  // The velocity is measured between the touches' own times, so the last
  // step is taken from those.
  double lead = ScrollView::dragThreshold + 1;
  Point start = centreInWindow(*scrollView);
  Point toBegin = inWindow({direction.x / length * lead, direction.y / length * lead});
  Point begun{start.x + toBegin.x, start.y + toBegin.y};
  Point whole = inWindow(finger);
  // About 50 points a step, from 1 to 60 steps: a way of 200 takes 4.
  int steps = std::clamp(int(std::ceil(std::hypot(whole.x, whole.y) / 50)), 1, 60);
  double t = clockNow();
  // With 4 steps, the way ends at frame 5 and the final move comes at frame 6, after the down at 0
  // and the starting move at 1.
  double beforeLast = t + kFrame * (steps + 1), last = t + kFrame * (steps + 2);
  double lastFrame = last - beforeLast;
  Point lastStep = inWindow({release.x * lastFrame, release.y * lastFrame});
  // The last step is taken out of the way, so the two together still cover the whole: at 600
  // points a second it is 10, which leaves 190 of 200.
  Point way{whole.x - lastStep.x, whole.y - lastStep.y};
  auto touch = touchDown(start, t);
  touchMove(touch, begun, t + kFrame);
  for (int i = 1; i <= steps; ++i) {
    Point at{begun.x + way.x * i / steps, begun.y + way.y * i / steps};
    touchMove(touch, at, i == steps ? beforeLast : t + kFrame * (i + 1));
  }
  Point end{begun.x + way.x + lastStep.x, begun.y + way.y + lastStep.y};
  touchMove(touch, end, last);
  touchUp(touch, last);
  // A manual clock is not advanced here, so whatever the release set going over time is left for
  // the caller to run.
  settle();
}

void UIDriver::shake() {
  auto w = window();
  if (!w) return;
  w->sendMotionEvent(EventSubtype::motionShake, MotionPhase::began);
  w->sendMotionEvent(EventSubtype::motionShake, MotionPhase::ended);
  settle();
}

// Typing.

bool UIDriver::typeText(const std::shared_ptr<View>& view, const std::string& text) {
  auto field = std::dynamic_pointer_cast<TextField>(view);
  auto textView = std::dynamic_pointer_cast<TextView>(view);
  if (!field && !textView) return false;
  if (!view->isFirstResponder()) {
    // A tap comes first, as a user would give focus. If something else took it, the view is asked
    // directly, and a refusal of that ends the typing.
    tap(view);
    if (!view->isFirstResponder()) view->becomeFirstResponder();
  }
  if (!view->isFirstResponder()) return false;
  // One character at a time, with pending work run in between, so the app sees each change as it
  // would from a keyboard.
  for (auto& character : characters(text)) {
    if (field) {
      field->insertText(character);
    } else {
      textView->insertText(character);
    }
    settle();
  }
  return true;
}

bool UIDriver::pressReturn() {
  // Return goes to the text field that has focus; when a text view or nothing has it, the answer
  // is false.
  auto* field = dynamic_cast<TextField*>(Responder::currentFirstResponder());
  if (!field) return false;
  // Keeps the field alive through its own return handling, which may close the screen that owns
  // it.
  auto keep = field->weak_from_this().lock();
  bool returned = field->pressReturn();
  settle();
  return returned;
}

// Lists.

bool UIDriver::selectRow(const std::shared_ptr<TableView>& tableView, const IndexPath& indexPath) {
  if (!tableView) return false;
  // Checked before scrolling, so an index path outside the table's counts answers false with
  // nothing moved.
  if (indexPath.section() < 0 || indexPath.section() >= tableView->numberOfSections()) return false;
  if (indexPath.row() < 0 || indexPath.row() >= tableView->numberOfRowsInSection(indexPath.section())) return false;
  tableView->scrollToRowAtIndexPath(indexPath, TableViewScrollPosition::none, false);
  tableView->layoutIfNeeded();
  settle();
  // Fetched after the scroll and layout: a row that was off screen may have had no cell until
  // then, and layout may hand out a different one.
  auto cell = tableView->cellForRowAtIndexPath(indexPath);
  return cell && tap(cell);
}

bool UIDriver::selectItem(const std::shared_ptr<CollectionView>& collectionView, const IndexPath& indexPath) {
  if (!collectionView) return false;
  // The layout knows each item's place whether or not it has a cell, so this tells a missing item
  // from one that is off screen.
  if (!collectionView->layoutAttributesForItemAtIndexPath(indexPath)) return false;
  collectionView->scrollToItemAtIndexPath(indexPath, CollectionViewScrollPositionNone, false);
  collectionView->layoutIfNeeded();
  settle();
  auto cell = collectionView->cellForItemAtIndexPath(indexPath);
  return cell && tap(cell);
}

// Alerts.

namespace {
std::shared_ptr<AlertController> topAlert(const std::shared_ptr<Window>& window) {
  if (!window) return nullptr;
  std::shared_ptr<AlertController> alert;
  for (auto& controller : window->allViewControllers()) {
    // A later alert replaces an earlier one, so with two in the window's list the last is the one
    // answered.
    if (auto a = std::dynamic_pointer_cast<AlertController>(controller)) alert = a;
  }
  return alert;
}
}  // namespace

bool UIDriver::isAlertShown() const { return topAlert(window()) != nullptr; }

bool UIDriver::pressAlertButton(const std::string& title) {
  // The local pointer holds the alert while its button runs, as the action may dismiss it.
  auto alert = topAlert(window());
  if (!alert) return false;
  bool pressed = alert->pressActionWithTitle(title);
  settle();
  return pressed;
}

// The run loop.

bool UIDriver::runUntil(const std::function<bool()>& predicate, double timeout) {
  auto clock = base::Clock::current();
  if (!clock->isManual()) {
    bool held = dispatch::runMainUntil(predicate, timeout);
    settle();
    // settle() may have made the condition true after the wait gave up, so it is asked again.
    return held || predicate();
  }
  auto manual = std::static_pointer_cast<base::ManualClock>(clock);
  // Small steps of the clock; between them other threads (a worker's
  // download) get a moment to post to the main queue. The real time is
  // bounded too, in case nothing but the clock ever changes.
  constexpr double step = 0.05;
  constexpr double pause = 0.002;
  // Five seconds of real time beyond the timeout leave room for the work done between the clock's
  // steps.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout + 5);
  for (double advanced = 0;; advanced += step) {
    settle();
    if (predicate()) return true;
    // Waits up to 2 ms of real time for posts from other threads. Success here leaves the loop,
    // and the final settle and test give the answer.
    if (dispatch::runMainUntil(predicate, pause)) break;
    // Tested after the predicate, so the last step gets its check: a timeout of 0.1 looks at 0,
    // 0.05 and 0.1.
    if (advanced >= timeout || std::chrono::steady_clock::now() > deadline) break;
    manual->advance(step);
  }
  settle();
  return predicate();
}

void UIDriver::settle() {
  // A block may start an animation and an animation's completion may post a block, so both are run
  // until a round does nothing. The bound of 100 rounds keeps work that posts itself again from
  // looping forever.
  for (int round = 0; round < 100; ++round) {
    int ran = dispatch::drainMain();
    ran += flushAnimations();
    if (ran == 0) break;
  }
}

void UIDriver::resizeWindow(Size size) {
  // Settling afterwards runs the work the new size posted before the caller looks at the views.
  Window::resizeScreen(size);
  settle();
}

void UIDriver::advanceBy(double seconds) {
  auto clock = base::Clock::current();
  if (clock->isManual()) {
    // Work already queued may set timers. Running it before the clock moves lets them count from
    // the old time and fall due within this advance.
    settle();
    std::static_pointer_cast<base::ManualClock>(clock)->advance(seconds);
    settle();
  } else {
    double end = clockNow() + seconds;
    // The clock decides when to stop; the extra five seconds merely bound the wait.
    dispatch::runMainUntil([end] { return clockNow() >= end; }, seconds + 5);
    settle();
  }
}

void UIDriver::finishGestures(double limit) {
  settle();
  auto clock = base::Clock::current();
  if (clock->isManual()) {
    auto manual = std::static_pointer_cast<base::ManualClock>(clock);
    // A single tap may have to wait to see whether a second follows. Time moves in steps of 0.05 s
    // just until no recogniser is undecided, so other timers are disturbed as little as possible.
    for (double waited = 0; GestureArena::hasUndecidedRecognizers() && waited < limit; waited += 0.05) {
      manual->advance(0.05);
      settle();
    }
  } else if (GestureArena::hasUndecidedRecognizers()) {
    dispatch::runMainUntil([] { return !GestureArena::hasUndecidedRecognizers(); }, limit + 5);
  }
  settle();
}

std::shared_ptr<ViewController> UIDriver::topViewController() const {
  auto w = window();
  return w ? w->topViewController() : nullptr;
}

// Outline.

std::string UIDriver::outline() const { return root_ ? root_->outline() : std::string("(no view)\n"); }

namespace {

// Shared by all drivers in the process; each access to the members below holds the mutex.
struct Pictures {
  std::mutex mutex;
  UIDriver::SnapshotWriter writer;
  std::string prefix;
  int written = 0;
};

Pictures& pictures() {
  // Never freed, so it can still be used while static objects are being destroyed at exit.
  static auto* p = new Pictures;
  return *p;
}

}  // namespace

void UIDriver::setSnapshotWriter(SnapshotWriter writer) {
  std::lock_guard lock(pictures().mutex);
  pictures().writer = std::move(writer);
}

bool UIDriver::canSnapshot() {
  std::lock_guard lock(pictures().mutex);
  return static_cast<bool>(pictures().writer);
}

void UIDriver::setFailurePicturePrefix(std::string prefix) {
  std::lock_guard lock(pictures().mutex);
  pictures().prefix = std::move(prefix);
  // Numbering starts again with each prefix: "login" gives login-1.png, then login-2.png.
  pictures().written = 0;
}

bool UIDriver::snapshot(const std::string& path, std::string* error) const {
  SnapshotWriter writer;
  {
    // The writer is copied under the lock and called after it is released, so a slow drawing does
    // not block other threads and the writer may itself use these functions.
    std::lock_guard lock(pictures().mutex);
    writer = pictures().writer;
  }
  if (!writer) {
    if (error) *error = "no renderer: link lumidor_render and call Renderer::install()";
    return false;
  }
  if (!root_) {
    if (error) *error = "no view to draw";
    return false;
  }
  const auto folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  // The error_code form does not throw when the folder cannot be made; the caller gets the
  // writer's own result.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  return writer(*root_, path, error);
}

std::string UIDriver::explain(const std::string& message) const {
  std::string path;
  {
    // The lock must end before snapshot() below, which takes the same mutex; std::mutex cannot be
    // locked twice by one thread.
    std::lock_guard lock(pictures().mutex);
    // Without a writer or a prefix no picture is tried and no number is used up, and the answer is
    // the message and the outline.
    if (pictures().writer && !pictures().prefix.empty()) {
      path = pictures().prefix + "-" + std::to_string(++pictures().written) + ".png";
    }
  }
  std::string picture;
  if (!path.empty()) {
    std::string error;
    // A picture that fails becomes a line of the explanation, so the original message and the
    // outline still come through.
    picture = snapshot(path, &error) ? "Picture: " + path + "\n" : "No picture: " + error + "\n";
  }
  return message + "\n" + picture + outline();
}

}  // namespace platform::ui
