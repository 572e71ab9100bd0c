// The TV guide on a tablet in its horizontal perspective over the ALL
// category, against the simulated middleware in-process:
//  - the first complete picture for 1,000 channels with warm caches (the
//    channel list stored and fresh, the day's guide in the guide database,
//    the answers in the HTTP cache): from making the screen to the grid's
//    visible rows filled with their programmes, the timeline laid out, and
//    one frame drawn. Goal: under 300 ms.
//  - a frame of the grid while scrolling: the grid moved on by a finger's
//    step, the timeline and channel column kept in step, laid out and drawn.
//    Goal: under 8 ms (half a frame; the other half is the compositor's).
//  - what the open guide holds for 100 and for 1,000 channels: the views in
//    its window and the resident memory it added (each count measured in a
//    process of its own). Goal: the views follow the cells on screen, so
//    1,000 channels hold at most 10% more views than 100.
#include <benchmark/benchmark.h>

#include "DemoHousehold.h"
#include "Goal.h"
#include "LineUp.h"
#include "RatioReporter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/KLConfigurationManager.h"
#include "core/KLThemeManager.h"
#include "livetv/KLEpgViewController.h"
#include "livetv/KLHorizontalEpgContainerViewController.h"
#include "livetv/KLHorizontalEpgProgramsCollectionViewController.h"
#include "livetv/KLHorizontalEpgTimelineCollectionViewController.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/Any.h"
#include "platform/base/Clock.h"
#include "platform/base/LogOutput.h"
#include "platform/dispatch/Exit.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Calendar.h"
#include "platform/render/Renderer.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Middleware.h"

namespace {

using namespace platform::ui;
using platform::render::Renderer;

int channelCount() {
  const char* asked = std::getenv("LUMIDOR_BENCH_GUIDE_CHANNELS");
  return asked ? std::atoi(asked) : 1000;
}

long viewsIn(const View& view) {
  long count = 1;
  for (const auto& sub : view.subviews()) count += viewsIn(*sub);
  return count;
}

double residentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

// Warm caches hold what a real middleware lets the app keep.
lumidor::sim::Middleware::Options deployed() {
  lumidor::sim::Middleware::Options options;
  options.endpointCaching = true;
  return options;
}

struct GuideScreenBench {
  lumidor::bench::LineUp lineUp{channelCount()};
  lumidor::sim::Middleware sim{deployed()};
  std::shared_ptr<Window> window;
  std::shared_ptr<lumidor::KLEpgViewController> screen;
  Renderer renderer{2};
  double firstPictureMs = 0;
  std::size_t rows = 0;
  long views = 0;
  double residentBefore = 0, residentOpen = 0;

  std::shared_ptr<lumidor::KLHorizontalEpgProgramsCollectionViewController> grid() const {
    auto guide = screen ? screen->horizontalEpgContainerViewController() : nullptr;
    return guide ? guide->programsCollectionViewController() : nullptr;
  }
  // The grid's visible rows show their programmes and the timeline its hours.
  bool filled() const {
    auto guide = screen ? screen->horizontalEpgContainerViewController() : nullptr;
    auto shown = grid();
    if (!guide || !shown || guide->timelineCollectionViewController()->timelineHours().empty()) return false;
    auto visible = shown->collectionView()->indexPathsForVisibleItems();
    if (visible.empty()) return false;
    for (const auto& indexPath : visible) {
      if (shown->channelsData().at(static_cast<std::size_t>(indexPath.section())).programList.empty()) return false;
    }
    return true;
  }
  bool open() {
    screen = std::make_shared<lumidor::KLEpgViewController>();
    window = std::make_shared<Window>(Screen::mainScreen().bounds());
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    return platform::dispatch::runMainUntil(
        [this] {
          window->layoutIfNeeded();
          return filled();
        },
        120.0);
  }
  // The rows away from the screen come after the first picture: the scroll
  // frames and the views are measured with every row in place, and the
  // next open does not share the machine with the last one's reading.
  bool allRowsLoaded() {
    return platform::dispatch::runMainUntil([this] { return grid() && grid()->allRowsLoaded(); }, 120.0);
  }
  void close() {
    window.reset();
    screen.reset();
    platform::dispatch::drainMain();
  }

