#pragma once
// libmpv's engine under the native player (lumidor_mpv): a library of its
// own, so that only the programs that play for real load libmpv and its
// codecs.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/MediaEngine.h"

namespace platform::media {

// Makes libmpv the engine of the media engine factory while its kind is mpv.
void installMpvEngine();

// The libmpv session of an address (platform/media/MpvSession.cpp).
EngineSessionPtr makeMpvSession(const net::URL& url, const std::string& audioOutput,
                                const EngineOptions& options = {});
// libmpv cores not yet destroyed: a dropped session's core is torn down in
// the background, so this falls to 0 a moment after the last session goes.
std::size_t mpvCoresAlive();
// libmpv cores whose threads still run: made, and not yet destroyed with
// their session's threads joined. A session dropped, or still open when
// the exit's finishWorkers closes it, leaves none.
std::size_t mpvCoresRunning();
// The options every libmpv core of the player is made with: headless (no
// window, no input, no scripts, no terminal), `audioOutput` as the factory
// has it, playing as soon as loaded when `playAtOnce`, else paused.
std::vector<std::pair<std::string, std::string>> mpvCoreOptions(const std::string& audioOutput, bool playAtOnce);

// The engine's calls for a program that opens it at run time (the module
// lumidor_mpv_module, through lumidor_mpv_engine_calls) instead of linking
// it: only its processes that play for real then load libmpv and its codecs.
struct MpvEngineCalls {
  void (*install)();
  std::size_t (*coresAlive)();
  std::size_t (*coresRunning)();
};

}  // namespace platform::media

// The module's one entry point, looked up by this name.
extern "C" const platform::media::MpvEngineCalls* lumidor_mpv_engine_calls();
