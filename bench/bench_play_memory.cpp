// Resident memory while playing, through the app's own players on libmpv:
//
//   (a) the live player opened on channel 1 (signed in with the household's
//       PIN, the screen made as a tap on the channel makes it), left to play
//       for ten minutes with nothing touched;
//   (b) the film player on a film whose advertising break comes 20 s in:
//       the film, its break's ad over it, the film again, four minutes.
//
// Resident memory is read every second; the first minute (the stream's
// start, the caches, the decoder's pool, the break) is left out. The goal is
// the growth a minute over the rest, at most 1 MB: the median of the rises
// from one minute to the next (the highest rise and a fitted line are told
// beside). A player that plays for an hour stays flat. A part whose picture
// stopped is not measured (its goal "n/a").
//
// The simulated middleware runs in a child process (forked before any thread
// is made), so what is read is the app's memory alone, not the server's. The
// players play in real time (libmpv's clock, not the app's), so the minutes
// are minutes: LUMIDOR_PLAY_MINUTES shortens the live part for a quick look
// (the film's part is a fixed four minutes).
#include "Goal.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DemoHousehold.h"
#include "channeldata/KLChannelManager.h"
#include "core/KLConfigurationManager.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/Any.h"
#include "platform/dispatch/Exit.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/MpvEngine.h"
#include "platform/media/PlayerLayer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "playback/AdvertisingModule.h"
#include "playback/KLLivePlayerViewController.h"
#include "playback/KLMediaPlayerManager.h"
#include "playback/KLMoviePlayerViewController.h"
#include "playback/KLNativeMediaPlayer.h"
#include "playback/KLNativeMediaPlayerView.h"
#include "playback/KOLAdvertisingViewController.h"
#include "shell/KLBaseViewControllerDelegate.h"
#include "sim/FilmCatalogue.h"
#include "sim/Middleware.h"
#include "store/KOLSdk.h"
#include "store/KOLStore.h"

