#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The key window on a desktop: an SDL2 window showing what the renderer
// draws of the application's key window, at the main screen's size and
// scale. The views are drawn again only when they change (their outline,
// or a player's video rectangle); each new picture of a playing stream is
// uploaded alone, into its own texture, and shown under the views drawn
// over it. A view drawn over everything else whose layer rasterises (a
// panel sliding over the player) is kept in a texture of its own: when it
// only moves, its picture is moved over the rest, which is not drawn again.
// Resizing the window gives the screen its new size (the screens
// lay out again, as on a device turned or a tablet), within the sizes the
// layouts support.
//
// Input goes the way a device's does: mouse presses, moves and releases
// are touches, the wheel scrolls the scroll view (or turns the picker)
// under the pointer, typed text goes to the text input being edited,
// Return and Escape are the hardware keyboard's (Window::pressReturnKey,
// pressEscapeKey: an alert's preferred and cancel buttons, a screen's
// back). Headless runs never open one. Main thread only.
namespace platform::render {
class Picture;
}

namespace platform::window {

class DesktopWindow {
 public:
  // Opens the window; null, with the reason in `problem`, when there is no
  // display to open it on (none named, or no server answering).
  static std::unique_ptr<DesktopWindow> open(const std::string& title, std::string* problem);
  // Why no window could open here, in a person's words ("No X server
  // answers at DISPLAY=:5"), without opening one; nothing when a display
  // answers or SDL_VIDEODRIVER leaves the choice to SDL.
  static std::optional<std::string> displayProblem();
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // From now on, on the main run loop: takes the input and redraws.
  // `onClose` runs once when the window is closed, or destroyed under the
  // app (by the window manager, or the display going away).
  void start(std::function<void()> onClose);

  // Pictures presented so far, and how many of them showed a new picture
  // of a stream (what a frame rate is counted from).
  long framesShown() const;
  long videoFramesShown() const;
  // The serial of the stream's picture presented last (0 before the first):
  // between two of them a stream made their difference of pictures.
  std::uint64_t lastVideoSerialShown() const;

  // One turn of the window now, as its timer takes them: the input waiting,
  // the layout due, a frame of what changed (a test steps frames with it).
  void tickNow();
  // The views' picture last drawn into the window (without the view kept
  // apart, composited over it); empty before the first.
  const render::Picture& lastDrawnViews() const;
  // How many times the views were drawn: a frame that only moved the view
  // kept apart, or showed a new picture of a stream, draws none.
  long viewsDrawn() const;

  // The smallest and largest window the screens lay out in, in points.
  static constexpr double kMinimumWidth = 480, kMinimumHeight = 320;
  static constexpr double kMaximumWidth = 1366, kMaximumHeight = 1024;

 private:
  struct Impl;
  explicit DesktopWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::window
