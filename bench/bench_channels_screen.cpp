// The channels screen on a tablet over the ALL category of 1,000 channels,
// against the simulated middleware in-process:
//  - the first complete picture with warm caches (the channel list stored
//    and fresh, the day's guide in the guide database, the answers in the
//    HTTP cache): from making the screen to its first page's visible rows
//    filled with the programme on air and the next one, and one frame drawn.
//    Goal: under 200 ms.
//  - the minute tick on the main queue: the visible bars moved and the
//    rows to refresh picked from the 1,000 stored rows (a minute in which
//    nothing ended), and the refresh of every visible row whose programme
//    ended (the rows put in place among the 1,000 and the visible rows
//    reloaded and laid out). Goal: under 2 ms each.
#include <benchmark/benchmark.h>

#include "DemoHousehold.h"
#include "Goal.h"
#include "LineUp.h"
#include "RatioReporter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "livetv/ChannelProgramsTableViewCell.h"
#include "livetv/ChannelsCollectionViewCell.h"
#include "livetv/ChannelsCollectionViewController.h"
#include "livetv/ChannelsModule.h"
#include "livetv/KLChannelsScreens.h"
#include "livetv/KLChannelsViewController.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/records/KLProgram.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/Clock.h"
#include "platform/base/LogOutput.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Middleware.h"

namespace {

using namespace platform::ui;
using lumidor::ChannelsModule;
using platform::render::Renderer;

constexpr int kChannels = 1000;

// Warm caches hold what a real middleware lets the app keep.
lumidor::sim::Middleware::Options deployed() {
  lumidor::sim::Middleware::Options options;
  options.endpointCaching = true;
  return options;
}

struct ChannelsScreenBench {
  lumidor::bench::LineUp lineUp{kChannels};
  lumidor::sim::Middleware sim{deployed()};
  std::shared_ptr<Window> window;
  std::shared_ptr<lumidor::KLChannelsViewController> screen;
  Renderer renderer{2};
  double firstPictureMs = 0;
  std::size_t rows = 0;

  std::shared_ptr<lumidor::ChannelsCollectionViewController> collection() const {
    return screen ? screen->channelsCollectionViewController() : nullptr;
  }
  std::shared_ptr<lumidor::ChannelsCollectionViewCell> page() const {
    auto c = collection();
    if (!c) return nullptr;
    auto pages = c->collectionView()->visibleCells();
    return pages.empty() ? nullptr : std::dynamic_pointer_cast<lumidor::ChannelsCollectionViewCell>(pages.front());
  }
  // The first page's visible rows all show their entry.
  bool filled() const {
    auto shown = page();
    if (!shown || !shown->tableView()) return false;
    auto cells = shown->tableView()->visibleCells();
    if (cells.empty()) return false;
    for (const auto& cell : cells) {
      auto row = std::dynamic_pointer_cast<lumidor::ChannelProgramsTableViewCell>(cell);
      if (!row || !row->channelsData().channel) return false;
    }
    return true;
  }
  bool open() {
    screen = std::make_shared<lumidor::KLChannelsViewController>();
    window = std::make_shared<Window>(Screen::mainScreen().bounds());
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    return platform::dispatch::runMainUntil(
        [this] {
          window->layoutIfNeeded();
          return filled();
        },
        60.0);
  }