namespace {

namespace media = platform::media;
namespace ui = platform::ui;
using platform::base::Any;
using Clock = std::chrono::steady_clock;

constexpr double kGoalMBPerMinute = 1;
constexpr long long kChannel = 101;
// The catalogue's film 2: no pre-roll, one break 20 s in (an 8 s ad).
constexpr std::size_t kFilm = 2;
constexpr double kFilmMinutes = 4;

double residentMB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The simulated middleware in a process of its own; its port, or 0.
int startServer(pid_t* child) {
  int toParent[2];
  if (pipe(toParent) != 0) return 0;
  *child = fork();
  if (*child < 0) return 0;
  if (*child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(toParent[0]);
    static lumidor::sim::Middleware sim;
    const int port = sim.start();
    if (write(toParent[1], &port, sizeof port) != sizeof port) _exit(1);
    close(toParent[1]);
    for (;;) pause();
  }
  close(toParent[1]);
  int port = 0;
  if (read(toParent[0], &port, sizeof port) != sizeof port) port = 0;
  close(toParent[0]);
  return port;
}

// The picture a player manager's native player shows; null until one came.
media::VideoFramePtr pictureOf(const std::shared_ptr<lumidor::KLMediaPlayerManager>& manager) {
  auto player = manager ? std::dynamic_pointer_cast<lumidor::KLNativeMediaPlayer>(manager->mediaPlayer()) : nullptr;
  if (!player || !player->moviePlayerView() || !player->moviePlayerView()->playerLayer()) return nullptr;
  return player->moviePlayerView()->playerLayer()->currentFrame();
}

// Presents what the film player opens over it (the advertising screen), as
// the container does, and closes it again when it is done.
class Presenter : public lumidor::KLBaseViewControllerDelegate {
 public:
  bool respondsTo(Operation operation) const override {
    return operation == Operation::presentViewController || operation == Operation::dismissViewController;
  }
  void presentViewController(const ScreenPtr& screen) override {
    if (auto base = std::dynamic_pointer_cast<lumidor::KLBaseViewController>(screen)) base->setDelegate(self.lock());
    if (auto on = host.lock()) on->presentViewController(screen, false, nullptr);
    if (std::dynamic_pointer_cast<lumidor::KOLAdvertisingViewController>(screen)) ++ads;
  }
  void dismissViewController(const ScreenPtr& screen) override {
    if (screen->presentingViewController()) screen->dismissViewControllerAnimated(false);
  }
  std::weak_ptr<ui::ViewController> host;
  std::weak_ptr<Presenter> self;
  int ads = 0;
};

// Resident memory read once a second while the run loop runs.
struct Samples {
  std::vector<double> mb;  // one a second, the first at the picture
  void run(double seconds, const std::function<void(int)>& each = nullptr) {
    const auto start = Clock::now();
    for (int second = 0; second <= static_cast<int>(seconds); ++second) {
      const auto due = start + std::chrono::seconds(second);
      platform::dispatch::runMainUntil([&] { return Clock::now() >= due; }, 2);
      mb.push_back(residentMB());
      if (each) each(second);
    }
  }
  double at(int second) const { return mb.at(std::min<std::size_t>(second, mb.size() - 1)); }
  // The growth a minute after the first: the median of the rises from one
  // minute to the next. Memory that grows as the player plays grows every
  // minute and shows in full; a one-off step (the next day's guide loaded at
  // midnight, a cache filled once) or a moment's peak does not decide it.
  double growthPerMinute() const {
    std::vector<double> rises;
    for (std::size_t minute = 1; (minute + 1) * 60 < mb.size(); ++minute) {
      rises.push_back(at(static_cast<int>((minute + 1) * 60)) - at(static_cast<int>(minute * 60)));
    }
    return lumidor::bench::median(rises);
  }
  // The same as a straight line fitted through the samples past the first minute.
  double slopePerMinute() const {
    if (mb.size() < 120) return 0;
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t s = 60; s < mb.size(); ++s) {
      const double x = static_cast<double>(s) / 60;
      n += 1, sx += x, sy += mb[s], sxx += x * x, sxy += x * mb[s];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
  }
  void print(const char* what) const {
    std::printf("%s: resident %.1f MB at the picture, %.1f MB after a minute", what, at(0), at(60));
    for (std::size_t minute = 2; minute * 60 < mb.size(); ++minute) std::printf(", %.1f", at(static_cast<int>(minute * 60)));
    std::printf(" MB at each minute after; %.1f MB at the end (%zu s)\n", mb.back(), mb.size() - 1);
    std::printf("  past the first minute: median rise %+.2f MB a minute, fitted line %+.2f MB a minute, highest %+.1f MB\n",
                growthPerMinute(), slopePerMinute(),
                *std::max_element(mb.begin() + std::min<std::size_t>(60, mb.size() - 1), mb.end()) - at(60));
  }
};

}  // namespace

