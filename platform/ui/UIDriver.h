#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"

namespace platform::ui {

class View;
class Window;
class TextField;
class TableView;
class CollectionView;
class ScrollView;
class ViewController;
class IndexPath;

// Drives a window as a user would, for tests and the headless main job:
// finds views, touches them through Window::sendEvent (so buttons, views and
// gesture recognisers all see real touch sequences), types, selects rows,
// presses alert buttons and runs the main run loop until the screen has
// settled or a condition holds.
//
// Time: one model for every wait. Touches carry base::Clock timestamps; a
// gesture that has to wait (a single tap waiting for a double tap to fail,
// a long press, content touches a scroll view delays) and runUntil wait on
// the clock: a manual clock is advanced, otherwise the main run loop runs
// until the time has passed. settle() never moves the clock. Main thread
// only.
class UIDriver {
 public:
  explicit UIDriver(std::shared_ptr<Window> window);
  // A tree of views; touches need it to be in a window.
  explicit UIDriver(std::shared_ptr<View> root);

  std::shared_ptr<View> root() const { return root_; }
  std::shared_ptr<Window> window() const;

  // Finding. Searches go depth first, back to front, and see only visible
  // views (not hidden, alpha above 0.01, some part inside the window and
  // every clipping ancestor) unless `includeHidden`.
  std::shared_ptr<View> findByLabel(const std::string& accessibilityLabel, bool includeHidden = false) const;
  std::shared_ptr<View> findByIdentifier(const std::string& accessibilityIdentifier, bool includeHidden = false) const;
  // The exact class name (View::className), not its bases: use findAll<T> for those.
  std::shared_ptr<View> findByClassName(const std::string& className, bool includeHidden = false) const;
  // A view showing exactly `text` (a label's text, a button's current title,
  // a text field's or text view's text).
  std::shared_ptr<View> findByText(const std::string& text, bool includeHidden = false) const;
  std::vector<std::shared_ptr<View>> findAllByText(const std::string& text, bool includeHidden = false) const;
  std::vector<std::shared_ptr<View>> findAll(const std::function<bool(const View&)>& predicate,
                                             bool includeHidden = false) const;
  std::shared_ptr<View> find(const std::function<bool(const View&)>& predicate, bool includeHidden = false) const;
  // Every view of class T or derived from it.
  template <class T>
  std::vector<std::shared_ptr<T>> findAll(bool includeHidden = false) const {
    std::vector<std::shared_ptr<T>> out;
    for (auto& view : findAll([](const View& v) { return dynamic_cast<const T*>(&v) != nullptr; }, includeHidden)) {
      out.push_back(std::dynamic_pointer_cast<T>(view));
    }
    return out;
  }
  template <class T>
  std::shared_ptr<T> findFirst(bool includeHidden = false) const {
    auto all = findAll<T>(includeHidden);
    return all.empty() ? nullptr : all.front();
  }

  // The text a view shows, when its class shows one.
  static std::optional<std::string> textOf(const View& view);
  // Whether the view is visible as the searches mean it.
  bool isVisible(const View& view) const;
  // The part of the view that can be seen, in window coordinates; nullopt
  // when none can.
  std::optional<Rect> visibleRectInWindow(const View& view) const;

  // Touches. Each answers whether the touch reached the view (the view hit
  // at the point was it or one of its subviews); the touch is made either
  // way, as a finger would be. Points are in the view's coordinates.
  bool tap(const std::shared_ptr<View>& view);
  bool tapAt(const std::shared_ptr<View>& view, Point point);
  // A tap at a point of the window.
  void tapInWindow(Point point);
  bool doubleTap(const std::shared_ptr<View>& view);
  // A finger held on the view until the app has taken it as a long press,
  // then lifted: `duration` of the clock from when the touched view got the
  // touch, on until every long-press recogniser the touch reached whose
  // minimum that length covers has begun or failed, and until `taken` (for
  // a view that counts its own press) holds. Bounded, for an app that never
  // takes it.
  bool longPress(const std::shared_ptr<View>& view, double duration = 0.6, const std::function<bool()>& taken = {});
  // A quick stroke from the view's centre; `direction` is one of the
  // SwipeGestureRecognizerDirection bits.
  bool swipe(const std::shared_ptr<View>& view, std::uint32_t direction, double distance = 100);
  // A finger put down at `from`, moved to `to` in `steps` moves, lifted.
  bool pan(const std::shared_ptr<View>& view, Point from, Point to, int steps = 10);
  // Drags a scroll view's content to `offset` as a user would: a finger
  // comes down in the middle of what shows of the view (on whatever content
  // is there), moves a frame at a time and lifts moving at `velocity`
  // (points per second, the way the offset moves), so the view decelerates
  // from there; the clock does not move. Only the axes the view scrolls on
  // count. Nothing happens when there is nothing to drag.
  void dragScrollView(const std::shared_ptr<ScrollView>& scrollView, Point offset, Point velocity = {});
  // Shakes the device: motionBegan and motionEnded with the shake subtype
  // (Window::sendMotionEvent).
  void shake();