  ChannelsScreenBench() {
    lumidor::bench::quietTablet();
    lumidor::bench::signInDemoHousehold(sim);
    lumidor::registerChannelsScreens();
    // Warm: the list stored, the day's guide in the database, the answers cached.
    if (!open()) {
      std::fprintf(stderr, "the channels screen did not load\n");
      return;
    }
    renderer.drawFrame(*window);
    UIDriver(window).settle();
    window.reset();
    screen.reset();
    platform::dispatch::drainMain();

    const auto start = std::chrono::steady_clock::now();
    if (!open()) {
      std::fprintf(stderr, "the channels screen did not load again\n");
      return;
    }
    renderer.drawFrame(*window);
    firstPictureMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    UIDriver(window).settle();
    if (auto stored = collection()->channelModule()->dataForCategory(0, false)) rows = stored->size();
  }
};

ChannelsScreenBench& bench() {
  static auto* b = new ChannelsScreenBench;
  return *b;
}

// A minute in which nothing ended: the bars move, the stored rows are
// looked through, nothing is asked.
void BM_TickNothingEnded(benchmark::State& state) {
  auto& b = bench();
  auto page = b.page();
  auto module = b.collection() ? b.collection()->channelModule() : nullptr;
  if (!page || !module) {
    state.SkipWithError("no screen");
    return;
  }
  for (auto _ : state) {
    page->refreshVisibleProgress();
    auto channels = ChannelsModule::channelsToRefresh(module->channelsDataCache(), platform::base::Clock::currentDate());
    benchmark::DoNotOptimize(channels);
  }
}
BENCHMARK(BM_TickNothingEnded)->Unit(benchmark::kMillisecond)->Repetitions(lumidor::bench::kGoalRepetitions);

// Every visible row's programme ended: their refreshed rows (the next
// programme now on air) are put in place and the visible rows reloaded.
void BM_TickVisibleRowsEnded(benchmark::State& state) {
  auto& b = bench();
  auto page = b.page();
  auto module = b.collection() ? b.collection()->channelModule() : nullptr;
  if (!page || !module || !page->tableView()) {
    state.SkipWithError("no screen");
    return;
  }
  auto table = page->tableView();
  const auto visible = table->indexPathsForVisibleRows();
  const auto stored = module->channelsDataCache();
  ChannelsModule::Programs answer;  // what the guide database answers for them
  for (const auto& indexPath : visible) {
    const auto& row = stored.at(0).at(static_cast<std::size_t>(indexPath.row()));
    if (row.nextProgram) answer.push_back(row.nextProgram);
  }
  platform::base::Date after = platform::base::Clock::currentDate().dateByAddingTimeInterval(1);
  for (const auto& indexPath : visible) {
    const auto& row = stored.at(0).at(static_cast<std::size_t>(indexPath.row()));
    if (row.currentProgram && row.currentProgram->endDate() > after) after = row.currentProgram->endDate();
  }
  for (auto _ : state) {
    ChannelsModule::Channels ended;
    for (const auto& indexPath : visible) ended.push_back(stored.at(0).at(static_cast<std::size_t>(indexPath.row())).channel);
    ChannelsModule::Rows refreshed;
    for (const auto& channel : ended) refreshed.push_back(ChannelsModule::channelData(channel, answer));
    auto [cache, pairs] = ChannelsModule::updateChannelsDataCache(stored, refreshed);
    std::vector<IndexPath> reload;
    for (const auto& [row, category] : pairs) {
      if (category == 0) reload.push_back(IndexPath::indexPathForRow(row, 0));
    }
    table->reloadRowsAtIndexPaths(reload, TableViewRowAnimation::left);
    table->layoutIfNeeded();
    benchmark::DoNotOptimize(cache);
  }
}
BENCHMARK(BM_TickVisibleRowsEnded)->Unit(benchmark::kMillisecond)->Repetitions(lumidor::bench::kGoalRepetitions);

}  // namespace

int main(int argc, char** argv) {
  lumidor::bench::useOwnHome();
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
  if (b.firstPictureMs > 0) std::printf("channels screen: %zu rows in the first category\n", b.rows);
  lumidor::bench::reportGoal("channels screen's first complete picture, 1,000 channels, warm caches", b.firstPictureMs,
                             lumidor::bench::Want::Below, 200, " ms");
  lumidor::bench::reportGoal("minute tick on the main queue, nothing ended", timeOf("BM_TickNothingEnded"),
                             lumidor::bench::Want::Below, 2, " ms");
  lumidor::bench::reportGoal("minute tick on the main queue, every visible row ended",
                             timeOf("BM_TickVisibleRowsEnded"), lumidor::bench::Want::Below, 2, " ms");
  benchmark::Shutdown();
  return 0;
}
