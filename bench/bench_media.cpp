// From a signed address to the first picture over loopback: the native
// player on libmpv (an item, a player, its layer, the picture in the
// layer) against libmpv alone given the same address (a core made with the
// player's own options and its software renderer drawing at the stream's
// picture size, nothing else). The simulated middleware serves a live
// channel in-process; its loop is made before any timing. Each start is
// timed alone: libmpv alone destroys its core untimed before the next
// start, and the player's run waits (untimed) for its dropped core's
// background teardown too.
//
// One start of libmpv swings by tens of milliseconds with what the machine
// does, and slow stretches last seconds: far more than the player adds. So
// the two sides start in pairs, one right after the other (the first of a
// pair alternating, in the order player, libmpv, libmpv, player), many
// pairs after one untimed pair (what the first start of a process pays
// once: libraries, fonts). The goal is the median of the pairs' ratios, so a
// slow stretch of the machine falls on both sides of the pairs it spans;
// the medians of each side's times are the figures in seconds, and their
// ratio is told beside.
#include <mpv/client.h>
#include <mpv/render.h>

#include "Goal.h"
#include "MpvAlone.h"

#include <algorithm>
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
#include "platform/media/MpvEngine.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/net/URL.h"
#include "sim/Middleware.h"
#include "sim/Streams.h"

namespace {

namespace media = platform::media;
using Clock = std::chrono::steady_clock;

constexpr int kPairs = 40;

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

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One start of the player: seconds to the picture in its layer, 0 when none came.
double playerFirstFrame() {
  const std::string address = signedAddress();
  const auto start = Clock::now();
  auto item = media::PlayerItem::playerItemWithURL(*platform::net::URL::parse(address));
  auto player = media::Player::playerWithPlayerItem(item);
  auto layer = media::PlayerLayer::playerLayerWithPlayer(player);
  player->play();
  const bool shown = platform::dispatch::runMainUntil([&] { return layer->currentFrame() != nullptr; }, 30);
  const double time = seconds(start);
  layer.reset();
  player.reset();
  item.reset();
  platform::dispatch::runMainUntil([] { return media::mpvCoresAlive() == 0; }, 30);
  return shown ? time : 0;
}

// One start of libmpv alone: seconds to its first picture, 0 when none came.
double bareFirstFrame() { return lumidor::bench::mpvAloneFirstFrame(signedAddress()); }

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

}  // namespace

int main() {
  char home[] = "/tmp/lumidor-bench-XXXXXX";
  if (!std::getenv("LUMIDOR_HOME") && mkdtemp(home)) setenv("LUMIDOR_HOME", home, 1);
  // The stream's loop is made once, before anything is timed.
  middleware().streams().segment("TV Slovenija 1", 0);
  media::installMpvEngine();
  media::MediaEngineFactory::shared().setKind(media::MediaEngineKind::mpv);
  bareFirstFrame();
  playerFirstFrame();

  std::vector<double> player;
  std::vector<double> bare;
  std::vector<double> ratios;
  int failed = 0;
  for (int pair = 0; pair < kPairs; ++pair) {
    double p = 0;
    double b = 0;
    if (pair % 2 == 0) {
      p = playerFirstFrame();
      b = bareFirstFrame();
    } else {
      b = bareFirstFrame();
      p = playerFirstFrame();
    }
    if (p <= 0 || b <= 0) {
      ++failed;
      continue;
    }
    player.push_back(p);
    bare.push_back(b);
    ratios.push_back(p / b);
  }

  auto print = [](const char* side, const std::vector<double>& times) {
    std::printf("  %-14s median %.3f s (quartiles %.3f to %.3f s)\n", side, median(times), quantile(times, 0.25),
                quantile(times, 0.75));
  };
  std::printf("signed address to first picture, %zu pairs of starts%s:\n", ratios.size(),
              failed ? " (some showed no picture)" : "");
  print("the player", player);
  print("libmpv alone", bare);
  const double ratio = failed ? 0 : median(ratios);
  std::printf("  ratio of the medians %.2f; median of the pairs' ratios %.2f (quartiles %.2f to %.2f)\n",
              median(bare) > 0 ? median(player) / median(bare) : 0, median(ratios), quantile(ratios, 0.25),
              quantile(ratios, 0.75));
  lumidor::bench::reportGoal("first picture: player / libmpv alone", ratio, lumidor::bench::Want::AtMost, 1.2);
  middleware().stop();
  platform::dispatch::finishWorkers(10);
  return 0;
}