int main() {
  pid_t server = -1;
  const int port = startServer(&server);
  lumidor::bench::useOwnHome();
  lumidor::bench::quietTablet();
  double liveMinutes = 10;
  if (const char* minutes = std::getenv("LUMIDOR_PLAY_MINUTES")) liveMinutes = std::max(2.0, std::atof(minutes));

  Samples live, film;
  int ads = 0;
  long long livePictures = 0, filmPictures = 0;
  if (port == 0) {
    std::printf("the simulated middleware did not start\n");
  } else {
    lumidor::KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port), "");
    auto& users = lumidor::KLUserManager::sharedInstance();
    if (!users.authorizeUserWithPin("482915", nullptr)) std::fprintf(stderr, "the demo household did not sign in\n");
    lumidor::KolvaneSdk::sharedInstance().setUserDataWithUserManager(users, lumidor::KLDeviceManager::sharedInstance());
    lumidor::KOLAdvertisingViewController::registerClass();
    media::installMpvEngine();
    media::MediaEngineFactory::shared().setKind(media::MediaEngineKind::mpv);

    // (a) The live player on channel 1, as the channels screen opens it.
    {
      lumidor::KLChannelManager::sharedInstance().setCurrentChannel(Any(kChannel), Any(1));
      auto window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
      auto screen = std::make_shared<lumidor::KLLivePlayerViewController>();
      window->setRootViewController(screen);
      window->makeKeyAndVisible();
      if (platform::dispatch::runMainUntil(
              [&] { return screen->playerState() == 1 && pictureOf(screen->mediaPlayerManager()) != nullptr; }, 60)) {
        const auto first = pictureOf(screen->mediaPlayerManager())->serial;
        live.run(liveMinutes * 60);
        live.print("the live player");
        const auto last = pictureOf(screen->mediaPlayerManager());
        livePictures = last ? static_cast<long long>(last->serial - first) : 0;
        std::printf("  pictures made meanwhile: %lld (%.1f a second)\n", livePictures,
                    static_cast<double>(livePictures) / (liveMinutes * 60));
      } else {
        std::printf("the live player showed no picture\n");
      }
      if (screen->mediaPlayerManager()) screen->mediaPlayerManager()->destroy();
      screen.reset();
      window.reset();
      platform::dispatch::runMainUntil([] { return media::mpvCoresAlive() == 0; }, 30);
    }

    // (b) The film player on film 2 through its break.
    auto store = lumidor::KOLSdk::sharedInstance().store();
    auto info = store->syncContentInfoForId(lumidor::sim::FilmCatalogue::films().at(kFilm).contentInfoId, nullptr);
    auto medias = info ? store->syncContentMediasForContentInfo(*info, nullptr) : std::nullopt;
    if (!info || !medias) {
      std::printf("the film's record did not come\n");
    } else {
      auto content = lumidor::KOLContent::initWithContentInfo(
          info, lumidor::KOLContent::ContentMediaItems(medias->begin(), medias->end()));
      content->setSelectedContentMediaIdx(Any(0));
      auto presenter = std::make_shared<Presenter>();
      presenter->self = presenter;
      auto window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
      window->makeKeyAndVisible();
      auto screen = std::make_shared<lumidor::KLMoviePlayerViewController>();
      screen->setContent(Any::object(content), 5);
      presenter->host = screen;
      screen->setDelegate(presenter);
      window->setRootViewController(screen);
      if (platform::dispatch::runMainUntil([&] { return pictureOf(screen->mediaPlayerManager()) != nullptr; }, 60)) {
        const auto first = pictureOf(screen->mediaPlayerManager())->serial;
        film.run(kFilmMinutes * 60);
        const auto last = pictureOf(screen->mediaPlayerManager());
        // After the break the film may play on a session of its own, counted from its start.
        filmPictures = !last ? 0 : static_cast<long long>(last->serial >= first ? last->serial - first : last->serial);
        film.print("the film player (its break 20 s in)");
        ads = presenter->ads;
        std::printf("  the break's ads shown: %d; the film's pictures made meanwhile: %lld\n", ads, filmPictures);
      } else {
        std::printf("the film player showed no picture\n");
      }
      if (screen->mediaPlayerManager()) screen->mediaPlayerManager()->destroy();
      screen.reset();
      window.reset();
      platform::dispatch::runMainUntil([] { return media::mpvCoresAlive() == 0; }, 30);
    }
  }

  // A part whose picture stopped (fewer than 10 pictures a second for the
  // live channel, 5 for the film with its break) measured nothing.
  const bool livePlayed = livePictures > liveMinutes * 60 * 10;
  const bool filmPlayed = ads > 0 && filmPictures > kFilmMinutes * 60 * 5;
  lumidor::bench::reportGoal("live player, resident growth a minute after the first",
                             livePlayed ? std::max(live.growthPerMinute(), 1e-3) : 0, lumidor::bench::Want::AtMost,
                             kGoalMBPerMinute, " MB");
  lumidor::bench::reportGoal("film through its ad break, resident growth a minute after the first",
                             filmPlayed ? std::max(film.growthPerMinute(), 1e-3) : 0, lumidor::bench::Want::AtMost,
                             kGoalMBPerMinute, " MB");
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  std::fflush(stdout);
  _exit(0);  // libmpv's threads need no orderly teardown here
}
