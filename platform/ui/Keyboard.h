#pragma once
#include "platform/ui/Geometry.h"

namespace platform::ui {

class Responder;

// The keys of the keyboard notifications' user info, with the platform's
// texts. The frames are ui::Rect objects in screen coordinates
// (`userInfo[key].getObject<ui::Rect>()`), the duration a number of
// seconds, the curve the platform's number for the keyboard's curve.
inline constexpr const char* KeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* KeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";
inline constexpr const char* KeyboardIsLocalUserInfoKey = "UIKeyboardIsLocalUserInfoKey";

// The on-screen keyboard, as far as screens see it: its frame and the
// notifications it posts through the default notification centre (object
// nil, as the platform posts them; main thread only).
//
// - A text input (text field, editable text view) that begins editing shows
//   it: UIKeyboardWillChangeFrameNotification, then
//   UIKeyboardWillShowNotification; on the next main-loop turn (the slide
//   applies at once, as view animations do) UIKeyboardDidChangeFrame and
//   UIKeyboardDidShow. Another input that takes over while it is up posts
//   the will/did pairs again with equal begin and end frames, as the
//   platform does.
// - Editing that ends with no other text input taking over hides it: will
//   change frame, will hide, then did change frame and did hide.
// Each carries the begin and end frames, the duration (0.25 s) and curve.
class Keyboard {
 public:
  static constexpr double animationDuration = 0.25;
  // The platform's number for the keyboard's animation curve.
  static constexpr long animationCurve = 7;

  // The keyboard's frame while shown, for the device and screen now: the
  // screen's width, at its bottom; 216 points high on a phone in portrait,
  // 162 in landscape, 264 and 352 on a tablet.
  static Rect shownFrame();
  // The frame now: shownFrame() while shown, else just below the screen.
  static Rect frame();
  static bool isShown();

  // For text inputs and responders (posting as described above).
  static void textInputDidBeginEditing();
  static void textInputDidEndEditing();
  static void responderTookOver(const Responder& responder);
  // Whether an on-screen keyboard shows at all (yes by default). A desktop
  // window types with the computer's keyboard: no on-screen keyboard slides
  // up there, so text inputs post nothing and no screen makes room for one.
  // Turned off while the keyboard is up, it hides as editing would end.
  static void setOnScreenKeyboardAvailable(bool available);
  static bool isOnScreenKeyboardAvailable();
  // Tests: hidden at once, posting nothing; the on-screen keyboard available.
  static void reset();
};

}  // namespace platform::ui
