// libmpv alone, as the player's benchmarks measure it against the app: one
// core with the player's own options, drawing in software at the simulated
// streams' picture size.
#pragma once

#include <mpv/client.h>
#include <mpv/render.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/MediaEngine.h"
#include "platform/media/MpvEngine.h"

namespace lumidor::bench {

// One start of libmpv alone on `address`: seconds to its first picture, 0
// when none came within 30 s.
inline double mpvAloneFirstFrame(const std::string& address) {
  using Clock = std::chrono::steady_clock;
  struct Update {
    std::mutex mutex;
    std::condition_variable wake;
    bool due = false;
  };
  const auto start = Clock::now();
  mpv_handle* mpv = mpv_create();
  for (const auto& [name, value] : platform::media::mpvCoreOptions("null", true)) {
    mpv_set_option_string(mpv, name.c_str(), value.c_str());
  }
  mpv_initialize(mpv);
  mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  mpv_render_context* render = nullptr;
  mpv_render_context_create(&render, mpv, params);
  Update update;
  mpv_render_context_set_update_callback(
      render,
      [](void* context) {
        auto* u = static_cast<Update*>(context);
        std::lock_guard lock(u->mutex);
        u->due = true;
        u->wake.notify_one();
      },
      &update);
  const char* load[] = {"loadfile", address.c_str(), nullptr};
  mpv_command_async(mpv, 0, load);
  // The simulated streams' own picture size.
  constexpr int kWidth = 320;
  constexpr int kHeight = 180;
  std::size_t stride = kWidth * 4;
  std::vector<unsigned char> pixels(stride * kHeight);
  bool shown = false;
  while (!shown && Clock::now() - start < std::chrono::seconds(30)) {
    {
      std::unique_lock lock(update.mutex);
      update.wake.wait_for(lock, std::chrono::milliseconds(100), [&] { return update.due; });
      update.due = false;
    }
    if (!(mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME)) continue;
    int size[2] = {kWidth, kHeight};
    mpv_render_param target[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, pixels.data()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    shown = mpv_render_context_render(render, target) >= 0;
  }
  const double time = std::chrono::duration<double>(Clock::now() - start).count();
  mpv_render_context_free(render);
  mpv_terminate_destroy(mpv);
  return shown ? time : 0;
}

}  // namespace lumidor::bench
