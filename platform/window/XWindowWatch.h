#pragma once
#include <SDL.h>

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

}  // namespace platform::window
