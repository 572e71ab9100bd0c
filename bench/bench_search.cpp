// A search through the search screen on a tablet, against the simulated
// middleware in-process and its stand-in of the public video site, caches
// warm (the same query searched once before): from the tap that sends the
// typed query (where a keystroke's debounce would end) to the first result
// page shown, its grid's cells filled and the loader gone. Goal: under
// 150 ms. Then the catalogue's and the video site's answers are both held
// back 100 ms: asked at once, the search takes about 100 ms longer, asked one
// after the other 200 ms. Goal: under 150 ms longer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DemoHousehold.h"
#include "Goal.h"
#include "core/KLConfigurationManager.h"
#include "films/KLContentSearchResultTypeCollectionViewCell.h"
#include "films/KLContentSearchResultsCollectionViewController.h"
#include "films/KLContentSearchViewController.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/LogOutput.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "shell/controls/KLTextField.h"
#include "sim/Middleware.h"

namespace {

using namespace platform::ui;
using platform::components::ProgressOverlay;
using platform::components::ProgressOverlayState;

// A title that is both a film and a programme, and matches videos too.
const char* const kQuery = "Midnight Compass";
constexpr auto kHeldBack = std::chrono::milliseconds(100);

struct SearchBench {
  lumidor::sim::Middleware sim;
  std::shared_ptr<Window> window;
  std::shared_ptr<lumidor::KLContentSearchViewController> screen;
  std::size_t hits = 0;

  SearchBench() {
    lumidor::bench::quietTablet();
    lumidor::bench::signInDemoHousehold(sim);
    if (!lumidor::KLContentSearchViewController::isVideoSearchOn()) std::fprintf(stderr, "the video search is off\n");
    lumidor::KLContentSearchViewController::registerScreen();
    screen = std::dynamic_pointer_cast<lumidor::KLContentSearchViewController>(
        ClassRegistry::makeViewController(lumidor::KLContentSearchViewController::kNibName));
    window = std::make_shared<Window>(Screen::mainScreen().bounds());
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    // The first appearance looks for the last search.
    platform::dispatch::runMainUntil(
        [this] { return screen->searchTextField()->isFirstResponder() || !screen->searchResults().empty(); }, 30);
    UIDriver driver(window);
    screen->searchTextField()->setText("");
    if (!driver.typeText(screen->searchTextField(), kQuery)) std::fprintf(stderr, "the field did not take the query\n");
  }

  // The first page's grid shows its hits and the loader has gone.
  bool shown() const {
    if (screen->searchResults().empty() || ProgressOverlay::sharedView()->state() != ProgressOverlayState::hidden) return false;
    window->layoutIfNeeded();
    auto results = screen->resultsCollectionView();
    results->layoutIfNeeded();
    for (const auto& cell : results->visibleCells()) {
      auto page = std::dynamic_pointer_cast<lumidor::KLContentSearchResultTypeCollectionViewCell>(cell);
      if (!page || !page->resultsCollectionViewController()) continue;
      auto grid = page->resultsCollectionViewController()->collectionView();
      grid->layoutIfNeeded();
      if (!grid->visibleCells().empty()) return true;
    }
    return false;
  }

  // The milliseconds from the tap on the search button to the first page
  // shown; 0 when it did not show.
  double search() {
    UIDriver driver(window);
    const auto start = std::chrono::steady_clock::now();
    if (!driver.tap(screen->searchButton())) return 0;
    // The loader shows at once: the search has started.
    if (!platform::dispatch::runMainUntil([this] { return shown(); }, 30)) return 0;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    hits = screen->searchResults().front().size();
    driver.settle();
    return ms;
  }
};

}  // namespace

int main(int argc, char** argv) {
  lumidor::bench::useOwnHome();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto* bench = new SearchBench;
  bench->search();  // the caches warm up
  std::vector<double> warm, heldBack;
  for (int i = 0; i < lumidor::bench::kGoalRepetitions; ++i) {
    warm.push_back(bench->search());
    bench->sim.addFault("GET", "SEARCH_URL", lumidor::sim::Fault::delayed(kHeldBack));
    bench->sim.addFault("GET", "/youtube/v3/search", lumidor::sim::Fault::delayed(kHeldBack));
    heldBack.push_back(bench->search());
  }
  const double warmMs = lumidor::bench::median(warm), heldBackMs = lumidor::bench::median(heldBack);
  std::printf("search for \"%s\": first page of %zu hits shown %.1f ms after the tap; with both answers held back %lld ms, %.1f ms\n",
              kQuery, bench->hits, warmMs, static_cast<long long>(kHeldBack.count()), heldBackMs);
  lumidor::bench::reportGoal("search's first result page after the query is sent, warm caches", warmMs,
                             lumidor::bench::Want::Below, 150, " ms");
  lumidor::bench::reportGoal("search with catalogue and video site each 100 ms late: time added (parallel ~100, serial ~200)",
                             warmMs > 0 && heldBackMs > 0 ? std::max(heldBackMs - warmMs, 0.001) : 0,
                             lumidor::bench::Want::Below, 150, " ms");
  benchmark::Shutdown();
  return 0;
}
