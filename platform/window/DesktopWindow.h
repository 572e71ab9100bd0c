#pragma once
#include <functional>
#include <memory>
#include <string>

// The key window on a desktop: an SDL2 window showing what the renderer
// draws of the application's key window, at the main screen's size and
// scale, redrawn when the view tree changes and with every new picture of
// a playing stream. Mouse presses, moves and releases become touches, the
// wheel scrolls the scroll view under the pointer, typed text goes to the
// text input being edited, Return is the keyboard's return key and Escape
// goes back (the navigation's pop, else the dismissal of a presented
// screen). Headless runs never open one. Main thread only.
namespace platform::window {

class DesktopWindow {
 public:
  // Opens the window; null, with SDL's reason in `problem`, when there is
  // no display to open it on.
  static std::unique_ptr<DesktopWindow> open(const std::string& title, std::string* problem);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // From now on, on the main run loop: takes the input and redraws.
  // `onClose` runs once when the window is closed.
  void start(std::function<void()> onClose);
  // Input taken and pictures shown so far.
  long framesShown() const;

 private:
  struct Impl;
  explicit DesktopWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::window
