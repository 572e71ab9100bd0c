/*
 * Fakes an X11 press, motion or release and queues it inside an SDL system event.
 */
#include "window/RawXEvents.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace lumidor_test {

std::shared_ptr<void> pushRawXPointerEvent(Uint32 type, unsigned long serverMilliseconds) {
  // Value-initialised, so X fields not set below, such as position and button, read as zero.
  auto message = std::make_shared<SDL_SysWMmsg>();
  SDL_VERSION(&message->version);
  message->subsystem = SDL_SYSWM_X11;
  XEvent& x = message->msg.x11.event;
  if (type == SDL_MOUSEMOTION) {
    x.type = MotionNotify;
    x.xmotion.time = serverMilliseconds;
  } else {
    // Any type but motion or press becomes a release.
    x.type = type == SDL_MOUSEBUTTONDOWN ? ButtonPress : ButtonRelease;
    x.xbutton.time = serverMilliseconds;
  }
  SDL_Event event{};
  event.type = SDL_SYSWMEVENT;
  event.syswm.msg = message.get();
  SDL_PushEvent(&event);
  return message;
}

}  // namespace lumidor_test
