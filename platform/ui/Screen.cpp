/*
 * Stores the screen's size, scale, pixel size and orientation behind one mutex and hands them out
 * by value. Each call is consistent in itself, but another thread may change the screen between
 * two calls.
 */
#include "platform/ui/Screen.h"

#include <algorithm>
#include <mutex>

namespace platform::ui {

struct Screen::State {
  mutable std::mutex mutex;
  Size bounds{667, 375};
  double scale = 2.0;
  std::optional<Size> nativePixels;
  InterfaceOrientation orientation = InterfaceOrientationLandscapeRight;
};

Screen& Screen::mainScreen() {
  // Created on first use and never deleted, so it stays usable by code that runs during program
  // exit.
  static Screen* screen = new Screen();
  return *screen;
}

Screen::Screen() : state_(std::make_unique<State>()) {}

// Takes no lock here because boundsSize() does, and std::mutex must not be locked twice by one
// thread.
Rect Screen::bounds() const { return Rect(Point{}, boundsSize()); }

Size Screen::boundsSize() const {
  std::lock_guard lock(state_->mutex);
  return state_->bounds;
}

void Screen::setBoundsSize(Size size) {
  std::lock_guard lock(state_->mutex);
  state_->bounds = size;
}

double Screen::scale() const {
  std::lock_guard lock(state_->mutex);
  return state_->scale;
}

void Screen::setScale(double scale) {
  std::lock_guard lock(state_->mutex);
  state_->scale = scale;
}

Rect Screen::nativeBounds() const {
  std::lock_guard lock(state_->mutex);
  if (state_->nativePixels) return Rect(Point{}, *state_->nativePixels);
  const Size& b = state_->bounds;
  // The defaults, 667 × 375 at scale 2, give 750 × 1334 whatever the orientation.
  double shorter = std::min(b.width, b.height) * state_->scale;
  double longer = std::max(b.width, b.height) * state_->scale;
  return Rect(0, 0, shorter, longer);
}

void Screen::setNativeBoundsSize(std::optional<Size> pixels) {
  std::lock_guard lock(state_->mutex);
  state_->nativePixels = pixels;
}

InterfaceOrientation Screen::statusBarOrientation() const {
  std::lock_guard lock(state_->mutex);
  return state_->orientation;
}

void Screen::setStatusBarOrientation(InterfaceOrientation orientation) {
  std::lock_guard lock(state_->mutex);
  state_->orientation = orientation;
}

void Screen::reset() {
  State fresh;
  std::lock_guard lock(state_->mutex);
  // Copied field by field because the mutex makes State unassignable; one lock keeps readers from
  // seeing a half-done reset.
  state_->bounds = fresh.bounds;
  state_->scale = fresh.scale;
  state_->nativePixels = fresh.nativePixels;
  state_->orientation = fresh.orientation;
}

}  // namespace platform::ui
