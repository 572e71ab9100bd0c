// libmpv's engine as a module opened at run time: a program that plays for
// real only in some of its processes (the stream tests) opens it there and
// starts everywhere else without libmpv's two hundred libraries.
#include "platform/media/MpvEngine.h"

extern "C" __attribute__((visibility("default"))) const platform::media::MpvEngineCalls* lumidor_mpv_engine_calls() {
  static const platform::media::MpvEngineCalls calls{&platform::media::installMpvEngine,
                                                     &platform::media::mpvCoresAlive,
                                                     &platform::media::mpvCoresRunning};
  return &calls;
}