  GuideScreenBench() {
    // The guide opens at the hour it is: the bench lives at 20:00 today, the
    // evening's covers on screen, so every run measures the same stretch of
    // the day whatever the hour.
    const auto calendar = platform::foundation::Calendar::current();
    const auto now = platform::base::Clock::currentDate();
    const auto evening = calendar.dateByAddingHours(20, calendar.startOfDay(now));
    platform::base::Clock::setCurrent(
        std::make_shared<platform::base::OffsetClock>(evening.timeIntervalSinceDate(now)));
    lumidor::bench::quietTablet();
    lumidor::bench::signInDemoHousehold(sim);
    lumidor::KLThemeManager::sharedInstance().parseAndUpdateConfigData(
        platform::base::Dictionary{{"epg-orientation", platform::base::Any(3)}}, false);
    // Warm: the list stored, the day's guide in the database, the answers cached.
    if (!open()) {
      std::fprintf(stderr, "the guide did not load\n");
      return;
    }
    renderer.drawFrame(*window);
    allRowsLoaded();
    UIDriver(window).settle();
    close();
    residentBefore = residentMegabytes();

    const auto start = std::chrono::steady_clock::now();
    if (!open()) {
      std::fprintf(stderr, "the guide did not load again\n");
      return;
    }
    renderer.drawFrame(*window);
    firstPictureMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!allRowsLoaded()) std::fprintf(stderr, "the guide's other rows did not load\n");
    UIDriver(window).settle();
    // The scroll is measured on the guide a person sees once it has
    // loaded: its covers in place, nothing read or stored meanwhile.
    if (!platform::dispatch::waitForWorkers(120)) std::fprintf(stderr, "the guide's loading did not end\n");
    UIDriver(window).settle();
    rows = grid()->channelsData().size();
    views = viewsIn(*window);
    residentOpen = residentMegabytes();
  }
};

GuideScreenBench& bench() {
  static auto* b = new GuideScreenBench;
  return *b;
}

// One frame of a horizontal scroll: the grid moves on by a finger's step
// (back and forth over the day, so every frame shows new cells), the
// timeline and channel column follow, all laid out and drawn.
void BM_ScrollFrame(benchmark::State& state) {
  auto& b = bench();
  auto grid = b.grid();
  if (!grid || !b.window) {
    state.SkipWithError("no guide");
    return;
  }
  auto collection = grid->collectionView();
  const double widest = std::max(0.0, collection->contentSize().width - collection->bounds().size.width);
  double x = collection->contentOffset().x, step = 24;
  for (auto _ : state) {
    x += step;
    if (x > widest || x < 0) {
      step = -step;
      x += 2 * step;
    }
    collection->setContentOffset({x, collection->contentOffset().y});
    b.window->layoutIfNeeded();
    benchmark::DoNotOptimize(b.renderer.drawFrame(*b.window));
  }
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->Repetitions(lumidor::bench::kGoalRepetitions);

// The same guide over another channel count, in a process of its own:
// "views resident" on standard output.
bool measureIn(int channels, long& views, double& resident) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  self[n] = '\0';
  const std::string command = "LUMIDOR_BENCH_GUIDE_CHANNELS=" + std::to_string(channels) + " '" + self +
                              "' --memory-only 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return false;
  const int read = std::fscanf(out, "%ld %lf", &views, &resident);
  pclose(out);
  return read == 2;
}

}  // namespace

int main(int argc, char** argv) {
  lumidor::bench::useOwnHome();
  if (argc > 1 && std::string(argv[1]) == "--memory-only") {
    auto& b = bench();
    std::printf("%ld %.1f\n", b.views, b.residentOpen - b.residentBefore);
    std::fflush(stdout);
    std::_Exit(0);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto& b = bench();
  lumidor::bench::RatioReporter reporter(lumidor::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto timeOf = [&reporter](const std::string& name) {
    for (const std::string& key : {name + "_median", name}) {
      if (auto it = reporter.times.find(key); it != reporter.times.end()) return it->second;
    }
    return 0.0;
  };
  long views100 = 0;
  double resident100 = 0;
  const bool measured100 = measureIn(100, views100, resident100);
  if (b.firstPictureMs > 0) std::printf("guide: %zu channel rows\n", b.rows);
  if (measured100)
    std::printf("guide, 100 channels: %ld views in the window, %.1f MB resident added by the open guide\n", views100,
                resident100);
  std::printf("guide, %d channels: %ld views in the window, %.1f MB resident added by the open guide\n",
              channelCount(), b.views, b.residentOpen - b.residentBefore);
  lumidor::bench::reportGoal("guide's first complete picture, 1,000 channels, warm caches", b.firstPictureMs,
                             lumidor::bench::Want::Below, 300, " ms");
  lumidor::bench::reportGoal("guide grid scroll frame on a tablet (layout and drawing)", timeOf("BM_ScrollFrame"),
                             lumidor::bench::Want::Below, 8, " ms");
  lumidor::bench::reportGoal("guide views, 1,000 channels / 100 channels",
                             measured100 && views100 > 0 ? static_cast<double>(b.views) / views100 : 0,
                             lumidor::bench::Want::AtMost, 1.1);
  benchmark::Shutdown();
  return 0;
}
