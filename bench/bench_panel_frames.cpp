// The live player's channel panel sliding over a playing stream, in the
// desktop window on a virtual X display of its own (Xvfb): the simulated
// middleware's live channel plays on libmpv in a full-window player layer
// while the panel over a category of 1,000 channels slides open and closed
// again and again, the window drawing at the display's pace. Counted is what
// libmpv itself counts: pictures its video output dropped (too late for the
// display) and its decoder skipped, before the first opening and after the
// last closing. Goal: no dropped picture while the panel slides.
//
// The window's main thread composes the panel; libmpv decodes and renders each
// picture on its own threads, so a slow panel frame costs the window a
// picture shown before libmpv would ever count a drop. A second goal counts
// those, from the pictures' serials: made by libmpv, not presented.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DemoHousehold.h"
#include "Goal.h"
#include "PlayerScreen.h"
#include "Xvfb.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "platform/base/Any.h"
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
#include "playback/KLLivePlayerChannelListViewController.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Middleware.h"
#include "sim/Streams.h"

extern char** environ;

namespace {

namespace media = platform::media;
namespace ui = platform::ui;
using Clock = std::chrono::steady_clock;

constexpr int kChannels = 1000;
constexpr long long kAllCategory = 1;
// Openings and closings, each the live player's own 0.3 s spring.
constexpr int kSlides = 12;
constexpr double kStillSeconds = 3;
// The tablet's panel, as the live player places it over its bottom bar.
const ui::Rect kShown(0, 768 - 45 - 600 - 1, 315, 600);
const ui::Rect kHidden(0, 768, 315, 600);

struct Drops {
  long long output = -1;
  long long decoder = -1;
};

Drops dropsOf(const media::EngineSessionPtr& session) {
  if (!session) return {};
  const auto state = session->state();
  return {state.droppedFrames, state.decoderDroppedFrames};
}

std::uint64_t serialOf(const media::PlayerItemPtr& item) {
  auto frame = item->currentVideoFrame();
  return frame ? frame->serial : 0;
}

// One slide of the panel, a frame each tick of the display. The views'
// animations put their end state in place at once; on a device the panel
// moves over the live player's 0.3 s spring (critically damped) and a
// picture of the moved panel is shown every tick. So the bench moves it: at
// each tick the panel goes where the curve has it by then and the window
// takes its turn at once (as its timer would), composing the frame; the run
// loop (the window presenting, the player) has the main thread until the
// next tick. A frame that overran its tick waits for the next one, as on a
// display. False when the run loop stopped answering.
struct Slider {
  static constexpr double kDuration = 0.3;
  static constexpr double kTick = 1.0 / 60;
  std::vector<double> drawMs;
  long ticks = 0;   // ticks the slides took
  long missed = 0;  // of which none had a new frame of the panel

