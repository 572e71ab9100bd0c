// Frames of four screens, drawn as the renderer draws pictures: a full
// table screen of 300 rows on a phone at scale 2, scrolled a row per frame,
// a guide-like grid of 1,000 programme cells (20 channels × 50 programmes)
// on a tablet, scrolled along the timeline, and the app's dashboard on a
// tablet with all its widgets loaded from the simulated middleware,
// scrolled down and up its canvas, and the live player with a moving
// picture. Each frame is a layout pass (the scroll,
// the cells it brings, their labels) and the drawing of the window; the two
// are timed apart, and their sum is held against a 60 fps budget.
//
// The dashboard's first complete picture after sign-in (every widget with
// its data and every picture it asked for, then one frame drawn) is timed
// once from a cold start, and held against 100 ms, a wait a person feels
// as none; the same requests made
// bare with libcurl, one after another, are timed beside it for the ratio.
#include <benchmark/benchmark.h>

#include "DemoHousehold.h"
#include "Goal.h"
#include "RatioReporter.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/KLConfigurationManager.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/LogOutput.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/MpvEngine.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/net/URL.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "settings/KLAuthenticationViewController.h"
#include "shell/controls/KLTextField.h"
#include "shell/home/KLDashboardViewController.h"
#include "core/KLImageHelper.h"
#include "shell/home/KLWidget.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Middleware.h"

#include "platform/render/Renderer.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"

namespace {

using namespace platform::ui;
using platform::render::Renderer;

constexpr double kFrameBudgetMs = 16;
constexpr long kRows = 300;
constexpr int kChannels = 20;
constexpr int kProgrammes = 50;

class ChannelRows : public TableViewDataSource {
 public:
  long numberOfRowsInSection(TableView&, long) override { return kRows; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override {
    auto cell = table.dequeueReusableCellWithIdentifier("Channel");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::subtitle, "Channel");
    cell->textLabel()->setFont(Font::fontWithName("OpenSans-Semibold", 16));
    cell->textLabel()->setText("Channel " + std::to_string(indexPath.row() + 1) + " \u2014 News and weather");
    cell->detailTextLabel()->setFont(Font::fontWithName("OpenSans", 12));
    cell->detailTextLabel()->setText("Now: The evening programme, until 21:30");
    cell->setAccessoryType(TableViewCellAccessoryType::disclosureIndicator);
    return cell;
  }
};

struct TableScreen {
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 667, 375));
  std::shared_ptr<ChannelRows> rows = std::make_shared<ChannelRows>();
  std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect(0, 0, 667, 375));
  Renderer renderer{2};
  double offset = 0;

  TableScreen() {
    window->setBackgroundColor(Color::whiteColor());
    table->setRowHeight(56);
    table->setDataSource(rows);
    window->addSubview(table);
    UIDriver(window).settle();
  }
  // A row further down each frame, back to the top at the end.
  void layoutFrame() {
    offset += 56;
    if (offset > table->contentSize().height - 375) offset = 0;
    table->setContentOffset({0, offset});
    window->layoutIfNeeded();
  }
};

// A programme cell: a rounded box with its title and its time.
class ProgrammeCell : public View {
 public:
  ProgrammeCell(Rect frame, int channel, int programme) : View(frame) {
    setBackgroundColor(programme % 7 == 0 ? Color::colorWithRed(0.15, 0.35, 0.6, 1) : Color::colorWithWhite(0.2, 1));
    layer()->setCornerRadius(4);
    layer()->setBorderWidth(1);
    layer()->setBorderColor(Color::colorWithWhite(0.3, 1));
    setClipsToBounds(true);
    title_->setFont(Font::fontWithName("OpenSans-Semibold", 13));
    title_->setTextColor(Color::whiteColor());
    title_->setText("Programme " + std::to_string(programme + 1) + " on channel " + std::to_string(channel + 1));
    time_->setFont(Font::fontWithName("OpenSans", 11));
    time_->setTextColor(Color::lightGrayColor());
    time_->setText(std::to_string(18 + programme / 2 % 6) + ":" + (programme % 2 ? "30" : "00"));
    addSubview(title_);
    addSubview(time_);
  }
  void layoutSubviews() override {
    const Rect b = bounds();
    title_->setFrame(Rect(6, 4, b.width() - 12, 20));
    time_->setFrame(Rect(6, 24, b.width() - 12, 16));
  }

 private:
  std::shared_ptr<Label> title_ = std::make_shared<Label>();
  std::shared_ptr<Label> time_ = std::make_shared<Label>();
};

struct GuideScreen {
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
  std::shared_ptr<ScrollView> grid = std::make_shared<ScrollView>(Rect(0, 0, 1024, 768));
  std::vector<std::shared_ptr<View>> cells;
  Renderer renderer{2};
  double offset = 0;

