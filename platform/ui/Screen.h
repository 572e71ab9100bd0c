#pragma once
#include <memory>
#include <optional>

#include "platform/ui/Geometry.h"

namespace platform::ui {

// The interface orientations, as the platform numbers them (the status bar's
// orientation). Landscape left is the device turned right, hence 4.
enum InterfaceOrientation : long {
  InterfaceOrientationUnknown = 0,
  InterfaceOrientationPortrait = 1,
  InterfaceOrientationPortraitUpsideDown = 2,
  InterfaceOrientationLandscapeRight = 3,
  InterfaceOrientationLandscapeLeft = 4,
};

// The device's main screen (the role of the platform's main screen). No
// pixels are drawn here; the screen is the facts layout code asks for, set by
// tests and the app's launcher.
//
// Defaults: a phone held in landscape, bounds 667 × 375 points at scale 2.0,
// status bar in landscape right. The bounds are those of the current
// orientation and are set together with it: changing the orientation does
// not turn the bounds by itself. The native bounds are in pixels and always
// in portrait (width the shorter side), as the platform reports them; unless
// set, they follow from the bounds and the scale.
//
// All members may be used from any thread.
class Screen {
 public:
  static Screen& mainScreen();

  Rect bounds() const;  // origin (0, 0)
  Size boundsSize() const;
  void setBoundsSize(Size size);

  double scale() const;
  void setScale(double scale);

  Rect nativeBounds() const;
  // nullopt: follow the bounds and the scale again.
  void setNativeBoundsSize(std::optional<Size> pixels);

  InterfaceOrientation statusBarOrientation() const;
  void setStatusBarOrientation(InterfaceOrientation orientation);

  // Back to the defaults above.
  void reset();

 private:
  Screen();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::ui
