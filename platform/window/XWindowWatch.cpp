#include "platform/window/XWindowWatch.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

namespace platform::window {

namespace {

std::atomic<unsigned long> watched{0};
std::atomic<bool> gone{false};
int (*previousHandler)(Display*, XErrorEvent*) = nullptr;
bool installed = false;

int onXError(Display* display, XErrorEvent* error) {
  const unsigned long window = watched.load();
  if (window != 0 && (error->error_code == BadWindow || error->error_code == BadDrawable) &&
      error->resourceid == window) {
    gone = true;
    return 0;
  }
  // After it went, requests that raced its going name resources of their
  // own (a shared-memory picture): nothing more to learn from them.
  if (gone) return 0;
  return previousHandler ? previousHandler(display, error) : 0;
}

}  // namespace

void watchXWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  watched = info.info.x11.window;
  gone = false;
  if (!installed) {
    previousHandler = XSetErrorHandler(&onXError);
    installed = true;
  }
  // SDL has no event of its own for a destroyed window: the X one comes raw.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void unwatchXWindow() {
  // SDL's quit put back the handler Xlib had before SDL's.
  watched = 0;
  installed = false;
}

void noteXEvent(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && watched.load() != 0 && x.xdestroywindow.window == watched.load()) gone = true;
}

bool xWindowGone() { return gone.load(); }

std::optional<PointerEventTime> pointerEventTime(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return std::nullopt;
  }
  const XEvent& x = event.syswm.msg->msg.x11.event;
  switch (x.type) {
    case ButtonPress: return PointerEventTime{SDL_MOUSEBUTTONDOWN, x.xbutton.time};
    case ButtonRelease: return PointerEventTime{SDL_MOUSEBUTTONUP, x.xbutton.time};
    case MotionNotify: return PointerEventTime{SDL_MOUSEMOTION, x.xmotion.time};
    default: return std::nullopt;
  }
}

bool xServerAnswers(const std::string& display) { return holdXServer(display) != nullptr; }

std::shared_ptr<void> holdXServer(const std::string& display) {
  Display* opened = XOpenDisplay(display.c_str());
  if (!opened) return nullptr;
  return std::shared_ptr<void>(opened, [](void* held) { XCloseDisplay(static_cast<Display*>(held)); });
}

}  // namespace platform::window