  GuideScreen() {
    window->setBackgroundColor(Color::blackColor());
    grid->setContentSize({kProgrammes * 180.0, kChannels * 48.0});
    for (int c = 0; c < kChannels; ++c) {
      for (int p = 0; p < kProgrammes; ++p) {
        auto cell = std::make_shared<ProgrammeCell>(Rect(p * 180.0 + 1, c * 48.0 + 1, 178, 46), c, p);
        grid->addSubview(cell);
        cells.push_back(cell);
      }
    }
    window->addSubview(grid);
    UIDriver(window).settle();
  }
  // Along the timeline by a third of a programme each frame; every cell is
  // laid out again, as a guide does when its hours move.
  void layoutFrame() {
    offset += 60;
    if (offset > grid->contentSize().width - 1024) offset = 0;
    grid->setContentOffset({offset, 0});
    for (auto& cell : cells) cell->setNeedsLayout();
    window->layoutIfNeeded();
  }
};

// What a subscriber sees before the dashboard: the PIN screen of the
// sign-in, shown and drawn once. The app has always laid out and drawn text
// in its fonts by the time the dashboard comes, so the dashboard's timing
// starts from there too, not from a process that has drawn nothing. The
// app's window draws every screen with its one renderer, so the PIN screen
// is drawn by the renderer that draws the dashboard after it.
void showPinScreenOnce(Renderer& renderer) {
  auto window = std::make_shared<Window>(Screen::mainScreen().bounds());
  auto pinScreen = std::make_shared<lumidor::KLAuthenticationViewController>();
  window->setRootViewController(pinScreen);
  window->makeKeyAndVisible();
  UIDriver(window).settle();
  renderer.drawFrame(*window);
  // The PIN typed, the keyboard goes down before the dashboard shows.
  if (auto field = pinScreen->textInputField()) field->resignFirstResponder();
  UIDriver(window).settle();
  if (Keyboard::isShown()) std::fprintf(stderr, "the keyboard stayed up after the PIN screen\n");
  window->setRootViewController(nullptr);
  window->setHidden(true);
}

// The dashboard as a subscriber first sees it after signing in.
struct DashboardScreen {
  lumidor::sim::Middleware sim;
  std::shared_ptr<Window> window;
  std::shared_ptr<lumidor::KLDashboardViewController> dashboard;
  Renderer renderer{2};
  double offset = 0;
  double step = 40;
  double firstPictureMs = 0;
  double bareMs = 0;
  std::size_t requests = 0;
  double firstFrameMs = 0;  // its drawing alone

  static bool done(const lumidor::KLWidget& widget) { return widget.recordCount() > 0 || widget.noContentLabel(); }
  bool loaded() const {
    bool any = false;
    for (const auto& widget : dashboard->widgets()) {
      any = true;
      if (widget->widgetType() == 3) {
        if (widget->contentLoaderView() && widget->contentLoaderView()->superview()) return false;
      } else if (!done(*widget)) {
        return false;
      }
    }
    return any && lumidor::KLImageHelper::loadsInFlight() == 0;
  }

  DashboardScreen() {
    lumidor::bench::quietTablet();
    lumidor::sim::ChannelCatalogue::setSharedChannelCount(40);
    const int port = lumidor::bench::signInDemoHousehold(sim, [this] { showPinScreenOnce(renderer); });
    sim.clearRequests();

    const auto start = std::chrono::steady_clock::now();
    dashboard = std::make_shared<lumidor::KLDashboardViewController>();
    window = std::make_shared<Window>(Screen::mainScreen().bounds());
    window->setRootViewController(dashboard);
    window->makeKeyAndVisible();
    if (!platform::dispatch::runMainUntil([this] { return loaded(); }, 30.0)) {
      std::fprintf(stderr, "the dashboard did not load\n");
      return;
    }
    const auto frameStart = std::chrono::steady_clock::now();
    renderer.drawFrame(*window);
    const auto end = std::chrono::steady_clock::now();
    firstPictureMs = std::chrono::duration<double, std::milli>(end - start).count();
    firstFrameMs = std::chrono::duration<double, std::milli>(end - frameStart).count();

    // The same requests, bare: each GET again with its own headers.
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const auto made = sim.requests();
    const auto bareStart = std::chrono::steady_clock::now();
    CURL* curl = curl_easy_init();
    for (const auto& request : made) {
      if (request.method != "GET") continue;
      ++requests;
      const std::string url = base + request.path + (request.query.empty() ? "" : "?" + request.query);
      curl_slist* headers = nullptr;
      for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
      std::string body;
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
      });
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
      curl_easy_perform(curl);
      curl_slist_free_all(headers);
    }
    curl_easy_cleanup(curl);
    bareMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - bareStart).count();
    UIDriver(window).settle();
  }

  // Down the canvas and back up, a few rows of points each frame.
  void layoutFrame() {
    auto canvas = dashboard->scrollView();
    if (!canvas) return;
    const double end = std::max(0.0, canvas->contentSize().height - canvas->bounds().height());
    offset += step;
    if (offset > end || offset < 0) {
      step = -step;
      offset = std::clamp(offset, 0.0, end);
    }
    canvas->setContentOffset({0, offset});
    window->layoutIfNeeded();
  }
};

