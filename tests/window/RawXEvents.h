#pragma once
#include <SDL.h>

#include <memory>

// The X events SDL passes on raw (SDL_SYSWMEVENT) before its own, made as
// the X server sends them. Kept apart from the tests: Xlib's macros (None,
// Status, BadRequest) clash with the project's names.
namespace lumidor_test {

// Queues the raw X event of a pointer event of SDL type `type` (a press, a
// motion or a release) the server saw at `serverMilliseconds`; what is
// answered holds the event's storage and must live until it is handled.
std::shared_ptr<void> pushRawXPointerEvent(Uint32 type, unsigned long serverMilliseconds);

}  // namespace lumidor_test
