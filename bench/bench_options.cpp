// The content options screen's first complete picture from a long press on a
// programme, caches warm (the screen was opened once before), against the
// simulated middleware in-process: from making the screen by its nib to the
// first frame drawn with its texts, options and recommendations. The
// requests that opening made are timed again bare with libcurl, one after
// another, for the ratio.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "DemoHousehold.h"
#include "Goal.h"
#include "core/KLConfigurationManager.h"
#include "details/KLContentOptionsEpgActionMenu.h"
#include "details/KLContentOptionsRecommendationView.h"
#include "details/KLContentOptionsViewController.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/LogOutput.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "core/KLImageHelper.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Middleware.h"

namespace {

using namespace platform::ui;
using platform::base::Any;

// One instance serves both main's own measurement and the registered benchmark. Its constructor
// signs the household in and picks a programme; each open() then shows that same programme in a
// new window, while the middleware records the requests. bareMs() replays that record, so it has
// to follow the opening it is compared with.
struct OptionsScreen {
  lumidor::sim::Middleware sim;
  platform::render::Renderer renderer{2};
  long long programId = 0;
  int port = 0;

  OptionsScreen() {
    lumidor::bench::quietTablet();
    lumidor::sim::ChannelCatalogue::setSharedChannelCount(40);
    port = lumidor::bench::signInDemoHousehold(sim);
    lumidor::KLContentOptionsViewController::registerScreen();
    const auto& catalogue = lumidor::sim::ChannelCatalogue::shared();
    const long long now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The window is the last 3 * 3600000 = 10,800,000 ms, three hours up to now, on the
    // catalogue's first channel. The last programme listed is taken, so the list must not be
    // empty.
    programId = catalogue.programmes(catalogue.channels().at(0)["id"].get<long long>(), now - 3 * 3600000, now).back()["id"].get<long long>();
  }

  // A strip that is hidden counts as done, so a programme without recommendations doesn't hold the
  // wait until its timeout. The image count is not tied to this screen: a load started elsewhere
  // delays the picture too.
  static bool loaded(const lumidor::KLContentOptionsViewController& screen) {
    const auto menu = screen.epgActionMenuView();
    const auto strip = screen.recommendationsView();
    return menu && !menu->contentOptions().empty() && screen.titleLabel()->text() &&
           !screen.titleLabel()->text()->empty() && (strip->isHidden() || strip->collectionView()) &&
           lumidor::KLImageHelper::loadsInFlight() == 0;
  }

  // Opens the screen as the routing does and draws its first complete
  // picture; the milliseconds it took.
  double open() {
    const auto start = std::chrono::steady_clock::now();
    auto screen = std::dynamic_pointer_cast<lumidor::KLContentOptionsViewController>(
        ClassRegistry::makeViewController("KLContentOptionsProgramViewController"));
    screen->setContentId(Any(programId), Any(), 1);
    auto window = std::make_shared<Window>(Screen::mainScreen().bounds());
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    // A screen not complete within 30 s gives 0, which main takes as no measurement when it
    // prints.
    if (!platform::dispatch::runMainUntil([&] { return loaded(*screen); }, 30.0)) return 0;
    renderer.drawFrame(*window);
    // Read before settle(), so what the window still has to finish stays out of the figure.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    UIDriver(window).settle();
    return ms;
  }

  // Adds to count without resetting it, so the caller starts it at 0. The time includes making the
  // handle and building the headers.
  double bareMs(std::size_t& count) {
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // A copy of its own: the loop's requests go to the same middleware and must not change the
    // list being walked.
    const auto made = sim.requests();
    const auto start = std::chrono::steady_clock::now();
    // One handle for the whole loop lets libcurl keep its connection open between requests.
    CURL* curl = curl_easy_init();
    for (const auto& request : made) {
      if (request.method != "GET") continue;
      ++count;
      const std::string url = base + request.path + (request.query.empty() ? "" : "?" + request.query);
      curl_slist* headers = nullptr;
      for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
      std::string body;
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
      // The plus turns the lambda into a plain function pointer, which the variadic
      // curl_easy_setopt needs. Returning fewer bytes than were given would make libcurl abort the
      // transfer.
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
      });
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
      curl_easy_perform(curl);
      // libcurl doesn't copy the header list, so it is freed only once the transfer is over.
      curl_slist_free_all(headers);
    }
    curl_easy_cleanup(curl);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
};

// Made at the first call, which main leaves until its home and libcurl are set up, and never
// destroyed.
OptionsScreen& optionsScreen() {
  static auto* screen = new OptionsScreen;
  return *screen;
}

void BM_OptionsFirstPicture(benchmark::State& state) {
  auto& screen = optionsScreen();
  // open() gives milliseconds and the library wants seconds: 120 ms becomes 0.12.
  for (auto _ : state) state.SetIterationTime(screen.open() / 1000.0);
}
BENCHMARK(BM_OptionsFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  lumidor::bench::useOwnHome();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  auto& screen = optionsScreen();
  screen.open();  // the caches warm up
  // Drops the first opening's requests, so that the bare run repeats only those of the warm one.
  screen.sim.clearRequests();
  const double warm = screen.open();
  std::size_t requests = 0;
  // Taken before the benchmarks run, as their openings could add requests to the record.
  const double bare = screen.bareMs(requests);
  benchmark::RunSpecifiedBenchmarks();
  if (warm > 0 && bare > 0) {
    std::printf("options screen's first complete picture %.0f ms; its %zu requests made bare %.0f ms (ratio %.2f)\n",
                warm, requests, bare, warm / bare);
  } else if (warm > 0) {
    std::printf("options screen's first complete picture %.0f ms; it made no request (all from the caches)\n", warm);
  }
  lumidor::bench::reportGoal("options screen's first complete picture from a long press, warm caches", warm,
                             lumidor::bench::Want::Below, 150, " ms");
  benchmark::Shutdown();
  return 0;
}
