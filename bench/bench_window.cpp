// The desktop window showing a playing stream: how many of a 25 fps
// stream's pictures it presents a second, and what the main thread (where
// the window takes input, draws the views and presents) spends doing it.
// A 1280 × 720, 25 fps clip is made with ffmpeg once (in the temporary
// folder) and played by the native player on libmpv in a
// full-window player layer, on a virtual X display of its own (Xvfb).
// libmpv's decoding and rendering run on its own threads and are told
// beside, not in the goal. LUMIDOR_BENCH_WINDOW_LIVE=1 plays the simulated
// middleware's live channel (its own picture size) instead of the clip.
// Counted too, while nothing else moves on the screen: the pictures libmpv
// made (their serials) that the window never presented, once on the quiet
// machine and once beside `stress-ng --cpu N` on the cores this program may
// run on (N of them: confined with taskset, stress-ng is confined with it).
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Goal.h"
#include "PlayerScreen.h"
#include "Xvfb.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/MpvEngine.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/net/URL.h"
#include "platform/ui/Color.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/window/DesktopWindow.h"
#include "sim/Middleware.h"
#include "sim/Streams.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace media = platform::media;
namespace ui = platform::ui;
using Clock = std::chrono::steady_clock;

constexpr double kMeasuredSeconds = 8;

pid_t spawn(std::vector<std::string> words, int descriptor3 = -1) {
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (descriptor3 >= 0) posix_spawn_file_actions_adddup2(&actions, descriptor3, 3);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The clip, made once.
std::string clip() {
  const fs::path path = fs::temp_directory_path() / "bench-window-720p25.mp4";
  if (fs::exists(path)) return path.string();
  const std::string part = path.string() + ".part.mp4";
  const pid_t pid = spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc2=size=1280x720:rate=25", "-t", "20", "-c:v", "libx264", "-preset", "veryfast",
                           "-pix_fmt", "yuv420p", "-g", "50", part});
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::error_code ec;
  fs::rename(part, path, ec);
  return ec ? std::string() : path.string();
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The cores this program may run on (what taskset left it).
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// Pictures libmpv made in about `seconds` that the window did not present,
// counted between two pictures it presented (whose serials tell how many
// were made between them).
long lostPictures(platform::window::DesktopWindow& desktop, double seconds, long* made) {
  auto nextPresented = [&desktop] {
    const long shown = desktop.videoFramesShown();
    platform::dispatch::runMainUntil([&] { return desktop.videoFramesShown() != shown; }, 5);
  };
  nextPresented();
  const long shown = desktop.videoFramesShown();
  const std::uint64_t serial = desktop.lastVideoSerialShown();
  platform::dispatch::runMainUntil([] { return false; }, seconds);
  nextPresented();
  *made = static_cast<long>(desktop.lastVideoSerialShown() - serial);
  return std::max(0L, *made - (desktop.videoFramesShown() - shown));
}

double processSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  const std::string what = "window: pictures of a 25 fps stream presented a second";
  const std::string cost = "window: main thread's share of one core, 720p at 25 fps";
  const std::string lostQuiet = "window: pictures libmpv made and the window did not present, quiet";
  const std::string lostLoaded = "window: pictures made and not presented, beside stress-ng on its cores";
  const std::string path = clip();
  pid_t xvfb = -1;
  const std::string display = path.empty() ? std::string() : lumidor::bench::startXvfb(&xvfb);
  if (display.empty()) {
    std::printf("no clip or no Xvfb: nothing measured\n");
    lumidor::bench::reportGoal(what, 0, lumidor::bench::Want::AtLeast, 20);
    lumidor::bench::reportGoal(cost, 0, lumidor::bench::Want::AtMost, 30, "%");
    lumidor::bench::reportCount(lostQuiet, -1, lumidor::bench::Want::Below, 1);
    lumidor::bench::reportCount(lostLoaded, -1, lumidor::bench::Want::Below, 1);
    if (xvfb > 0) kill(xvfb, SIGTERM);
    return 0;
  }
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  std::string problem;
  auto desktop = platform::window::DesktopWindow::open("Lumidor TV bench", &problem);
  double presented = 0;
  double mainShare = 0;
  double processShare = 0;
  long lostWhenQuiet = -1, madeWhenQuiet = 0, lostUnderLoad = -1, madeUnderLoad = 0;
  const int cores = usableCores();
  if (desktop) {
    media::installMpvEngine();
    media::MediaEngineFactory::shared().setKind(media::MediaEngineKind::mpv);
    // The simulated middleware's live channel (its stream's own size), or the 720p clip.
    static lumidor::sim::Middleware sim;
    std::string address;
    if (std::getenv("LUMIDOR_BENCH_WINDOW_LIVE")) {
      sim.start();
      const std::string base = "/streams/live/101";
      address = sim.baseUrl() + base + "/playlist.m3u8?" + sim.streams().signedQuery(base);
    }
    auto item = media::PlayerItem::playerItemWithURL(address.empty() ? platform::net::URL::fileURLWithPath(path)
                                                                     : *platform::net::URL::parse(address));
    auto player = media::Player::playerWithPlayerItem(item);
    auto layer = media::PlayerLayer::playerLayerWithPlayer(player);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<lumidor::bench::PlayerScreen>(layer));
    window->makeKeyAndVisible();
    desktop->start([] {});
    player->play();
    window->layoutIfNeeded();
    // Past the first pictures (the decoder's start) before counting.
    platform::dispatch::runMainUntil([&] { return desktop->videoFramesShown() > 25; }, 30);
    if (desktop->videoFramesShown() == 0) {
      const ui::Rect rect = layer->videoRect();
      std::printf("no picture (%ld presented): item status %d%s%s, a frame %d, video %gx%g\n", desktop->framesShown(), static_cast<int>(item->status()),
                  item->error() ? ", " : "", item->error() ? item->error()->localizedDescription().c_str() : "",
                  layer->currentFrame() != nullptr, rect.width(), rect.height());
    }
    const long frames = desktop->videoFramesShown();
    const double thread = threadSeconds();
    const double process = processSeconds();
    const auto start = Clock::now();
    platform::dispatch::runMainUntil([&] { return false; }, kMeasuredSeconds);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    presented = static_cast<double>(desktop->videoFramesShown() - frames) / wall;
    mainShare = 100 * (threadSeconds() - thread) / wall;
    processShare = 100 * (processSeconds() - process) / wall;
    if (desktop->videoFramesShown() > 0) {
      lostWhenQuiet = lostPictures(*desktop, kMeasuredSeconds, &madeWhenQuiet);
      // Every core this program may use kept busy; stress-ng inherits its
      // confinement. Its workers start before the count does.
      const pid_t stress = spawn({"stress-ng", "--cpu", std::to_string(cores), "--timeout",
                                  std::to_string(static_cast<int>(kMeasuredSeconds) + 10)});
      if (stress > 0) {
        platform::dispatch::runMainUntil([] { return false; }, 1);
        lostUnderLoad = lostPictures(*desktop, kMeasuredSeconds, &madeUnderLoad);
        kill(stress, SIGTERM);
        waitpid(stress, nullptr, 0);
      } else {
        std::printf("no stress-ng: the window under load is not measured\n");
      }
    }
    player->pause();
    window.reset();
    desktop.reset();
  } else {
    std::printf("no window: %s\n", problem.c_str());
  }
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  std::printf("presented %.1f pictures a second; main thread %.0f%% of a core, the whole process %.0f%% "
              "(libmpv's decoding included)\n",
              presented, mainShare, processShare);
  std::printf("quiet: %ld of %ld pictures made were not presented; beside stress-ng --cpu %d on the same cores: "
              "%ld of %ld\n",
              lostWhenQuiet, madeWhenQuiet, cores, lostUnderLoad, madeUnderLoad);
  lumidor::bench::reportGoal(what, presented, lumidor::bench::Want::AtLeast, 20);
  lumidor::bench::reportGoal(cost, mainShare, lumidor::bench::Want::AtMost, 30, "%");
  lumidor::bench::reportCount(lostQuiet, lostWhenQuiet, lumidor::bench::Want::Below, 1);
  lumidor::bench::reportCount(lostLoaded, lostUnderLoad, lumidor::bench::Want::Below, 1);
  std::fflush(stdout);
  _exit(0);  // libmpv's threads and SDL need no orderly teardown here
}