  bool slide(platform::window::DesktopWindow& desktop, ui::Window& window, const std::shared_ptr<ui::View>& panel,
             const ui::Rect& to) {
    const ui::Rect from = panel->frame();
    const auto start = Clock::now();
    auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    long tick = 0;
    for (bool last = false; !last;) {
      const double t = std::min(since() / kDuration, 1.0);
      last = t >= 1.0;
      // Settled within a few thousandths at the end; the last frame lands exactly.
      const double eased = last ? 1.0 : 1 - (1 + 8 * t) * std::exp(-8 * t);
      const auto drawStart = Clock::now();
      // At whole pixels of the screen, as a compositor moves a kept picture.
      const double scale = ui::Screen::mainScreen().scale();
      auto pixel = [scale](double points) { return std::round(points * scale) / scale; };
      panel->setFrame(ui::Rect(pixel(from.minX() + (to.minX() - from.minX()) * eased),
                               pixel(from.minY() + (to.minY() - from.minY()) * eased), from.width(), from.height()));
      window.layoutIfNeeded();
      // The window's turn: the panel's kept picture moves over the stream.
      desktop.tickNow();
      drawMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - drawStart).count());
      const long next = std::max(tick + 1, static_cast<long>(std::ceil(since() / kTick)));
      missed += next - tick - 1;
      ticks += next - tick;
      tick = next;
      const auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(tick * kTick));
      if (!platform::dispatch::runMainUntil([&] { return Clock::now() >= due; }, 1)) return false;
    }
    return true;
  }
};

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  lumidor::bench::useOwnHome();
  const std::string goal = "channel panel sliding over a live stream: pictures libmpv dropped";
  pid_t xvfb = -1;
  const std::string display = lumidor::bench::startXvfb(&xvfb);
  Drops before, opened, after;
  long presented = 0, made = 0, drawn = 0, panelFrames = 0, lateFrames = 0, ticks = 0;
  long stillPresented = 0, stillMade = 0;
  double medianDrawMs = 0, maxDrawMs = 0;
  long viewsDrawn = 0;
  double seconds = 0;
  if (display.empty()) {
    std::printf("no Xvfb: nothing measured\n");
  } else {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    lumidor::bench::quietTablet();
    lumidor::sim::ChannelCatalogue::setSharedChannelCount(kChannels);
    static lumidor::sim::Middleware sim;
    lumidor::bench::signInDemoHousehold(sim);
    auto category = lumidor::KLChannelManager::getCategoryById(platform::base::Any(kAllCategory), nullptr);
    auto channels =
        lumidor::KLChannelManager::getChannelsForCategoryForMobileInHlsWithError(platform::base::Any(kAllCategory), nullptr);
    std::string problem;
    auto desktop = platform::window::DesktopWindow::open("Lumidor TV bench", &problem);
    if (!category || !channels || channels->empty()) {
      std::printf("no category of all channels\n");
    } else if (!desktop) {
      std::printf("no window: %s\n", problem.c_str());
    } else {
      media::installMpvEngine();
      media::MediaEngineFactory::shared().setKind(media::MediaEngineKind::mpv);
      const std::string base = "/streams/live/101";
      auto item = media::PlayerItem::playerItemWithURL(
          *platform::net::URL::parse(sim.baseUrl() + base + "/playlist.m3u8?" + sim.streams().signedQuery(base)));
      auto player = media::Player::playerWithPlayerItem(item);
      auto layer = media::PlayerLayer::playerLayerWithPlayer(player);
      auto screen = std::make_shared<lumidor::bench::PlayerScreen>(layer);
      auto window = std::make_shared<ui::Window>();
      window->setRootViewController(screen);
      window->makeKeyAndVisible();
      auto panelController = std::make_shared<lumidor::KLLivePlayerChannelListViewController>();
      auto panel = panelController->view();
      panel->setFrame(kHidden);
      panel->setHidden(true);
      screen->view()->addSubview(panel);
      panelController->setupWithWaveOffset(350);
      desktop->start([] {});
      player->play();
      window->layoutIfNeeded();
      // Past the decoder's start before counting.
      platform::dispatch::runMainUntil([&] { return desktop->videoFramesShown() > 50; }, 60);
      const auto session = item->asset()->engineSession();
      if (desktop->videoFramesShown() == 0 || !session) {
        std::printf("no picture: item status %d\n", static_cast<int>(item->status()));
      } else {
        // The channel in the middle of the list plays: its row is centred.
        const auto channel = (*channels)[channels->size() / 2];
        // The same window with the panel still, for comparison.
        {
          const long shown = desktop->videoFramesShown();
          const std::uint64_t serial = serialOf(item);
          platform::dispatch::runMainUntil([] { return false; }, kStillSeconds);
          stillPresented = desktop->videoFramesShown() - shown;
          stillMade = static_cast<long>(serialOf(item) - serial);
        }
        Slider slider;
        before = dropsOf(session);
        // Counted from a picture the window has shown, to the last picture it
        // shows at the end: a picture libmpv makes just as the count is
        // taken is not taken for one the window lost.
        platform::dispatch::runMainUntil([&] { return desktop->lastVideoSerialShown() >= serialOf(item); }, 1);
        const long shownBefore = desktop->videoFramesShown();
        const long drawnBefore = desktop->framesShown();
        const long viewsDrawnBefore = desktop->viewsDrawn();
        const std::uint64_t serialBefore = desktop->lastVideoSerialShown();
        const auto start = Clock::now();
        bool slid = true;
        for (int i = 0; i < kSlides && slid; ++i) {
          panelController->setChannel(channel, category);
          panel->setFrame(kHidden);
          panel->setHidden(false);
          slid = slider.slide(*desktop, *window, panel, kShown);
          if (i == 0) opened = dropsOf(session);
          slid = slid && slider.slide(*desktop, *window, panel, kHidden);
          panel->setHidden(true);
        }
        // What the last closing's pictures bring to the count.
        platform::dispatch::runMainUntil([] { return false; }, 0.5);
        const std::uint64_t lastMade = serialOf(item);
        platform::dispatch::runMainUntil([&] { return desktop->lastVideoSerialShown() >= lastMade; }, 1);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        after = slid ? dropsOf(session) : Drops{};
        presented = desktop->videoFramesShown() - shownBefore;
        drawn = desktop->framesShown() - drawnBefore;
        made = static_cast<long>(desktop->lastVideoSerialShown() - serialBefore);
        if (!slid) std::printf("a slide did not end\n");
        panelFrames = static_cast<long>(slider.drawMs.size());
        lateFrames = slider.missed;
        ticks = slider.ticks;
        medianDrawMs = lumidor::bench::median(slider.drawMs);
        maxDrawMs = slider.drawMs.empty() ? 0 : *std::max_element(slider.drawMs.begin(), slider.drawMs.end());
        viewsDrawn = desktop->viewsDrawn() - viewsDrawnBefore;
      }
      player->pause();
      window.reset();
      desktop.reset();
    }
  }
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  long long dropped = -1;
  if (after.output >= 0 && before.output >= 0) {
    dropped = (after.output - before.output) + (after.decoder - before.decoder);
    std::printf("%d slides in %.1f s: libmpv's dropped pictures %lld -> %lld at the output, %lld -> %lld by the decoder "
                "(the first opening: %lld, %lld)\n",
                kSlides, seconds, before.output, after.output, before.decoder, after.decoder,
                opened.output - before.output, opened.decoder - before.decoder);
    std::printf("the window presented %ld frames (%.1f a second), %ld of them with a new picture of the %ld libmpv made "
                "meanwhile\n",
                drawn, seconds > 0 ? static_cast<double>(drawn) / seconds : 0.0, presented, made);
    std::printf("the window's turns with the panel moved: %ld in %ld ticks of a 60 Hz display (%ld ticks without a new "
                "frame), %.1f ms median, %.1f ms at most; the views drawn %ld times, the panel moved by its kept picture "
                "otherwise\n",
                panelFrames, ticks, lateFrames, medianDrawMs, maxDrawMs, viewsDrawn);
  }
  long long skipped = -1;
  if (dropped >= 0) {
    skipped = std::max(0L, made - presented);
    std::printf("with the panel still for %.0f s, the window presented %ld new pictures of the %ld libmpv made\n",
                kStillSeconds, stillPresented, stillMade);
  }
  lumidor::bench::reportCount(goal, dropped, lumidor::bench::Want::Below, 1);
  // libmpv renders each picture on the session's own thread and counts a
  // drop only there; a picture the window's busy main thread never presents
  // is lost to the viewer all the same, and counted here.
  lumidor::bench::reportCount("channel panel sliding over a live stream: pictures the window did not present", skipped,
                              lumidor::bench::Want::Below, 1);
  std::fflush(stdout);
  _exit(0);  // libmpv's threads and SDL need no orderly teardown here
}