  // Typing: taps the field to edit it (or makes it first responder when a
  // tap does not), then types character by character. Answers whether the
  // field was editing.
  bool typeText(const std::shared_ptr<View>& field, const std::string& text);
  // The return key of the field being edited; false when none is.
  bool pressReturn();

  // Lists: scrolls the row or item into view and taps its cell.
  bool selectRow(const std::shared_ptr<TableView>& tableView, const IndexPath& indexPath);
  bool selectItem(const std::shared_ptr<CollectionView>& collectionView, const IndexPath& indexPath);

  // Presses the button of the alert or action sheet shown on top.
  bool pressAlertButton(const std::string& title);
  bool isAlertShown() const;

  // Runs the main run loop until `predicate` holds (then true) or `timeout`
  // seconds have passed. With a manual clock installed the clock moves on
  // in small steps (up to `timeout` seconds of it) while the main queue runs
  // and other threads get a moment, so a screen that waits on a delayed
  // block or a timer gets there; otherwise the seconds are real time.
  bool runUntil(const std::function<bool()>& predicate, double timeout = 10.0);
  // Lets `seconds` pass: a manual clock is advanced (what became due runs),
  // otherwise the main run loop runs until the time has passed. Settles
  // before and after.
  void advanceBy(double seconds);
  // Runs what is ready on the main queue and the waiting animation
  // completions (layout passes, completions) until nothing is left.
  void settle();
  // Lets recognisers that are still deciding decide (up to `limit` seconds
  // of the clock), then settles.
  void finishGestures(double limit = 2.0);
  // The window is resized to `size` points, as a person drags a desktop
  // window's edge: the screen takes the size (Window::resizeScreen), every
  // window that follows it lays its screens out again, then settles.
  void resizeWindow(Size size);

  // Raw touches for sequences the gestures above do not cover. Points are
  // in window coordinates; the timestamp defaults to the clock's now.
  TouchPtr touchDown(Point point, std::optional<double> timestamp = std::nullopt, int tapCount = 1);
  void touchMove(const TouchPtr& touch, Point point, std::optional<double> timestamp = std::nullopt);
  void touchUp(const TouchPtr& touch, std::optional<double> timestamp = std::nullopt);
  void touchCancel(const TouchPtr& touch, std::optional<double> timestamp = std::nullopt);
  // Sends the touches as one event, as they are now.
  void send(const Touches& touches);

  // The screen on top of the window (Window::topViewController), as T.
  std::shared_ptr<ViewController> topViewController() const;
  template <class T>
  std::shared_ptr<T> topScreen() const {
    return std::dynamic_pointer_cast<T>(topViewController());
  }

  // The window's (or root's) outline.
  std::string outline() const;
  // `message`, then the outline: a failing test's explanation. With a
  // renderer installed and a picture prefix set (the test programs set one
  // per test), the window's picture is written beside it and named in the
  // explanation ("Picture: <prefix>-<n>.png").
  std::string explain(const std::string& message) const;

  // Pictures. The renderer (platform/render, Renderer::install) draws them;
  // without one, snapshot answers false and says why in `error`.
  using SnapshotWriter = std::function<bool(const View& root, const std::string& path, std::string* error)>;
  static void setSnapshotWriter(SnapshotWriter writer);
  static bool canSnapshot();
  // Writes the window (or root) as a PNG at the screen's scale.
  bool snapshot(const std::string& path, std::string* error = nullptr) const;
  // Where explain writes pictures: "<prefix>-<n>.png", folders made as
  // needed; empty (the default) writes none.
  static void setFailurePicturePrefix(std::string prefix);

 private:
  // Runs the main run loop (moving a manual clock on in small steps) until
  // `predicate` holds or `limit` seconds have passed.
  void holdUntil(const std::function<bool()>& predicate, double limit);
  Point centreInWindow(const View& view) const;
  bool reaches(const View& view, Point pointInWindow) const;

  std::shared_ptr<View> root_;
};

}  // namespace platform::ui