DashboardScreen& dashboardScreen() {
  static auto* screen = new DashboardScreen;
  return *screen;
}

TableScreen& tableScreen() {
  static auto* screen = new TableScreen;
  return *screen;
}

GuideScreen& guideScreen() {
  static auto* screen = new GuideScreen;
  return *screen;
}

// A frame's layout pass alone, and a frame's drawing after an untimed layout.
template <class Screen>
void layoutFrames(benchmark::State& state, Screen& screen) {
  for (auto _ : state) screen.layoutFrame();
}
template <class Screen>
void drawFrames(benchmark::State& state, Screen& screen) {
  for (auto _ : state) {
    state.PauseTiming();
    screen.layoutFrame();
    state.ResumeTiming();
    const auto& picture = screen.renderer.drawFrame(*screen.window);
    benchmark::DoNotOptimize(picture.pixels().data());
  }
}

void BM_TableLayout(benchmark::State& state) { layoutFrames(state, tableScreen()); }
BENCHMARK(BM_TableLayout)->Unit(benchmark::kMillisecond);
void BM_TableDraw(benchmark::State& state) { drawFrames(state, tableScreen()); }
BENCHMARK(BM_TableDraw)->Unit(benchmark::kMillisecond);
void BM_GuideLayout(benchmark::State& state) { layoutFrames(state, guideScreen()); }
BENCHMARK(BM_GuideLayout)->Unit(benchmark::kMillisecond);
void BM_GuideDraw(benchmark::State& state) { drawFrames(state, guideScreen()); }
BENCHMARK(BM_GuideDraw)->Unit(benchmark::kMillisecond);
void BM_DashboardLayout(benchmark::State& state) { layoutFrames(state, dashboardScreen()); }
BENCHMARK(BM_DashboardLayout)->Unit(benchmark::kMillisecond);
void BM_DashboardDraw(benchmark::State& state) { drawFrames(state, dashboardScreen()); }
BENCHMARK(BM_DashboardDraw)->Unit(benchmark::kMillisecond);

// A stream's engine that hands out a new 320x180 picture each time one is
// asked for, as a playing stream does at its frame rate.
class MovingPictures : public platform::media::EngineSession {
 public:
  void load(std::function<void()> whenLoaded) override {
    if (whenLoaded) whenLoaded();
  }
  platform::media::EngineState state() const override {
    platform::media::EngineState s;
    s.load = platform::media::EngineState::Load::loaded;
    s.live = true;
    s.videoSize = Size(320, 180);
    return s;
  }
  std::vector<platform::media::EngineTrack> audioTracks() const override { return {}; }
  std::vector<platform::media::EngineTrack> subtitleTracks() const override { return {}; }
  void setListener(std::function<void()>) override {}
  void setRate(double) override {}
  void seek(double, bool, std::function<void(bool)> done) override {
    if (done) done(true);
  }
  void selectAudioTrack(std::size_t) override {}
  void selectSubtitleTrack(std::optional<std::size_t>) override {}
  platform::media::VideoFramePtr currentFrame() const override {
    auto frame = std::make_shared<platform::media::VideoFrame>();
    frame->width = 320;
    frame->height = 180;
    frame->stride = 320 * 4;
    frame->pixels.resize(static_cast<std::size_t>(frame->stride) * 180);
    for (int y = 0; y < 180; ++y) {
      for (int x = 0; x < 320; ++x) {
        auto* p = &frame->pixels[static_cast<std::size_t>(y * frame->stride + x * 4)];
        p[0] = static_cast<std::uint8_t>(x + serial_), p[1] = static_cast<std::uint8_t>(y * 2), p[2] = 128, p[3] = 0;
      }
    }
    frame->serial = ++serial_;
    return frame;
  }

 private:
  mutable std::uint64_t serial_ = 0;
};

