// From a signed address to the first picture over loopback: the native
// player on libmpv (an item, a player, its layer, the picture in the
// layer) against libmpv alone given the same address (a core with the same
// options and its software renderer, nothing else). The simulated
// middleware serves a live channel in-process; its loop is made before
// any timing. Each start is timed alone on both sides: libmpv alone
// destroys its core untimed before the next start, so the player's run waits
// (untimed) for its dropped core's background teardown too, and the
// repetitions of the two sides are interleaved, so a change in the machine's
// load falls on both.
#include <benchmark/benchmark.h>
#include <mpv/client.h>
#include <mpv/render.h>

#include "Goal.h"
#include "RatioReporter.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/Exit.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/net/URL.h"
#include "sim/Middleware.h"
#include "sim/Streams.h"

namespace {

namespace media = platform::media;
using Clock = std::chrono::steady_clock;

lumidor::sim::Middleware& middleware() {
  static auto* sim = [] {
    auto* s = new lumidor::sim::Middleware();
    s->start();
    return s;
  }();
  return *sim;
}

std::string signedAddress() {
  auto& sim = middleware();
  const std::string base = "/streams/live/101";
  return sim.baseUrl() + base + "/playlist.m3u8?" + sim.streams().signedQuery(base);
}

void BM_PlayerFirstFrame(benchmark::State& state) {
  media::MediaEngineFactory::shared().setKind(media::MediaEngineKind::mpv);
  for (auto _ : state) {
    const std::string address = signedAddress();
    const auto start = Clock::now();
    auto item = media::PlayerItem::playerItemWithURL(*platform::net::URL::parse(address));
    auto player = media::Player::playerWithPlayerItem(item);
    auto layer = media::PlayerLayer::playerLayerWithPlayer(player);
    player->play();
    const bool shown = platform::dispatch::runMainUntil([&] { return layer->currentFrame() != nullptr; }, 30);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!shown) state.SkipWithError("no picture");
    layer.reset();
    player.reset();
    item.reset();
    state.PauseTiming();
    platform::dispatch::runMainUntil([] { return media::mpvCoresAlive() == 0; }, 30);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlayerFirstFrame)->UseManualTime()->Iterations(3)
    ->Repetitions(lumidor::bench::kGoalRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

struct BareFrame {
  std::mutex mutex;
  std::condition_variable wake;
  bool update = false;
};

void BM_BareMpvFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    const std::string address = signedAddress();
    const auto start = Clock::now();
    mpv_handle* mpv = mpv_create();
    for (auto [name, value] : {std::pair{"config", "no"}, {"terminal", "no"}, {"vo", "libmpv"}, {"ao", "null"},
                               {"hwdec", "no"}, {"ytdl", "no"}, {"load-scripts", "no"}}) {
      mpv_set_option_string(mpv, name, value);
    }
    mpv_initialize(mpv);
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context* render = nullptr;
    mpv_render_context_create(&render, mpv, params);
    BareFrame frame;
    mpv_render_context_set_update_callback(
        render,
        [](void* context) {
          auto* f = static_cast<BareFrame*>(context);
          std::lock_guard lock(f->mutex);
          f->update = true;
          f->wake.notify_one();
        },
        &frame);
    const char* load[] = {"loadfile", address.c_str(), nullptr};
    mpv_command_async(mpv, 0, load);
    std::vector<unsigned char> pixels(1280 * 720 * 4);
    bool shown = false;
    while (!shown && Clock::now() - start < std::chrono::seconds(30)) {
      {
        std::unique_lock lock(frame.mutex);
        frame.wake.wait_for(lock, std::chrono::milliseconds(100), [&] { return frame.update; });
        frame.update = false;
      }
      if (!(mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME)) continue;
      int size[2] = {320, 180};
      std::size_t stride = 1280;
      mpv_render_param target[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                   {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                                   {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                   {MPV_RENDER_PARAM_SW_POINTER, pixels.data()},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
      shown = mpv_render_context_render(render, target) >= 0;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!shown) state.SkipWithError("no picture");
    mpv_render_context_free(render);
    mpv_terminate_destroy(mpv);
  }
}
BENCHMARK(BM_BareMpvFirstFrame)->UseManualTime()->Iterations(3)
    ->Repetitions(lumidor::bench::kGoalRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char home[] = "/tmp/lumidor-bench-XXXXXX";
  if (!std::getenv("LUMIDOR_HOME") && mkdtemp(home)) setenv("LUMIDOR_HOME", home, 1);
  // Interleaved unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc + 1);  // with the closing null
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The stream's loop is made once, before anything is timed.
  middleware().streams().segment("TV Slovenija 1", 0);
  lumidor::bench::RatioReporter reporter(lumidor::bench::RatioReporter::Clock::Real);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto timeOf = [&reporter](const std::string& name) {
    for (const std::string& key : {name + "/iterations:3/repeats:5/manual_time_median",
                                   name + "/iterations:3/manual_time_median", name + "/manual_time_median",
                                   name + "_median", name}) {
      if (auto it = reporter.times.find(key); it != reporter.times.end()) return it->second;
    }
    for (const auto& [key, value] : reporter.times) {
      if (key.rfind(name + "/", 0) == 0 && key.find("median") != std::string::npos) return value;
    }
    return 0.0;
  };
  const double player = timeOf("BM_PlayerFirstFrame");
  const double bare = timeOf("BM_BareMpvFirstFrame");
  std::printf("signed address to first picture: the player %.3f s, libmpv alone %.3f s\n", player / 1000,
              bare / 1000);
  lumidor::bench::reportGoal("first picture: player / libmpv alone", bare > 0 ? player / bare : 0,
                             lumidor::bench::Want::AtMost, 1.2);
  benchmark::Shutdown();
  middleware().stop();
  platform::dispatch::finishWorkers(10);
  return 0;
}
