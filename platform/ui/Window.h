#pragma once
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

class ViewController;

enum class MotionPhase { began, ended, cancelled };

// The root of a tree of views on the screen: holds the root view
// controller's view (and the views of what it presents), knows whether it
// is the key window, and sets the device's safe area on itself.
//
// Unlike the platform, a new window is not hidden (tests build trees in
// windows and touch them at once); it counts as visible, and its root
// controller appears, once makeKeyAndVisible or setHidden(false) is called.
// Window() takes the screen's bounds and follows them (screenDidChange);
// Window(frame) keeps its frame. Main thread only.
class Window : public View {
 public:
  Window();
  explicit Window(Rect frame);
  ~Window() override;

  // Delivers a touch event: hit testing when a touch begins, the gesture
  // recognisers of the touched view and its ancestors, then the responder
  // chain. (Defined with the gesture recognisers, in WindowEvents.cpp.)
  virtual void sendEvent(const Event& event);
  // Delivers a motion of the device (a shake) as motionBegan, motionEnded
  // or motionCancelled: to the first responder when it is in this window,
  // else to the controller on top (topViewController) when it can become
  // first responder (the platform makes such a screen the receiver of
  // motions), else to the window; each passes what it does not handle up
  // its responder chain.
  void sendMotionEvent(EventSubtype motion, MotionPhase phase);

  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  // Puts the controller's view in the window, sized to it; when the window
  // is visible the old root disappears and the new one appears.
  void setRootViewController(const std::shared_ptr<ViewController>& controller);

  // Makes this the application's key window and shows it.
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  // Shown (made visible and not hidden since).
  bool isVisible() const { return visible_; }
  void setHidden(bool hidden) override;

  // The safe area the device gives a full-screen window now: a phone with a
  // notch has 44 on top and 34 below in portrait, 44 on the sides and 21
  // below in landscape; other phones and tablets have the status bar's 20
  // on top unless it is hidden (none on a phone in landscape).
  static EdgeInsets deviceSafeAreaInsets();
  // Sets the device's safe area on the window and its full-screen views.
  void updateSafeArea();

  // After the screen's bounds change: every window that follows the screen
  // tells all its controllers the new size (viewWillTransitionToSize), takes
  // the bounds (with the views a presentation took out of it) and its safe
  // area, then runs what the controllers gave the transition's coordinator.
  static void screenDidChange();
  // The screen takes a new size, as a resized desktop window gives it (or a
  // device turned): the status bar's orientation follows it, then
  // screenDidChange.
  static void resizeScreen(Size size);

  // The screen on top, the one a user sees: from the root controller, the
  // last of the controllers presented one over the other, and within a
  // navigation controller its top controller, within a tab bar controller
  // its selected one, down to a screen that holds none of these.
  std::shared_ptr<ViewController> topViewController() const;

  // A hardware keyboard's keys, as the desktop window delivers them.
  // Return: an alert or action sheet on top presses its Return key's action
  // (AlertController::pressReturnKey), else the text field being edited
  // returns. Escape: an alert on top presses its cancel action; else the
  // screen in front (frontScreen), then each parent up to the screen
  // presented on top, is asked to go back (accessibilityPerformEscape) until
  // one does. Each answers whether anything took the key.
  bool pressReturnKey();
  bool pressEscapeKey();
  // A mouse wheel turned over `point` (in the window), by notches across and
  // down: it spins the picker under the point, or moves the innermost
  // scroll view there that can still move that way, `wheelStep` points a
  // notch; never a paging one, nor sideways past a list that runs upright.
  // Answers whether anything moved.
  static constexpr double wheelStep = 40;
  bool turnWheel(Point point, int notchesX, int notchesY);
  // The editing keys, to the text field being edited in this window
  // (TextField's selectAll and the others); false when none is or nothing
  // changed.
  enum class EditingKey {
    backspace,
    deleteForward,
    selectAll,
    selectToBeginning,
    deleteToBeginning,
    deleteWord,
    caretLeft,
    caretRight,
    selectLeft,
    selectRight,
    caretToBeginning,
    caretToEnd,
    selectToEnd,
  };
  bool pressEditingKey(EditingKey key);

  // The screen a person looks at: topViewController, then down the
  // children, the last whose view shows in the window.
  std::shared_ptr<ViewController> frontScreen() const;

  // The root controller, what it presents, and all their children, depth
  // first (the controllers a memory warning reaches).
  std::vector<std::shared_ptr<ViewController>> allViewControllers() const;

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  // The controllers shown now, bottom first: the root and what it presents,
  // leaving out those a full-screen presentation covers.
  std::vector<std::shared_ptr<ViewController>> shownControllers() const;
  void show();
  void registerWithApplication();

  std::shared_ptr<ViewController> root_;
  bool visible_ = false;
  bool followsScreen_ = false;
};
using WindowPtr = std::shared_ptr<Window>;

}  // namespace platform::ui
