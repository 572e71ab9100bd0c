/*
 * Tracks whether the on-screen keyboard is up and posts the notifications for its shows and hides.
 * Text inputs and responders report editing that begins, ends or passes on; a resulting move flips
 * the state, posts the first notifications at once and queues the rest on the main queue. The
 * state is shared by the whole process and has no lock.
 */
#include "platform/ui/Keyboard.h"

#include <memory>

#include "platform/base/Any.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"

namespace platform::ui {

namespace {

// Main thread only, as every responder.
bool shown = false;
bool available = true;
// A newer show or hide drops the did-notifications of an older one.
unsigned long generation = 0;

base::Dictionary userInfo(Rect begin, Rect end) {
  base::Dictionary info;
  info.set(KeyboardFrameBeginUserInfoKey, base::Any::object(std::make_shared<Rect>(begin)));
  info.set(KeyboardFrameEndUserInfoKey, base::Any::object(std::make_shared<Rect>(end)));
  info.set(KeyboardAnimationDurationUserInfoKey, Keyboard::animationDuration);
  info.set(KeyboardAnimationCurveUserInfoKey, Keyboard::animationCurve);
  info.set(KeyboardIsLocalUserInfoKey, true);
  return info;
}

// The shown frame moved down until its top meets the screen's bottom: on a 320x480 phone screen y
// goes from 264 to 480 and the height stays 216.
Rect hiddenFrame() {
  Rect frame = Keyboard::shownFrame();
  frame.origin.y = Screen::mainScreen().bounds().height();
  return frame;
}

// The will-notifications now, the did-notifications on the next turn.
void move(bool show) {
  // frame() reads the flag, so begin is taken before it changes and end after. Observers that ask
  // isShown() during the posts below already get the new state.
  Rect begin = Keyboard::frame();
  shown = show;
  Rect end = Keyboard::frame();
  auto& center = foundation::NotificationCenter::defaultCenter();
  const char* will = show ? foundation::UIKeyboardWillShowNotification : foundation::UIKeyboardWillHideNotification;
  const char* did = show ? foundation::UIKeyboardDidShowNotification : foundation::UIKeyboardDidHideNotification;
  center.post(foundation::UIKeyboardWillChangeFrameNotification, nullptr, userInfo(begin, end));
  center.post(will, nullptr, userInfo(begin, end));
  // Each queued block keeps its own move's number. If a show takes 1 and a hide takes 2 before the
  // queue runs, the first block finds 2 and posts nothing.
  unsigned long mine = ++generation;
  dispatch::main()->async([mine, did, begin, end] {
    if (mine != generation) return;
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(foundation::UIKeyboardDidChangeFrameNotification, nullptr, userInfo(begin, end));
    center.post(did, nullptr, userInfo(begin, end));
  });
}

}  // namespace

Rect Keyboard::shownFrame() {
  Rect screen = Screen::mainScreen().bounds();
  bool landscape = screen.width() > screen.height();
  bool pad = Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::pad;
  double height = pad ? (landscape ? 352 : 264) : (landscape ? 162 : 216);
  return Rect(0, screen.height() - height, screen.width(), height);
}

Rect Keyboard::frame() { return shown ? shownFrame() : hiddenFrame(); }

bool Keyboard::isShown() { return shown; }

void Keyboard::textInputDidBeginEditing() {
  if (available) move(true);
}

bool Keyboard::isOnScreenKeyboardAvailable() { return available; }

void Keyboard::setOnScreenKeyboardAvailable(bool onScreen) {
  available = onScreen;
  // Turning it on posts nothing, even during editing: the keyboard comes up when editing next
  // begins.
  if (!available && shown) move(false);
}

// Hiding during a handover would post a hide and then a show between two text inputs.
void Keyboard::textInputDidEndEditing() {
  // The responder taking over decides (responderTookOver).
  if (Responder::isHandingOver() || !shown) return;
  move(false);
}

void Keyboard::responderTookOver(const Responder& responder) {
  // A text input shows the keyboard again itself once it edits.
  if (shown && !responder.isTextInput()) move(false);
}

void Keyboard::reset() {
  shown = false;
  available = true;
  // Counting on, rather than back to zero, keeps blocks queued before the reset from matching a
  // later move's number.
  ++generation;
}

}  // namespace platform::ui
