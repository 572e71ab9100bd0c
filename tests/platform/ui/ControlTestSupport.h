#pragma once
// Touches for control tests: a finger put down, moved and lifted through the
// window, as the screen delivers them.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

namespace platform::ui::testing {

class Finger {
 public:
  Finger(std::shared_ptr<Window> window, std::shared_ptr<View> view, Point inWindow, int tapCount = 1)
      : window_(std::move(window)), touch_(std::make_shared<Touch>(window_, inWindow, time_, tapCount)) {
    touch_->setView(view);
    send();
  }
  void moveTo(Point inWindow) { step(TouchPhase::moved, inWindow); }
  void liftAt(Point inWindow) { step(TouchPhase::ended, inWindow); }
  void cancel() { step(TouchPhase::cancelled, touch_->locationInView(nullptr)); }

 private:
  void step(TouchPhase phase, Point p) {
    time_ += 0.05;
    touch_->update(phase, p, time_);
    send();
  }
  void send() { window_->sendEvent(Event(Event::Type::touches, time_, {touch_})); }
  std::shared_ptr<Window> window_;
  double time_ = 1;
  TouchPtr touch_;
};

// Taps `view` at a point of the window.
inline void tap(const std::shared_ptr<Window>& window, const std::shared_ptr<View>& view, Point p) {
  Finger finger(window, view, p);
  finger.liftAt(p);
}

// An image of the given size in points (a PNG header is all an image needs).
inline std::shared_ptr<Image> imageOfSize(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  return Image::imageWithData(png, 1.0);
}

}  // namespace platform::ui::testing
