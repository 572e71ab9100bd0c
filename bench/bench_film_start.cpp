// A film's start and its advertising break on libmpv, through the app's
// own path, against libmpv alone, the simulated middleware serving films
// and ads as real HLS in-process.
//
//   (a) the film player opened on a film (the screen made as the tap on
//       Watch makes it: the signing request, the bookmarks, the break
//       blocks, the native player on the media engine) to the first picture
//       in the player's layer, against libmpv alone opening the signed
//       address the app played to its first picture;
//   (b) the break: the tick that lands on its second (the film's player
//       stops, the advertising screen opens and signs the ad's clip on its
//       own player) to the ad's first picture, against libmpv alone
//       starting the signed clip the ad played.
//
// As in bench_media, one start of libmpv swings by tens of milliseconds
// with what the machine does: each app start is paired with a bare start
// right beside it (the first of a pair alternating), after one untimed
// round that pays what a process pays once. The goals are the medians of
// the pairs' ratios; each side's medians are told beside. Between rounds
// every core is torn down untimed and the film's bookmarks are cleared, so
// each film start is from its beginning, as libmpv alone starts it.
#include <mpv/client.h>
#include <mpv/render.h>

#include "Goal.h"
#include "MpvAlone.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/KOLSdk.h"
#include "core/KLConfigurationManager.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLOAuth.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/LogOutput.h"
#include "platform/dispatch/Exit.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/MpvEngine.h"
#include "platform/media/PlayerLayer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "playback/AdvertisingModule.h"
#include "playback/KLMediaPlayerManager.h"
#include "playback/KLMoviePlayerViewController.h"
#include "playback/KLNativeMediaPlayer.h"
#include "playback/KLNativeMediaPlayerView.h"
#include "playback/KOLAdvertisingViewController.h"
#include "shell/KLBaseViewControllerDelegate.h"
#include "sim/FilmCatalogue.h"
#include "sim/Middleware.h"
#include "sim/RecordingCatalogue.h"
#include "store/KOLStore.h"

namespace {

namespace media = platform::media;
namespace ui = platform::ui;
using Clock = std::chrono::steady_clock;
using platform::base::Any;

constexpr int kPairs = 30;
// The catalogue's film 2: no pre-roll, one break 20 s in.
constexpr std::size_t kFilm = 2;
constexpr double kBreakSecond = 20;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Presents what the film player opens over it (the advertising screen), as
// the container does.
class Presenter : public lumidor::KLBaseViewControllerDelegate {
 public:
  bool respondsTo(Operation operation) const override {
    return operation == Operation::presentViewController || operation == Operation::dismissViewController;
  }
  void presentViewController(const ScreenPtr& screen) override {
    if (auto base = std::dynamic_pointer_cast<lumidor::KLBaseViewController>(screen)) base->setDelegate(self.lock());
    if (auto on = host.lock()) on->presentViewController(screen, false, nullptr);
    if (auto ad = std::dynamic_pointer_cast<lumidor::KOLAdvertisingViewController>(screen)) this->ad = ad;
  }
  void dismissViewController(const ScreenPtr& screen) override {
    if (screen->presentingViewController()) screen->dismissViewControllerAnimated(false);
  }
  std::weak_ptr<ui::ViewController> host;
  std::weak_ptr<Presenter> self;
  std::shared_ptr<lumidor::KOLAdvertisingViewController> ad;
};

// The picture a player manager's native player shows; null until one came.
media::VideoFramePtr pictureOf(const std::shared_ptr<lumidor::KLMediaPlayerManager>& manager) {
  auto player = manager ? std::dynamic_pointer_cast<lumidor::KLNativeMediaPlayer>(manager->mediaPlayer()) : nullptr;
  if (!player || !player->moviePlayerView() || !player->moviePlayerView()->playerLayer()) return nullptr;
  return player->moviePlayerView()->playerLayer()->currentFrame();
}

struct FilmStart {
  lumidor::sim::Middleware sim;
  std::shared_ptr<lumidor::KOLContent> content;
  std::string filmAddress, adAddress;  // what the app played, signed

