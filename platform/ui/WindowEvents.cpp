#include "platform/ui/GestureArena.h"
#include "platform/ui/Window.h"

namespace platform::ui {

// A touch that begins is hit-tested and given the enabled recognisers of the
// hit view and its ancestors (innermost first); each phase goes to those
// recognisers first and then to the view, which passes what it does not
// handle up the responder chain. Recognisers' cancelsTouchesInView,
// delaysTouchesBegan and delaysTouchesEnded decide what the view sees.
void Window::sendEvent(const Event& event) { GestureArena::sendEvent(*this, event); }

}  // namespace platform::ui