// The live player as the window shows it at scale 2: the picture filling a
// phone's screen, with the channel's name and a bar over it.
struct LivePlayerScreen {
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 667, 375));
  std::shared_ptr<View> video = std::make_shared<View>(Rect(0, 0, 667, 375));
  std::shared_ptr<platform::media::PlayerLayer> playerLayer;
  platform::media::PlayerPtr player;
  Renderer renderer{2};

  LivePlayerScreen() {
    auto& factory = platform::media::MediaEngineFactory::shared();
    platform::media::installMpvEngine();
    factory.setKind(platform::media::MediaEngineKind::mpv);
    factory.setSessionMaker([](const platform::net::URL&) { return std::make_shared<MovingPictures>(); });
    auto item = platform::media::PlayerItem::playerItemWithURL(
        *platform::net::URL::parse("http://127.0.0.1/streams/live/101/index.m3u8"));
    player = platform::media::Player::playerWithPlayerItem(item);
    player->play();
    platform::dispatch::runMainUntil(
        [&] { return item->status() == platform::media::PlayerItem::Status::ReadyToPlay; }, 10);
    playerLayer = platform::media::PlayerLayer::playerLayerWithPlayer(player);
    playerLayer->setFrame(video->bounds());
    video->layer()->addSublayer(playerLayer);
    window->addSubview(video);
    auto bar = std::make_shared<View>(Rect(0, 300, 667, 75));
    bar->setBackgroundColor(Color::colorWithWhite(0, 0.6));
    auto name = std::make_shared<Label>(Rect(16, 10, 400, 24));
    name->setFont(Font::fontWithName("OpenSans-Semibold", 18));
    name->setTextColor(Color::whiteColor());
    name->setText("TV Slovenija 1 — Evening news");
    bar->addSubview(name);
    window->addSubview(bar);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
  }
};

LivePlayerScreen& livePlayerScreen() {
  static LivePlayerScreen* screen = new LivePlayerScreen();
  return *screen;
}

// Each frame a new picture of the stream and the window drawn around it.
void BM_LivePlayerDraw(benchmark::State& state) {
  auto& screen = livePlayerScreen();
  for (auto _ : state) {
    const auto& picture = screen.renderer.drawFrame(*screen.window);
    benchmark::DoNotOptimize(picture.pixels().data());
  }
}
BENCHMARK(BM_LivePlayerDraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lumidor::bench::useOwnHome();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  tableScreen();  // built and drawn once before any timing
  guideScreen();
  dashboardScreen();
  tableScreen().renderer.drawFrame(*tableScreen().window);
  guideScreen().renderer.drawFrame(*guideScreen().window);
  livePlayerScreen().renderer.drawFrame(*livePlayerScreen().window);
  // Processor time: the machine may be shared with other work.
  lumidor::bench::RatioReporter reporter(lumidor::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto timeOf = [&reporter](const std::string& name) {
    for (const std::string& key : {name + "_median", name}) {
      if (auto it = reporter.times.find(key); it != reporter.times.end()) return it->second;
    }
    return 0.0;
  };
  for (const char* screen : {"Table", "Guide", "Dashboard"}) {
    const double layout = timeOf(std::string("BM_") + screen + "Layout");
    const double drawing = timeOf(std::string("BM_") + screen + "Draw");
    const std::string name = screen;
    const std::string what = name == "Table"   ? "table screen of 300 rows"
                             : name == "Guide" ? "guide grid of 1,000 cells"
                                               : "dashboard on a tablet";
    const bool measured = layout > 0 && drawing > 0;
    if (measured) std::printf("%s frame: layout %.2f ms + drawing %.2f ms\n", what.c_str(), layout, drawing);
    lumidor::bench::reportGoal(what + " frame at scale 2", measured ? layout + drawing : 0,
                               lumidor::bench::Want::Below, kFrameBudgetMs, " ms");
  }
  const double live = timeOf("BM_LivePlayerDraw");
  if (live > 0) std::printf("live player frame with a new 320x180 picture: %.2f ms\n", live);
  lumidor::bench::reportGoal("live player frame with video at scale 2", live, lumidor::bench::Want::Below,
                             kFrameBudgetMs, " ms");
  const auto& dashboard = dashboardScreen();
  if (dashboard.firstPictureMs > 0 && dashboard.bareMs > 0) {
    std::printf("dashboard's first complete picture %.0f ms; its %zu requests made bare %.0f ms (ratio %.2f)\n",
                dashboard.firstPictureMs, dashboard.requests, dashboard.bareMs,
                dashboard.firstPictureMs / dashboard.bareMs);
    std::printf("its first frame drawn in %.1f ms\n", dashboard.firstFrameMs);
  }
  lumidor::bench::reportGoal("dashboard's first complete picture after sign-in", dashboard.firstPictureMs,
                             lumidor::bench::Want::Below, 100, " ms");
  benchmark::Shutdown();
  return 0;
}
