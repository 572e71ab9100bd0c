// Memory while zapping, on libmpv: one player and its layer, as the live
// screen keeps them, given a new channel's item again and again; each zap
// waits for the new channel's picture, then for the dropped channel's core
// to be torn down. Resident memory is read after 1, 30 and 60 zaps; the goal
// is 60 zaps within 30 MB of the first. Then a 1080p channel plays for ten
// seconds while every allocation of the process is counted (this program
// puts its own counting malloc in front of the allocator's): all allocations a
// second, and the share of pictures drawn without a picture-sized (1 MB or
// more) allocation anywhere, whose goal is nearly all: buffers are reused.
#include "Goal.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/base/LogOutput.h"
#include "platform/dispatch/Exit.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/MpvEngine.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/net/URL.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Middleware.h"
#include "sim/Streams.h"

// ---- counting every allocation of the process (libmpv's and FFmpeg's too)

namespace {
std::atomic<unsigned long long> allocations{0};
std::atomic<unsigned long long> largeAllocations{0};
constexpr std::size_t kLarge = 1 << 20;

inline void counted(std::size_t bytes) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (bytes >= kLarge) largeAllocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
#ifdef LUMIDOR_JEMALLOC_LINKED
// The programs' allocator is jemalloc: counted here, every allocation goes
// on to its own interface, so what one call made another frees.
void* mallocx(std::size_t, int);
void* rallocx(void*, std::size_t, int);
void dallocx(void*, int);
constexpr int kZero = 0x40;
inline int alignedFlag(std::size_t alignment) { return __builtin_ctzl(alignment); }
inline void* take(std::size_t bytes, int flags) { return mallocx(bytes ? bytes : 1, flags); }

void* malloc(std::size_t bytes) {
  counted(bytes);
  return take(bytes, 0);
}
void* calloc(std::size_t count, std::size_t size) {
  if (size && count > SIZE_MAX / size) return nullptr;
  counted(count * size);
  return take(count * size, kZero);
}
void* realloc(void* old, std::size_t bytes) {
  counted(bytes);
  if (!old) return take(bytes, 0);
  return rallocx(old, bytes ? bytes : 1, 0);
}
void free(void* memory) {
  if (memory) dallocx(memory, 0);
}
void* memalign(std::size_t alignment, std::size_t bytes) {
  counted(bytes);
  return take(bytes, alignedFlag(alignment));
}
void* aligned_alloc(std::size_t alignment, std::size_t bytes) {
  counted(bytes);
  return take(bytes, alignedFlag(alignment));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t bytes) {
  counted(bytes);
  void* memory = take(bytes, alignedFlag(alignment));
  if (!memory) return ENOMEM;
  *out = memory;
  return 0;
}
#else
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t bytes) {
  counted(bytes);
  return __libc_malloc(bytes);
}
void* calloc(std::size_t count, std::size_t size) {
  counted(count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* old, std::size_t bytes) {
  counted(bytes);
  return __libc_realloc(old, bytes);
}
void free(void* memory) { __libc_free(memory); }
void* memalign(std::size_t alignment, std::size_t bytes) {
  counted(bytes);
  return __libc_memalign(alignment, bytes);
}
void* aligned_alloc(std::size_t alignment, std::size_t bytes) {
  counted(bytes);
  return __libc_memalign(alignment, bytes);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t bytes) {
  counted(bytes);
  void* memory = __libc_memalign(alignment, bytes);
  if (!memory) return ENOMEM;
  *out = memory;
  return 0;
}
#endif
}

namespace {

namespace media = platform::media;
using Clock = std::chrono::steady_clock;

constexpr int kZaps = 60;
constexpr double kGrowthGoalMB = 30;

double residentMB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Screen {
  lumidor::sim::Middleware& sim;
  media::PlayerPtr player = media::Player::make();
  std::shared_ptr<media::PlayerLayer> layer = media::PlayerLayer::playerLayerWithPlayer(player);

  explicit Screen(lumidor::sim::Middleware& s) : sim(s) { layer->setBounds(platform::ui::Rect(0, 0, 1280, 720)); }

  std::string liveAddress(long long channel, const char* kind = "live") {
    const std::string base = std::string("/streams/") + kind + "/" + std::to_string(channel);
    if (std::string(kind) == "hd") return sim.baseUrl() + base + "/index.m3u8";
    return sim.baseUrl() + base + "/playlist.m3u8?" + sim.streams().signedQuery(base);
  }

  // Plays `address` until its picture shows; false when none came.
  bool zapTo(const std::string& address) {
    auto item = media::PlayerItem::playerItemWithURL(*platform::net::URL::parse(address));
    player->replaceCurrentItemWithPlayerItem(item);
    player->play();
    const bool shown = platform::dispatch::runMainUntil(
        [&] { return item->currentVideoFrame() != nullptr && player->currentTime().seconds() > 0.3; }, 30);
    // The channel left behind is torn down before memory is read.
    platform::dispatch::runMainUntil([] { return media::mpvCoresAlive() <= 1; }, 30);
    return shown;
  }
};

}  // namespace