  FilmStart() {
    platform::base::LogOutput::discard();
    ui::Screen::mainScreen().setBoundsSize({1024, 768});
    const int port = sim.start();
    lumidor::KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port), "");
    auto access = sim.signIn(1001);
    auto user = std::make_shared<lumidor::KLUser>(Any(1001), Any(1));
    user->setAccessToken(std::make_shared<lumidor::KLOAuthToken>(access.key, access.secret));
    lumidor::KLUserManager::sharedInstance().activateUser(user);
    lumidor::KOLAdvertisingViewController::registerClass();
    media::installMpvEngine();
    media::MediaEngineFactory::shared().setKind(media::MediaEngineKind::mpv);
    // The film's record as the store makes it for the tap: looked up once.
    auto store = lumidor::KOLSdk::sharedInstance().store();
    auto info = store->syncContentInfoForId(lumidor::sim::FilmCatalogue::films().at(kFilm).contentInfoId, nullptr);
    auto medias = info ? store->syncContentMediasForContentInfo(*info, nullptr) : std::nullopt;
    if (!info || !medias) {
      std::fprintf(stderr, "the film's record did not come\n");
      return;
    }
    content = lumidor::KOLContent::initWithContentInfo(info, lumidor::KOLContent::ContentMediaItems(medias->begin(), medias->end()));
    content->setSelectedContentMediaIdx(Any(0));
  }

  // One round through the app: the film opened to its first picture, then
  // its break to the ad's first picture; the seconds of each (0 when no
  // picture came). Everything is torn down untimed afterwards.
  std::pair<double, double> appRound() {
    lumidor::sim::recordingCatalogueOf(sim)->setBookmarks(1001, nlohmann::json::array());
    auto presenter = std::make_shared<Presenter>();
    presenter->self = presenter;
    auto window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();

    const auto tap = Clock::now();
    auto screen = std::make_shared<lumidor::KLMoviePlayerViewController>();
    screen->setContent(Any::object(content), 5);
    presenter->host = screen;
    screen->setDelegate(presenter);
    window->setRootViewController(screen);
    const bool filmShown = platform::dispatch::runMainUntil([&] { return pictureOf(screen->mediaPlayerManager()) != nullptr; }, 30);
    const double film = filmShown ? seconds(tap) : 0;
    if (filmShown) filmAddress = screen->mediaPlayerManager()->currentPlayerResource();

    double ad = 0;
    // The break's blocks come with the film; the tick on its second starts it.
    if (filmShown && platform::dispatch::runMainUntil(
                         [&] { return screen->advertisingModule() && screen->advertisingModule()->advertisingActive(); }, 30)) {
      const auto tick = Clock::now();
      screen->advertisingModule()->progressTickWithProgress(kBreakSecond);
      const bool adShown = platform::dispatch::runMainUntil(
          [&] { return presenter->ad && pictureOf(presenter->ad->mediaPlayerManager()) != nullptr; }, 30);
      if (adShown) {
        ad = seconds(tick);
        adAddress = presenter->ad->mediaPlayerManager()->currentPlayerResource();
      }
    } else {
      std::fprintf(stderr, "the film's break was not scheduled\n");
    }

    if (presenter->ad) presenter->ad->destroyManager();
    if (screen->mediaPlayerManager()) screen->mediaPlayerManager()->destroy();
    presenter->ad.reset();
    screen.reset();
    window.reset();
    platform::dispatch::runMainUntil([] { return media::mpvCoresAlive() == 0; }, 30);
    return {film, ad};
  }
};

// One start of libmpv alone on `address` (bench_media's measure, with the
// player's own core options).
double bareFirstFrame(const std::string& address) { return lumidor::bench::mpvAloneFirstFrame(address); }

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

struct Sides {
  std::vector<double> app, bare, ratios;
  int failed = 0;
  void add(double a, double b) {
    if (a <= 0 || b <= 0) {
      ++failed;
      return;
    }
    app.push_back(a);
    bare.push_back(b);
    ratios.push_back(a / b);
  }
  void print(const char* what) const {
    std::printf("%s, %zu pairs of starts%s:\n", what, ratios.size(), failed ? " (some showed no picture)" : "");
    std::printf("  %-14s median %.3f s (quartiles %.3f to %.3f s)\n", "the app", median(app), quantile(app, 0.25),
                quantile(app, 0.75));
    std::printf("  %-14s median %.3f s (quartiles %.3f to %.3f s)\n", "libmpv alone", median(bare), quantile(bare, 0.25),
                quantile(bare, 0.75));
    std::printf("  ratio of the medians %.2f; median of the pairs' ratios %.2f (quartiles %.2f to %.2f)\n",
                median(bare) > 0 ? median(app) / median(bare) : 0, median(ratios), quantile(ratios, 0.25),
                quantile(ratios, 0.75));
  }
  double goal() const { return failed || ratios.empty() ? 0 : median(ratios); }
};

}  // namespace

int main() {
  char home[] = "/tmp/lumidor-bench-XXXXXX";
  if (!std::getenv("LUMIDOR_HOME") && mkdtemp(home)) setenv("LUMIDOR_HOME", home, 1);
  auto* bench = new FilmStart;
  // What the first start of a process pays once: libraries, fonts, the
  // streams' loops made.
  bench->appRound();
  if (bench->filmAddress.empty() || bench->adAddress.empty()) std::fprintf(stderr, "the untimed round showed no picture\n");
  bareFirstFrame(bench->filmAddress);
  bareFirstFrame(bench->adAddress);

  Sides film, ad;
  for (int pair = 0; pair < kPairs; ++pair) {
    if (pair % 2 == 0) {
      const auto [f, a] = bench->appRound();
      const double bf = bareFirstFrame(bench->filmAddress);
      const double ba = bareFirstFrame(bench->adAddress);
      film.add(f, bf);
      ad.add(a, ba);
    } else {
      const double bf = bareFirstFrame(bench->filmAddress);
      const double ba = bareFirstFrame(bench->adAddress);
      const auto [f, a] = bench->appRound();
      film.add(f, bf);
      ad.add(a, ba);
    }
  }
  film.print("a film's first picture: the film player opened / libmpv alone on its signed address");
  ad.print("the break: film paused to the ad's first picture / libmpv alone starting the signed clip");
  lumidor::bench::reportGoal("film's first picture from the tap: film player / libmpv alone", film.goal(),
                             lumidor::bench::Want::AtMost, 1.2);
  lumidor::bench::reportGoal("ad break: film paused to ad's first picture / libmpv alone", ad.goal(),
                             lumidor::bench::Want::AtMost, 1.2);
  bench->sim.stop();
  platform::dispatch::finishWorkers(10);
  return 0;
}
