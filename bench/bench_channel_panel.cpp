// The live player's channel panel on a tablet over a category of 1,000
// channels, against the simulated middleware in-process: its first complete
// frame when it opens with warm caches (the channel list stored and fresh,
// the logos fetched once): from the opening (the playing channel and its
// category handed to the panel) to the shown page's visible rows filled,
// the playing channel's row selected, every logo load finished and one
// frame drawn; the median of five openings. Goal: under 50 ms.
#include <benchmark/benchmark.h>

#include "DemoHousehold.h"
#include "Goal.h"
#include "LineUp.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLConfigurationManager.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/LogOutput.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "playback/KLLivePlayerChannelListViewController.h"
#include "playback/KLPlayerChannelListTableViewCell.h"
#include "core/KLImageHelper.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Middleware.h"

namespace {

using namespace platform::ui;
using platform::base::Any;
using platform::render::Renderer;

constexpr int kChannels = 1000;
// The category of every channel.
constexpr long long kAllCategory = 1;

struct ChannelPanelBench {
  lumidor::bench::LineUp lineUp{kChannels};
  lumidor::sim::Middleware sim;
  std::shared_ptr<Window> window;
  std::shared_ptr<ViewController> player;  // holds the panel's view, as the live player does
  std::shared_ptr<lumidor::KLLivePlayerChannelListViewController> panel;
  std::shared_ptr<lumidor::KLUserChannel> channel;
  std::shared_ptr<lumidor::KLUserChannelCategory> category;
  Renderer renderer{2};
  Renderer panelRenderer{2};
  double firstFrameMs = 0;
  double filledMs = 0;  // of which the rows filled, before the frame is drawn
  double drawnMs = 0;   // and the frame drawn
  int openings = 0;
  std::size_t inCategory = 0;
  std::size_t rows = 0;

  // The shown page's visible rows all show their channel, the playing one selected.
  bool filled() const {
    auto table = panel->channelListView()->shownTableView();
    auto cells = table->visibleCells();
    if (cells.empty() || !table->indexPathForSelectedRow()) return false;
    for (const auto& cell : cells) {
      if (!std::dynamic_pointer_cast<lumidor::KLPlayerChannelListTableViewCell>(cell)) return false;
    }
    return lumidor::KLImageHelper::loadsInFlight() == 0;
  }
  bool open() {
    panel->setChannel(channel, category);
    return platform::dispatch::runMainUntil(
        [this] {
          window->layoutIfNeeded();
          return filled();
        },
        60.0);
  }

  ChannelPanelBench() {
    lumidor::bench::quietTablet();
    lumidor::bench::signInDemoHousehold(sim);
    category = lumidor::KLChannelManager::getCategoryById(Any(kAllCategory), nullptr);
    auto channels = lumidor::KLChannelManager::getChannelsForCategoryForMobileInHlsWithError(Any(kAllCategory), nullptr);
    if (!category || !channels || channels->empty()) {
      std::fprintf(stderr, "no category of all channels\n");
      return;
    }
    inCategory = category->channelIds().size();
    rows = channels->size();
    // A channel in the middle of the list plays: its row is centred.
    channel = (*channels)[channels->size() / 2];

    player = std::make_shared<ViewController>();
    window = std::make_shared<Window>(Screen::mainScreen().bounds());
    window->setRootViewController(player);
    window->makeKeyAndVisible();
    panel = std::make_shared<lumidor::KLLivePlayerChannelListViewController>();
    panel->view()->setFrame(Rect(0, 768 - 45 - 600 - 1, 315, 600));
    player->view()->addSubview(panel->view());
    panel->setupWithWaveOffset(350);
    // Warm: the list and the logos fetched once.
    if (!open()) {
      std::fprintf(stderr, "the panel did not fill\n");
      return;
    }
    renderer.drawFrame(*window);
    panelRenderer.drawFrame(*panel->view());
    UIDriver(window).settle();

    // Opened again and again: one opening swings with what else the machine runs.
    const char* times = std::getenv("LUMIDOR_BENCH_PANEL_OPENINGS");
    openings = times ? std::max(1, std::atoi(times)) : lumidor::bench::kGoalRepetitions;
    std::vector<double> filled, firstFrame, drawn;
    for (int i = 0; i < openings; ++i) {
      const auto start = std::chrono::steady_clock::now();
      if (!open()) {
        std::fprintf(stderr, "the panel did not fill again\n");
        return;
      }
      const auto rowsFilled = std::chrono::steady_clock::now();
      // What the opening adds to the screen is the panel: the player's picture
      // behind it is the video's own, composited rather than drawn again.
      panelRenderer.drawFrame(*panel->view());
      const auto end = std::chrono::steady_clock::now();
      filled.push_back(std::chrono::duration<double, std::milli>(rowsFilled - start).count());
      drawn.push_back(std::chrono::duration<double, std::milli>(end - rowsFilled).count());
      firstFrame.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    filledMs = lumidor::bench::median(filled);
    drawnMs = lumidor::bench::median(drawn);
    firstFrameMs = lumidor::bench::median(firstFrame);
  }
};

ChannelPanelBench& bench() {
  static auto* b = new ChannelPanelBench;
  return *b;
}

// A frame of the open panel drawn again (what the slide draws per frame).
void BM_PanelFrame(benchmark::State& state) {
  auto& b = bench();
  if (!b.window || b.firstFrameMs <= 0) {
    state.SkipWithError("no panel");
    return;
  }
  for (auto _ : state) {
    b.window->layoutIfNeeded();
    benchmark::DoNotOptimize(&b.renderer.drawFrame(*b.window));
  }
}
BENCHMARK(BM_PanelFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lumidor::bench::useOwnHome();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto& b = bench();
  benchmark::RunSpecifiedBenchmarks();
  if (b.firstFrameMs > 0) {
    // The panel lists the category's channels the household's line-up
    // holds that play on a mobile device in HLS.
    std::printf("channel panel: %zu channels in the category, %zu of them listed; medians of %d openings: rows filled "
                "after %.1f ms, the frame drawn in %.1f ms\n",
                b.inCategory, b.rows, b.openings, b.filledMs, b.drawnMs);
  }
  lumidor::bench::reportGoal("live player's channel panel, first complete frame, 1,000 channels, warm caches",
                             b.firstFrameMs, lumidor::bench::Want::Below, 50, " ms");
  benchmark::Shutdown();
  return 0;
}