int main() {
  char home[] = "/tmp/lumidor-bench-XXXXXX";
  if (!std::getenv("LUMIDOR_HOME") && mkdtemp(home)) setenv("LUMIDOR_HOME", home, 1);
  platform::base::LogOutput::discard();
  auto* sim = new lumidor::sim::Middleware();
  sim->start();
  // The streams are made before anything is measured.
  for (const auto& channel : lumidor::sim::ChannelCatalogue::shared().channels()) {
    const long long id = channel.value("id", 0LL);
    if (id < 101 || id > 104) continue;
    const std::string name = channel.value("name", std::string());
    sim->streams().segment(name, 0);
    if (id == 101) sim->streams().segment(name, 0, lumidor::sim::Streams::Picture::FullHD);
  }
  media::installMpvEngine();
  media::MediaEngineFactory::shared().setKind(media::MediaEngineKind::mpv);

  double after[kZaps + 1] = {};
  int missed = 0;
  {
    Screen screen(*sim);
    for (int zap = 1; zap <= kZaps; ++zap) {
      if (!screen.zapTo(screen.liveAddress(101 + zap % 4))) ++missed;
      after[zap] = residentMB();
    }
    screen.player->replaceCurrentItemWithPlayerItem(nullptr);
  }
  platform::dispatch::runMainUntil([] { return media::mpvCoresAlive() == 0; }, 30);
  std::printf("resident memory while zapping live channels (%d without a picture):\n", missed);
  std::printf("  after 1 zap   %.1f MB\n  after 30 zaps %.1f MB (%+.1f MB)\n  after 60 zaps %.1f MB (%+.1f MB)\n",
              after[1], after[30], after[30] - after[1], after[60], after[60] - after[1]);

  double perSecond = 0;
  double reused = 0;
  {
    Screen screen(*sim);
    if (screen.zapTo(screen.liveAddress(101, "hd"))) {
      // Settled: the first seconds fill the caches and the decoder's pool.
      platform::dispatch::runMainUntil([] { return false; }, 3);
      const unsigned long long count = allocations.load();
      const unsigned long long large = largeAllocations.load();
      const auto start = Clock::now();
      const std::uint64_t firstSerial = screen.layer->currentFrame() ? screen.layer->currentFrame()->serial : 0;
      platform::dispatch::runMainUntil([] { return false; }, 10);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      const std::uint64_t frames = screen.layer->currentFrame() ? screen.layer->currentFrame()->serial - firstSerial : 0;
      perSecond = static_cast<double>(allocations.load() - count) / seconds;
      const double largeOnes = static_cast<double>(largeAllocations.load() - large);
      if (frames > 0) reused = 1 - std::min(1.0, largeOnes / static_cast<double>(frames));
      std::printf("playing 1080p for %.0f s: %llu pictures, %.0f allocations a second, %.0f of 1 MB or more in all\n",
                  seconds, static_cast<unsigned long long>(frames), perSecond, largeOnes);
    } else {
      std::printf("the 1080p channel showed no picture\n");
    }
    screen.player->replaceCurrentItemWithPlayerItem(nullptr);
  }

  lumidor::bench::reportGoal("resident memory growth over 60 zaps", missed ? 0 : after[60] - after[1] + 1e-9,
                             lumidor::bench::Want::AtMost, kGrowthGoalMB, " MB");
  lumidor::bench::reportGoal("1080p pictures drawn without a fresh picture-sized allocation", reused,
                             lumidor::bench::Want::AtLeast, 0.95);
  std::printf("allocations a second playing 1080p: %.0f\n", perSecond);
  platform::dispatch::runMainUntil([] { return media::mpvCoresAlive() == 0; }, 30);
  sim->stop();
  platform::dispatch::finishWorkers(10);
  return 0;
}
