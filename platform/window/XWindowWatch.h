#pragma once
#include <memory>
#include <SDL.h>

#include <optional>
#include <string>

// Whether the X window under an SDL window was destroyed under the app (by
// the window manager, or another client). Xlib reports a request on a
// destroyed window as an error on whatever request came next, and its
// default handler ends the process there; this one notes it instead. Kept
// apart from the rest: Xlib's macros (Bool, Status, None) clash with the
// project's names.
namespace platform::window {

// Starts watching the window (its X destruction events and errors);
// nothing on other video drivers.
void watchXWindow(SDL_Window* window);
// Forgets the window, after SDL's video has quit (destroying the window
// first, its errors still noted).
void unwatchXWindow();
// Notes an SDL event that says the watched window was destroyed.
void noteXEvent(const SDL_Event& event);
bool xWindowGone();

// The X server's time of a pointer event SDL passes on raw before its own
// (a press, a motion or a release): the SDL event type it becomes and the
// server's milliseconds; nothing for other events.
struct PointerEventTime {
  Uint32 type = 0;
  unsigned long milliseconds = 0;
};
std::optional<PointerEventTime> pointerEventTime(const SDL_Event& event);

// Whether an X server answers at `display` (a DISPLAY value): it is opened
// and closed again at once. SDL says only "x11 not available" then.
bool xServerAnswers(const std::string& display);
// A connection to the X server at `display` held open while it lives, or
// null when none answers. An X server with no client left resets itself and
// refuses connections meanwhile: a window opened right after a check that
// hung up would find none, so the check holds on until the window is open.
std::shared_ptr<void> holdXServer(const std::string& display);

}  // namespace platform::window
