// The app in a desktop window (--window), as a person uses it: under a
// virtual X display (Xvfb) the mouse and keyboard of xdotool sign in, and
// a screenshot of the window (ffmpeg's X11 grab) shows what the renderer
// drew of the same screen. Without a display the app says so.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Paths.h"
#include "platform/dispatch/RunLoop.h"
#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/window/DesktopWindow.h"
#include "platform/base/Clock.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIDriver.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/net/URL.h"
#include "playback/KLBasePlayerViewController.h"
#include <SDL.h>
#include "window/RawXEvents.h"
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include "sim/Middleware.h"
#include "support/SourceTree.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string windowTestRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// A child process with its output in files; killed when dropped.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool start(std::vector<std::string> words, const std::vector<std::string>& environment, const std::string& out,
             const std::string& err, int descriptor3 = -1) {
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor3 >= 0) posix_spawn_file_actions_adddup2(&actions, descriptor3, 3);
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0;
  }

  // The exit status (128 + a signal), or nothing while it still runs.
  std::optional<int> status() {
    int raw = 0;
    if (!status_ && pid_ > 0 && waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a program to its end; its standard output, or nothing when it failed.
std::optional<std::string> runToEnd(const std::vector<std::string>& words, const std::vector<std::string>& environment,
                                    const std::string& folder) {
  static int runs = 0;
  const std::string out = folder + "/run-" + std::to_string(++runs) + ".out";
  Child child;
  if (!child.start(words, environment, out, out + ".err")) return std::nullopt;
  platform::dispatch::runMainUntil([&] { return child.status().has_value(); }, 60);
  if (child.status() != 0) return std::nullopt;
  return windowTestRead(out);
}

std::vector<std::string> environmentWith(const std::vector<std::string>& changes, const std::vector<std::string>& drop) {
  std::vector<std::string> variables = changes;
  for (char** e = environ; *e; ++e) {
    const std::string variable = *e;
    const std::string name = variable.substr(0, variable.find('='));
    bool replaced = std::find(drop.begin(), drop.end(), name) != drop.end();
    for (const auto& change : changes) replaced = replaced || change.rfind(name + "=", 0) == 0;
    if (!replaced) variables.push_back(variable);
  }
  return variables;
}

// What the sanitizer was told for this test, ready for more options after it.
std::string inheritedAsanOptions() {
  const char* given = std::getenv("ASAN_OPTIONS");
  return given && *given ? std::string(given) + ":" : std::string();
}

struct PointsRect {
  double x, y, width, height;
};

// The frame, in window points, of the first shown view whose outline line
// holds `needle`: its frame, those of the lines it is nested in and their
// scroll offsets. Hidden and transparent subtrees are passed over.
std::optional<PointsRect> frameOf(const std::string& outline, const std::string& needle) {
  struct Level {
    std::size_t depth;
    double x, y;  // where the view's content (0,0) falls in the window
  };
  std::vector<Level> levels;
  std::istringstream lines(outline);
  const std::regex frame(R"(\((-?[\d.]+),(-?[\d.]+),([\d.]+),([\d.]+)\))");
  const std::regex offset(R"( offset=(-?[\d.]+),(-?[\d.]+))");
  std::optional<std::size_t> skipDeeperThan;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t depth = line.find_first_not_of(' ');
    std::smatch m;
    if (depth == std::string::npos || !std::regex_search(line, m, frame)) continue;
    if (skipDeeperThan && depth > *skipDeeperThan) continue;
    skipDeeperThan.reset();
    if (line.find(" hidden") != std::string::npos || line.find(" alpha=0 ") != std::string::npos ||
        line.ends_with(" alpha=0")) {
      skipDeeperThan = depth;
      continue;
    }
    while (!levels.empty() && levels.back().depth >= depth) levels.pop_back();
    double x = std::stod(m[1]), y = std::stod(m[2]);
    if (!levels.empty()) x += levels.back().x, y += levels.back().y;
    if (line.find(needle) != std::string::npos) return PointsRect{x, y, std::stod(m[3]), std::stod(m[4])};
    std::smatch o;
    if (std::regex_search(line, o, offset)) x -= std::stod(o[1]), y -= std::stod(o[2]);
    levels.push_back({depth, x, y});
  }
  return std::nullopt;
}

// The centre of what `frameOf` finds.
std::optional<std::pair<double, double>> centreOf(const std::string& outline, const std::string& needle) {
  const auto frame = frameOf(outline, needle);
  if (!frame) return std::nullopt;
  return std::make_pair(frame->x + frame->width / 2, frame->y + frame->height / 2);
}

#ifdef LUMIDOR_TESTS_DRAW
// Pixels of the rectangle from (x0, y0) to (x1, y1) that differ between two
// pictures of one size by more than `tolerance` in some channel.
long differingIn(const platform::render::Picture& a, const platform::render::Picture& b, int x0, int y0, int x1, int y1,
                 int tolerance) {
  long differing = 0;
  for (int y = std::max(0, y0); y < std::min(y1, a.height()); ++y) {
    for (int x = std::max(0, x0); x < std::min(x1, a.width()); ++x) {
      const std::uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
      for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((q >> shift) & 0xff)) > tolerance) {
          ++differing;
          break;
        }
      }
    }
  }
  return differing;
}
#endif

// The window's size in points, from its outline's first line.
std::optional<std::pair<double, double>> windowSize(const std::string& outline) {
  std::smatch m;
  if (!std::regex_search(outline, m, std::regex(R"(Window \(0,0,([\d.]+),([\d.]+)\))"))) return std::nullopt;
  return std::make_pair(std::stod(m[1]), std::stod(m[2]));
}

// The app in a window of a virtual display, driven by xdotool: the script
// the app plays only waits for what shows and prints the window's outline
// and picture at each checkpoint ("wait-for", "outline", "screenshot"); every
// touch and key comes through the window.
class DesktopWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::base::Paths::home();
    appHome_ = dir_ + "/app-home";
  }

  // Xvfb on a free display number; false (the test skipped) without the tools.
  bool startDisplay() {
    for (const char* program : {"Xvfb", "xdotool", "ffmpeg"}) {
      if (!onPath(program)) {
        skipped_ = std::string(program) + " is not installed";
        return false;
      }
    }
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    const bool started = xvfb_.start({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
                                     environmentWith({}, {}), dir_ + "/xvfb.out", dir_ + "/xvfb.err", pipeEnds[1]);
    close(pipeEnds[1]);
    if (!started) return false;
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    std::string number;
    platform::dispatch::runMainUntil(
        [&] {
          char buffer[16];
          const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
          if (got > 0) number.append(buffer, static_cast<std::size_t>(got));
          return number.find('\n') != std::string::npos || xvfb_.status().has_value();
        },
        30);
    close(pipeEnds[0]);
    if (xvfb_.status() || number.find('\n') == std::string::npos) return false;
    display_ = ":" + number.substr(0, number.find('\n'));
    x11_ = environmentWith({"DISPLAY=" + display_}, {"WAYLAND_DISPLAY"});
    return true;
  }

  // The app against the simulated middleware, playing `script`; checkpoint
  // N of the script is "outline" then "screenshot <dir>/checkpoint-N.png".
  void startApp(const std::string& script) {
    port_ = sim_.start();
    std::ofstream(dir_ + "/window.script") << script;
    ASSERT_TRUE(app_.start({lumidor_test::appProgram(), "--window", "--middleware",
                            "http://127.0.0.1:" + std::to_string(port_), "--script", dir_ + "/window.script"},
                           // The X libraries keep what they allocate until the process ends. The
                           // options the test was given stay (under a moved clock they allow the
                           // clock's preload before the sanitizer).
                           environmentWith({"LUMIDOR_HOME=" + appHome_, "DISPLAY=" + display_,
                                            "ASAN_OPTIONS=" + inheritedAsanOptions() + "detect_leaks=0:abort_on_error=1"},
                                           {"WAYLAND_DISPLAY"}),
                           dir_ + "/out.txt", dir_ + "/err.txt"));
  }

  std::string checkpointPicture(int n) const { return dir_ + "/checkpoint-" + std::to_string(n) + ".png"; }
  std::string checkpointSteps(int n) const {
    return "outline\nscreenshot " + checkpointPicture(n) + "\n";
  }

  // The window's outline at checkpoint `n` (the n-th "outline" of the
  // script, counted from 1), once its picture is written; nothing when the
  // app ended first.
  std::optional<std::string> checkpoint(int n, double timeout = 120) {
    platform::dispatch::runMainUntil([&] { return fs::exists(checkpointPicture(n)) || app_.status(); }, timeout);
    if (!fs::exists(checkpointPicture(n))) return std::nullopt;
    const std::string out = windowTestRead(dir_ + "/out.txt");
    std::vector<std::size_t> starts;
    for (std::size_t at = out.find("Window ("); at != std::string::npos; at = out.find("Window (", at + 1)) {
      if (at == 0 || out[at - 1] == '\n') starts.push_back(at);
    }
    if (starts.size() < static_cast<std::size_t>(n)) return std::nullopt;
    const std::size_t from = starts[n - 1];
    const std::size_t to = static_cast<std::size_t>(n) < starts.size() ? starts[n] : std::string::npos;
    return out.substr(from, to == std::string::npos ? std::string::npos : to - from);
  }

  bool findWindow() {
    const auto found = runToEnd({"xdotool", "search", "--sync", "--name", "^Lumidor TV$"}, x11_, dir_);
    if (!found) return false;
    window_ = found->substr(0, found->find('\n'));
    return !window_.empty();
  }

  struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
  };
  Geometry geometry() {
    Geometry g;
    const auto shell = runToEnd({"xdotool", "getwindowgeometry", "--shell", window_}, x11_, dir_);
    if (!shell) return g;
    auto value = [&](const std::string& name) {
      std::smatch m;
      std::regex_search(*shell, m, std::regex(name + "=(-?\\d+)"));
      return m.empty() ? -1 : std::stoi(m[1]);
    };
    return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
  }

  // A click on what the outline shows with `needle`, at the window's scale.
  ::testing::AssertionResult clickOn(const std::string& outline, const std::string& needle) {
    const auto at = centreOf(outline, needle);
    if (!at) return ::testing::AssertionFailure() << "nothing shows " << needle << " in\n" << outline;
    const auto points = windowSize(outline);
    const Geometry g = geometry();
    if (!points || g.width <= 0) return ::testing::AssertionFailure() << "no window size";
    const double scale = g.width / points->first;
    if (!runToEnd({"xdotool", "mousemove", "--window", window_, std::to_string(static_cast<int>(at->first * scale)),
                   std::to_string(static_cast<int>(at->second * scale)), "click", "1"},
                  x11_, dir_)) {
      return ::testing::AssertionFailure() << "xdotool failed";
    }
    return ::testing::AssertionSuccess();
  }

  // Keys and typing as the keyboard sends them (to the window under the pointer).
  bool key(const std::string& name) { return runToEnd({"xdotool", "key", name}, x11_, dir_).has_value(); }
  bool type(const std::string& text) {
    return runToEnd({"xdotool", "type", "--delay", "20", text}, x11_, dir_).has_value();
  }

  std::string log() const { return windowTestRead(appHome_ + "/Documents/LumidorTV.log"); }
  std::string errors() const { return windowTestRead(dir_ + "/err.txt"); }

  std::string dir_, appHome_, display_, window_, skipped_;
  std::vector<std::string> x11_;
  Child xvfb_;
  lumidor::sim::Middleware sim_;
  int port_ = 0;
  Child app_;
};

// Without a display, or with one named that no server answers, the app says
// so and ends with status 2 before anything else.
TEST_F(DesktopWindowTest, WithoutADisplayItSaysSoAndEndsWithStatusTwo) {
  // A display number no server holds here: neither its socket nor its lock
  // is there (a person's or another test's virtual display may hold any).
  std::string unheld;
  for (int number = 97; number < 400 && unheld.empty(); ++number) {
    const std::string n = std::to_string(number);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) && !std::filesystem::exists("/tmp/.X" + n + "-lock")) {
      unheld = ":" + n;
    }
  }
  ASSERT_FALSE(unheld.empty());
  struct Case {
    std::string display;
    std::string said;
  };
  const Case cases[] = {{"", "Neither DISPLAY nor WAYLAND_DISPLAY is set"},
                        {unheld, "No X server answers at DISPLAY=" + unheld}};
  for (const Case& c : cases) {
    // The check says it too, before a run (tools/run) empties the last
    // run's home or tells how to stop the app.
    for (const bool checkOnly : {true, false}) {
      SCOPED_TRACE((c.display.empty() ? "no DISPLAY" : "DISPLAY=" + c.display + " with no server") +
                   (checkOnly ? ", --check" : ""));
      std::vector<std::string> set = {"LUMIDOR_HOME=" + appHome_};
      if (!c.display.empty()) set.push_back("DISPLAY=" + c.display);
      std::vector<std::string> command = {lumidor_test::appProgram(), "--window"};
      if (checkOnly) command.push_back("--check");
      Child app;
      ASSERT_TRUE(app.start(command, environmentWith(set, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}),
                            dir_ + "/out.txt", dir_ + "/err.txt"));
      ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return app.status().has_value(); }, 60));
      EXPECT_EQ(app.status(), 2);
      EXPECT_EQ(windowTestRead(dir_ + "/err.txt"), "LumidorTV: --window needs a display: " + c.said + ".\n");
      EXPECT_EQ(windowTestRead(dir_ + "/out.txt"), "");
    }
  }
}

#ifdef LUMIDOR_TESTS_DRAW
// A first start, from a fresh home to the main screen, by clicks and keys
// alone: the operator's welcome notice is clicked away, the PIN typed and
// sent with Return; the window shows what the renderer draws. On the main
// screen Escape goes nowhere (never back to the PIN screen); the sign-out
// alert's Escape is its cancel button and its Return its OK; the profile's
// PIN is typed and sent with Return.
TEST_F(DesktopWindowTest, AFirstStartReachesTheMainScreenByClicksAndKeysAlone) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  const std::string question = "Do you want to sign out of this profile?";
  startApp("wait-for \"Welcome to Lumidor TV!\" 60\n" + checkpointSteps(1) +
           "wait-for \"Enter authorization PIN\" 60\n" + checkpointSteps(2) + "wait-for \"avatar button\" 120\n" +
           "wait-for \"Close all tips\" 60\n" + checkpointSteps(3) + "wait-for \"" + question + "\" 30\n" +
           checkpointSteps(4) + "wait-gone \"" + question + "\" 30\n" + checkpointSteps(5) + "wait-for \"" +
           question + "\" 30\n" + checkpointSteps(6) + "wait-for \"Marko Enter PIN\" 60\n" + checkpointSteps(7) +
           "wait-for \"avatar button\" 120\n" + checkpointSteps(8) + "quit\n");
  auto outline = checkpoint(1);
  ASSERT_TRUE(outline) << errors();
  ASSERT_TRUE(findWindow()) << "no window named Lumidor TV";
  // The notice's OK, clicked.
  ASSERT_TRUE(clickOn(*outline, "label=\"OK\""));

  outline = checkpoint(2);
  ASSERT_TRUE(outline) << "the welcome notice's OK led nowhere: " << errors();
  // The window shows the renderer's picture of the same screen.
  {
    const auto drawn = platform::render::Picture::readPNG(checkpointPicture(2));
    ASSERT_TRUE(drawn);
    const Geometry g = geometry();
    EXPECT_EQ(g.width, drawn->width());
    EXPECT_EQ(g.height, drawn->height());
    const std::string shot = dir_ + "/window.png";
    ASSERT_TRUE(runToEnd({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                          "-video_size", std::to_string(g.width) + "x" + std::to_string(g.height), "-i",
                          display_ + "+" + std::to_string(g.x) + "," + std::to_string(g.y), "-frames:v", "1", shot},
                         x11_, dir_))
        << "no screenshot";
    const auto shown = platform::render::Picture::readPNG(shot);
    ASSERT_TRUE(shown);
    const long differing = platform::render::Picture::differingPixels(*drawn, *shown, 16);
    EXPECT_GE(differing, 0);
    EXPECT_LT(differing, static_cast<long>(g.width) * g.height / 100)
        << "screenshot " << shot << ", picture " << checkpointPicture(2);
  }
  // The PIN typed into the field clicked, and sent with Return.
  ASSERT_TRUE(clickOn(*outline, "label=\"Enter authorization PIN\""));
  ASSERT_TRUE(type("482915"));
  ASSERT_TRUE(key("Return"));

  outline = checkpoint(3);
  ASSERT_TRUE(outline) << "not signed in: " << errors();
  // Escape on the main screen goes nowhere; the tips closed, the avatar's
  // sign-out alert shows over the main screen.
  ASSERT_TRUE(key("Escape"));
  ASSERT_TRUE(clickOn(*outline, "\"Close all tips\""));
  ASSERT_TRUE(clickOn(*outline, "label=\"avatar button\""));
  outline = checkpoint(4);
  ASSERT_TRUE(outline) << errors();
  EXPECT_EQ(outline->find("Enter authorization PIN"), std::string::npos) << *outline;
  // Escape is the alert's cancel button: still signed in.
  ASSERT_TRUE(key("Escape"));
  outline = checkpoint(5);
  ASSERT_TRUE(outline) << "Escape left the sign-out alert up: " << errors();
  EXPECT_NE(outline->find("label=\"avatar button\""), std::string::npos) << *outline;
  // Return is its OK: signed out to the profile list, whose PIN is typed.
  ASSERT_TRUE(clickOn(*outline, "label=\"avatar button\""));
  ASSERT_TRUE(checkpoint(6)) << errors();
  ASSERT_TRUE(key("Return"));
  outline = checkpoint(7);
  ASSERT_TRUE(outline) << "Return did not sign out: " << errors();
  ASSERT_TRUE(clickOn(*outline, "label=\"Marko Enter PIN\""));
  ASSERT_TRUE(type("1234"));
  ASSERT_TRUE(key("Return"));
  ASSERT_TRUE(checkpoint(8)) << "the profile's PIN did not sign in: " << errors();

  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return app_.status().has_value(); }, 60)) << errors();
  EXPECT_EQ(app_.status(), 0) << errors();
}

// Escape closes what lies in front first: Movies' open drop-down goes and
// Movies stays.
TEST_F(DesktopWindowTest, EscapeClosesMoviesDropDownAndMoviesStays) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  startApp(
      "wait-for \"Welcome to Lumidor TV!\" 60\npress-alert \"OK\"\n"
      "wait-for \"Enter authorization PIN\" 60\ntype \"482915\" \"Enter authorization PIN\"\ntap \"Authorize\"\n"
      "wait-for \"avatar button\" 120\nwait-for \"Close all tips\" 60\ntap \"Close all tips\"\n"
      "scroll-to \"menu item video\"\ntap \"menu item video\"\nwait-for \"All films\" 60\n"
      "tap-if-shown \"Close all tips\" 5\ntap \"All films\"\nwait-for \"Horror\" 30\n" +
      checkpointSteps(1) + "wait-gone \"Horror\" 30\n" + checkpointSteps(2) + "quit\n");
  auto outline = checkpoint(1, 270);
  ASSERT_TRUE(outline) << errors();
  ASSERT_TRUE(findWindow());
  ASSERT_TRUE(runToEnd({"xdotool", "mousemove", "--window", window_, "10", "10"}, x11_, dir_));
  ASSERT_TRUE(key("Escape"));
  outline = checkpoint(2);
  ASSERT_TRUE(outline) << "Escape left the drop-down open: " << errors();
  EXPECT_NE(outline->find("KLVODBrowse"), std::string::npos) << "Escape left Movies: " << *outline;
}

// From the player Escape goes back to the main screen it was opened from; a
// resized window lays the screens out at its new size and clicks land where
// they now show; a window the window manager destroys ends the app cleanly.
TEST_F(DesktopWindowTest, EscapeLeavesThePlayerAResizedWindowLaysOutAgainAndADestroyedOneEndsTheApp) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  const std::string question = "Do you want to sign out of this profile?";
  startApp(
      "wait-for \"Welcome to Lumidor TV!\" 60\npress-alert \"OK\"\n"
      "wait-for \"Enter authorization PIN\" 60\ntype \"482915\" \"Enter authorization PIN\"\ntap \"Authorize\"\n"
      "wait-for \"avatar button\" 120\nwait-for \"Close all tips\" 60\ntap \"Close all tips\"\n"
      "watch 1\nwait-for \"picture\" 150\n" +
      checkpointSteps(1) + "wait-gone \"picture\" 30\nwait-for \"avatar button\" 30\n" + checkpointSteps(2) +
      "wait-for \"" + question + "\" 60\n" + checkpointSteps(3) + "wait-gone \"" + question + "\" 30\n" +
      checkpointSteps(4) + "wait 600\n");
  // Signing in and the channel's first picture: under the thread checker on
  // a machine with twice its cores busy they take minutes.
  auto outline = checkpoint(1, 270);
  ASSERT_TRUE(outline) << errors();
  ASSERT_TRUE(findWindow());
  const auto firstSize = windowSize(*outline);
  ASSERT_TRUE(firstSize);
  // Escape from the player, with the pointer over the window.
  ASSERT_TRUE(runToEnd({"xdotool", "mousemove", "--window", window_, "10", "10"}, x11_, dir_));
  ASSERT_TRUE(key("Escape"));
  outline = checkpoint(2);
  ASSERT_TRUE(outline) << "Escape did not leave the player: " << errors();
  EXPECT_EQ(outline->find("Enter authorization PIN"), std::string::npos) << *outline;

  // Wider and taller: the screen takes the window's size.
  ASSERT_TRUE(runToEnd({"xdotool", "windowmove", "--sync", window_, "0", "0"}, x11_, dir_));
  const Geometry before = geometry();
  const int width = before.width + 200, height = before.height + 150;
  ASSERT_TRUE(runToEnd({"xdotool", "windowsize", window_, std::to_string(width), std::to_string(height)}, x11_, dir_));
  const double scale = static_cast<double>(before.width) / firstSize->first;
  char told[96];
  std::snprintf(told, sizeof told, "The window is now %g x %g points", width / scale, height / scale);
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return log().find(told) != std::string::npos; }, 30))
      << "no line \"" << told << "\" in the log";
  // The avatar stays at the window's top leading corner: where it was.
  ASSERT_TRUE(clickOn(*outline, "label=\"avatar button\""));
  outline = checkpoint(3);
  ASSERT_TRUE(outline) << errors();
  const auto size = windowSize(*outline);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->first, width / scale);
  EXPECT_EQ(size->second, height / scale);
  {
    // On a busy machine the window may show the new frame a little after
    // the app drew it: the screen is looked at again until it shows it.
    // The home under the alert lives on (the clock, a programme that ends
    // and the cards that follow it) after the app's picture of it was
    // written: the alert is compared pixel for pixel, and what the window
    // grew by only as drawn, not left black or stale (a frame of the old
    // size would leave it so nearly whole).
    const Geometry g = geometry();
    const std::string shot = dir_ + "/resized.png";
    const auto drawn = platform::render::Picture::readPNG(checkpointPicture(3));
    ASSERT_TRUE(drawn);
    const auto alert = frameOf(*outline, "AlertView (");
    ASSERT_TRUE(alert) << *outline;
    const double pixels = static_cast<double>(drawn->width()) / size->first;
    const int ax0 = static_cast<int>(alert->x * pixels), ay0 = static_cast<int>(alert->y * pixels);
    const int ax1 = static_cast<int>((alert->x + alert->width) * pixels);
    const int ay1 = static_cast<int>((alert->y + alert->height) * pixels);
    const long alertAllowed = static_cast<long>(ax1 - ax0) * (ay1 - ay0) / 100;
    const long grown = static_cast<long>(g.width) * g.height - static_cast<long>(before.width) * before.height;
    long alertDiffering = -1, grownDiffering = -1;
    platform::dispatch::runMainUntil(
        [&] {
          if (!runToEnd({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                         "-video_size", std::to_string(g.width) + "x" + std::to_string(g.height), "-i",
                         display_ + "+" + std::to_string(g.x) + "," + std::to_string(g.y), "-frames:v", "1", shot},
                        x11_, dir_)) {
            return false;
          }
          const auto shown = platform::render::Picture::readPNG(shot);
          if (!shown || shown->width() != drawn->width() || shown->height() != drawn->height()) return false;
          alertDiffering = differingIn(*drawn, *shown, ax0, ay0, ax1, ay1, 16);
          grownDiffering = differingIn(*drawn, *shown, before.width, 0, g.width, g.height, 16) +
                           differingIn(*drawn, *shown, 0, before.height, before.width, g.height, 16);
          return alertDiffering < alertAllowed && grownDiffering < grown / 2;
        },
        60);
    EXPECT_GE(alertDiffering, 0) << "no screenshot of the window at its new size";
    EXPECT_LT(alertDiffering, alertAllowed) << "screenshot " << shot << ", picture " << checkpointPicture(3);
    EXPECT_LT(grownDiffering, grown / 2) << "screenshot " << shot << ", picture " << checkpointPicture(3);
  }
  // The alert's Cancel, centred in the new size, clicked where it shows now.
  ASSERT_TRUE(clickOn(*outline, "label=\"Cancel\""));
  ASSERT_TRUE(checkpoint(4)) << "the click missed the alert's Cancel after the resize: " << errors();

  // The window manager destroys the window: the app ends, without an X error.
  ASSERT_TRUE(runToEnd({"xdotool", "windowclose", window_}, x11_, dir_));
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return app_.status().has_value(); }, 60)) << errors();
  EXPECT_EQ(app_.status(), 0) << errors();
  EXPECT_EQ(errors().find("X Error"), std::string::npos) << errors();
}
// A frame shows the views laid out: the first frame of a button added this
// turn draws its title inside it (the tips' close button drew "Close all
// tips" from its corner and past its edge until its layout pass came).
// Frames are stepped by hand: no layout pass of the run loop runs between.
TEST_F(DesktopWindowTest, TheFirstFrameOfAButtonDrawsItsTitleInsideIt) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  namespace ui = platform::ui;
  setenv("DISPLAY", display_.c_str(), 1);
  ui::Screen::mainScreen().setBoundsSize({667, 375});
  const ui::Color black = ui::Color::blackColor();
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  root->view()->setBackgroundColor(black);
  std::string problem;
#if defined(__SANITIZE_ADDRESS__)
  // SDL and the libraries it loads and unloads again keep allocations the
  // leak checker cannot follow once they are gone; the window's leaks of
  // our own are the app's window tests' to find.
  __lsan::ScopedDisabler untracked;
#endif
  auto desktop = platform::window::DesktopWindow::open("Lumidor TV", &problem);
  ASSERT_TRUE(desktop) << problem;
  desktop->start([] {});
  // The window looks for a change at its own pace: turns until it draws.
  auto nextFrame = [&] {
    const long before = desktop->framesShown();
    for (int turn = 0; turn < 1000 && desktop->framesShown() == before; ++turn) desktop->tickNow();
    return desktop->framesShown() > before;
  };
  ASSERT_TRUE(nextFrame());
  // Narrower than its title: laid out, the title is cut to the button.
  const ui::Rect frame(100, 100, 70, 40);
  auto button = std::make_shared<ui::Button>(ui::ButtonType::custom, frame);
  button->setTitle("Close all tips", ui::ControlStateNormal);
  button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  root->view()->addSubview(button);
  ASSERT_TRUE(nextFrame());
  const auto& picture = desktop->lastDrawnViews();
  EXPECT_GT(picture.inkIn(frame, black), 0) << "no title in the button";
  EXPECT_EQ(picture.inkIn(ui::Rect(frame.maxX() + 1, 80, 200, 80), black), 0) << "the title drawn past the button's edge";
  desktop.reset();
  unsetenv("DISPLAY");
}

// What comes while a frame is drawn is taken in the same turn: a click's
// release that waited behind a slow frame (a busy machine) ends the click
// before the run loop's other timers (a long press's) can come.
TEST_F(DesktopWindowTest, AReleaseThatCameWhileAFrameDrewEndsTheClickInTheSameTurn) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  namespace ui = platform::ui;
  setenv("DISPLAY", display_.c_str(), 1);
  ui::Screen::mainScreen().setBoundsSize({667, 375});
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  // A view whose next layout (part of drawing a frame) runs a block once.
  struct OnLayout : ui::View {
    using ui::View::View;
    std::function<void()> block;
    void layoutSubviews() override {
      if (auto run = std::exchange(block, nullptr)) run();
    }
  };
  auto onLayout = std::make_shared<OnLayout>(ui::Rect(0, 0, 10, 10));
  auto button = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect(100, 100, 120, 60));
  root->view()->addSubview(onLayout);
  root->view()->addSubview(button);
  std::string problem;
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler untracked;  // as in the test above
#endif
  auto desktop = platform::window::DesktopWindow::open("Lumidor TV", &problem);
  ASSERT_TRUE(desktop) << problem;
  desktop->start([] {});
  for (int turn = 0; turn < 1000 && desktop->framesShown() == 0; ++turn) desktop->tickNow();
  const double scale = ui::Screen::mainScreen().scale() > 0 ? ui::Screen::mainScreen().scale() : 1;
  auto mouse = [scale](Uint32 type) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = static_cast<int>(160 * scale);
    event.button.y = static_cast<int>(130 * scale);
    SDL_PushEvent(&event);
  };
  bool clicked = false;
  button->addTarget(
      button.get(), [&](ui::Control&, const ui::Event*) { clicked = true; }, ui::ControlEventTouchUpInside);
  // The press changes what shows; the release comes while that is drawn.
  button->addTarget(
      button.get(),
      [&](ui::Control&, const ui::Event*) {
        onLayout->block = [&] { mouse(SDL_MOUSEBUTTONUP); };
        onLayout->setNeedsLayout();
      },
      ui::ControlEventTouchDown);
  mouse(SDL_MOUSEBUTTONDOWN);
  desktop->tickNow();
  EXPECT_TRUE(clicked) << "the release waited for the next turn";
  desktop.reset();
  unsetenv("DISPLAY");
}
// The wheel moves the scroll view under the pointer where the turn came,
// whatever the mouse did after it.
TEST_F(DesktopWindowTest, TheWheelScrollsTheListUnderThePointerWhereItTurned) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  namespace ui = platform::ui;
  setenv("DISPLAY", display_.c_str(), 1);
  ui::Screen::mainScreen().setBoundsSize({667, 375});
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto list = std::make_shared<ui::ScrollView>(ui::Rect(300, 100, 200, 200));
  list->setContentSize({200, 1000});
  root->view()->addSubview(list);
  std::string problem;
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler untracked;  // as in the tests above
#endif
  auto desktop = platform::window::DesktopWindow::open("Lumidor TV", &problem);
  ASSERT_TRUE(desktop) << problem;
  desktop->start([] {});
  for (int turn = 0; turn < 1000 && desktop->framesShown() == 0; ++turn) desktop->tickNow();
  const double scale = ui::Screen::mainScreen().scale() > 0 ? ui::Screen::mainScreen().scale() : 1;
  auto turn = [scale](int notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    event.wheel.mouseX = static_cast<int>(400 * scale);
    event.wheel.mouseY = static_cast<int>(200 * scale);
    SDL_PushEvent(&event);
  };
  // The pointer itself has since gone to the window's corner, off the list.
  SDL_WarpMouseGlobal(0, 0);
  SDL_PumpEvents();
  turn(-2);  // towards the person: the list moves on
  desktop->tickNow();
  EXPECT_GT(list->contentOffset().y, 0) << window->outline();
  const double moved = list->contentOffset().y;
  turn(1);
  desktop->tickNow();
  EXPECT_LT(list->contentOffset().y, moved);
  EXPECT_GE(list->contentOffset().y, 0);
  desktop.reset();
  unsetenv("DISPLAY");
}

// Past the end of a list that lies on a page of a paging row (the live
// player's channel panel), further notches move nothing: the row stays on
// its page (it slid aside by a notch each and stayed there).
TEST_F(DesktopWindowTest, TheWheelPastAListsEndLeavesThePagesItLiesOnInPlace) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  namespace ui = platform::ui;
  setenv("DISPLAY", display_.c_str(), 1);
  ui::Screen::mainScreen().setBoundsSize({667, 375});
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto pages = std::make_shared<ui::ScrollView>(ui::Rect(300, 100, 200, 200));
  pages->setPagingEnabled(true);
  pages->setContentSize({400, 200});
  pages->setContentOffset({200, 0}, false);
  auto list = std::make_shared<ui::ScrollView>(ui::Rect(200, 0, 200, 200));
  list->setContentSize({200, 400});
  pages->addSubview(list);
  root->view()->addSubview(pages);
  std::string problem;
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler untracked;  // as in the tests above
#endif
  auto desktop = platform::window::DesktopWindow::open("Lumidor TV", &problem);
  ASSERT_TRUE(desktop) << problem;
  desktop->start([] {});
  for (int turn = 0; turn < 1000 && desktop->framesShown() == 0; ++turn) desktop->tickNow();
  const double scale = ui::Screen::mainScreen().scale() > 0 ? ui::Screen::mainScreen().scale() : 1;
  auto turn = [scale](int notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    event.wheel.mouseX = static_cast<int>(400 * scale);
    event.wheel.mouseY = static_cast<int>(200 * scale);
    SDL_PushEvent(&event);
  };
  for (const int notch : {-1, 1}) {  // towards the person, then away
    for (int i = 0; i < 12; ++i) {
      turn(notch);
      desktop->tickNow();
      ASSERT_EQ(pages->contentOffset().x, 200) << "after " << i + 1 << " notches\n" << window->outline();
    }
    EXPECT_EQ(list->contentOffset().y, notch < 0 ? 200 : 0) << window->outline();
  }
  desktop.reset();
  unsetenv("DISPLAY");
}

// A long press on the player's picture opens the device picker only for a
// finger still down when its time is up. The picture's taps hold the lift
// back until a double tap is ruled out, so a click held a quarter second
// has ended, unseen by the screen, when the long press is due. The mouse
// comes through the window as SDL gives it; the clock is the test's.
TEST_F(DesktopWindowTest, OnlyAPressStillHeldWhenItsTimeIsUpOpensThePlayersDevicePicker) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  namespace ui = platform::ui;
  setenv("DISPLAY", display_.c_str(), 1);
  auto clock = std::make_shared<platform::base::ManualClock>();
  platform::base::Clock::setCurrent(clock);
  ui::Screen::mainScreen().setBoundsSize({667, 375});
  auto window = std::make_shared<ui::Window>();
  auto screen = std::make_shared<lumidor::KLBasePlayerViewController>(std::nullopt);
  window->setRootViewController(screen);
  window->makeKeyAndVisible();
  ui::UIDriver driver(window);
  driver.settle();
  // The picture, with the taps the player puts on it.
  auto picture = std::make_shared<ui::View>(ui::Rect());
  screen->mediaPlayerManagerDidInitializeWithPlayerView(picture);
  driver.settle();
  std::string problem;
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler untracked;  // as in the tests above
#endif
  auto desktop = platform::window::DesktopWindow::open("Lumidor TV", &problem);
  ASSERT_TRUE(desktop) << problem;
  desktop->start([] {});
  for (int turn = 0; turn < 1000 && desktop->framesShown() == 0; ++turn) desktop->tickNow();
  const double scale = ui::Screen::mainScreen().scale() > 0 ? ui::Screen::mainScreen().scale() : 1;
  // In the picture, clear of the bars and buttons over it.
  auto mouse = [scale](Uint32 type) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = static_cast<int>(330 * scale);
    event.button.y = static_cast<int>(170 * scale);
    SDL_PushEvent(&event);
  };
  struct Case {
    double held;
    bool picker;
  };
  for (const Case c : {Case{0.25, false}, Case{0.15, false}, Case{0.45, false}, Case{0.7, true}}) {
    SCOPED_TRACE("held " + std::to_string(c.held) + " s");
    ASSERT_FALSE(screen->flingView());
    ASSERT_EQ(window->hitTest(ui::Point(330, 170), nullptr), picture) << window->outline();
    mouse(SDL_MOUSEBUTTONDOWN);
    desktop->tickNow();
    driver.advanceBy(c.held);
    mouse(SDL_MOUSEBUTTONUP);
    desktop->tickNow();
    // Past the double tap's wait and the long press's time.
    driver.advanceBy(1.0);
    desktop->tickNow();
    EXPECT_EQ(screen->flingView() != nullptr, c.picker) << window->outline();
    EXPECT_FALSE(screen->longPressTimer()) << "a timer is left";
    if (screen->flingView()) screen->closeFlingView();
    driver.advanceBy(1.0);
  }
  desktop.reset();
  screen->exitPlayer();
  window->setRootViewController(nullptr);
  platform::base::Clock::setCurrent(nullptr);
  unsetenv("DISPLAY");
}

// A quick flick by mouse back to a list's start: the release comes a few
// milliseconds after the last motion, at its point, and the list is thrown
// to its start (the menu bar's row after a flick back rested with Home under
// the avatar and a gap before the next item). A mouse that stood still
// before its release leaves the list where it was let go.
TEST_F(DesktopWindowTest, AQuickFlickByMouseThrowsTheListAndAStillReleaseLeavesItWhereItWas) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  namespace ui = platform::ui;
  setenv("DISPLAY", display_.c_str(), 1);
  auto clock = std::make_shared<platform::base::ManualClock>();
  platform::base::Clock::setCurrent(clock);
  ui::Screen::mainScreen().setBoundsSize({480, 320});
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto list = std::make_shared<ui::ScrollView>(ui::Rect(50, 0, 300, 50));
  list->setContentSize({720, 50});
  root->view()->addSubview(list);
  ui::UIDriver driver(window);
  driver.settle();
  std::string problem;
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler untracked;  // as in the tests above
#endif
  auto desktop = platform::window::DesktopWindow::open("Lumidor TV", &problem);
  ASSERT_TRUE(desktop) << problem;
  desktop->start([] {});
  for (int turn = 0; turn < 1000 && desktop->framesShown() == 0; ++turn) desktop->tickNow();
  const double scale = ui::Screen::mainScreen().scale() > 0 ? ui::Screen::mainScreen().scale() : 1;
  auto push = [&](Uint32 type, double x) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
      event.motion.state = SDL_BUTTON_LMASK;
      event.motion.x = static_cast<int>(x * scale);
      event.motion.y = static_cast<int>(25 * scale);
    } else {
      event.button.button = SDL_BUTTON_LEFT;
      event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      event.button.clicks = 1;
      event.button.x = static_cast<int>(x * scale);
      event.button.y = static_cast<int>(25 * scale);
    }
    SDL_PushEvent(&event);
    desktop->tickNow();
  };
  struct Case {
    const char* name;
    double stillFor;  // between the last motion and the release
    bool thrown;
  };
  for (const Case c : {Case{"released at once", 0.005, true}, Case{"held still first", 0.5, false}}) {
    SCOPED_TRACE(c.name);
    list->setContentOffset({420, 0});
    push(SDL_MOUSEBUTTONDOWN, 100);
    for (int i = 1; i <= 4; ++i) {
      clock->advance(0.01);
      push(SDL_MOUSEMOTION, 100 + 40 * i);
    }
    const double letGo = list->contentOffset().x;
    ASSERT_LT(letGo, 420) << "the drag did not move the list";
    clock->advance(c.stillFor);
    push(SDL_MOUSEBUTTONUP, 260);
    driver.runUntil([&] { return !list->isDecelerating() && !list->isScrollAnimating(); }, 10);
    EXPECT_EQ(list->contentOffset().x, c.thrown ? 0 : letGo);
  }
  desktop.reset();
  window->setRootViewController(nullptr);
  platform::base::Clock::setCurrent(nullptr);
  unsetenv("DISPLAY");
}

// A flick on a busy machine: its moves and release are read in one late
// turn, or the release a slow frame after the moves. The touches are timed
// by the X server's time of each event, which SDL passes on raw just before
// it: the list is thrown as fast as the mouse moved (read by when a turn got
// to them, the moves came at one instant and the release seemed to follow a
// stop, so the list stayed where it was let go). A mouse the server saw
// stand still before its release still throws nothing.
TEST_F(DesktopWindowTest, AFlickReadLateIsTimedByWhenTheMouseMoved) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  namespace ui = platform::ui;
  setenv("DISPLAY", display_.c_str(), 1);
  auto clock = std::make_shared<platform::base::ManualClock>();
  platform::base::Clock::setCurrent(clock);
  ui::Screen::mainScreen().setBoundsSize({480, 320});
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto list = std::make_shared<ui::ScrollView>(ui::Rect(50, 0, 300, 50));
  list->setContentSize({720, 50});
  root->view()->addSubview(list);
  ui::UIDriver driver(window);
  driver.settle();
  std::string problem;
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler untracked;  // as in the tests above
#endif
  auto desktop = platform::window::DesktopWindow::open("Lumidor TV", &problem);
  ASSERT_TRUE(desktop) << problem;
  desktop->start([] {});
  for (int turn = 0; turn < 1000 && desktop->framesShown() == 0; ++turn) desktop->tickNow();
  const double scale = ui::Screen::mainScreen().scale() > 0 ? ui::Screen::mainScreen().scale() : 1;
  // An X event and the SDL event it becomes, queued for the next turn.
  std::vector<std::shared_ptr<void>> raw;
  auto push = [&](Uint32 type, double x, unsigned long serverMilliseconds) {
    raw.push_back(lumidor_test::pushRawXPointerEvent(type, serverMilliseconds));
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
      event.motion.state = SDL_BUTTON_LMASK;
      event.motion.x = static_cast<int>(x * scale);
      event.motion.y = static_cast<int>(25 * scale);
    } else {
      event.button.button = SDL_BUTTON_LEFT;
      event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      event.button.clicks = 1;
      event.button.x = static_cast<int>(x * scale);
      event.button.y = static_cast<int>(25 * scale);
    }
    SDL_PushEvent(&event);
  };
  struct Case {
    const char* name;
    double slowFrame;            // seconds the app's turn took between the moves and the release
    unsigned long releasedAfter;  // the server's milliseconds from the last move to the release
    bool thrown;
  };
  unsigned long server = 5000000;
  for (const Case c : {Case{"all in one turn", 0, 5, true}, Case{"the release a slow frame later", 0.3, 5, true},
                       Case{"held still first", 0.3, 500, false}}) {
    SCOPED_TRACE(c.name);
    list->setContentOffset({420, 0});
    server += 10000;
    push(SDL_MOUSEBUTTONDOWN, 100, server);
    for (int i = 1; i <= 4; ++i) push(SDL_MOUSEMOTION, 100 + 40 * i, server + 10 * i);
    if (c.slowFrame > 0) {
      desktop->tickNow();
      clock->advance(c.slowFrame);
    }
    push(SDL_MOUSEBUTTONUP, 260, server + 40 + c.releasedAfter);
    desktop->tickNow();
    const double letGo = list->contentOffset().x;
    ASSERT_LT(letGo, 420) << "the drag did not move the list";
    driver.runUntil([&] { return !list->isDecelerating() && !list->isScrollAnimating(); }, 10);
    EXPECT_EQ(list->contentOffset().x, c.thrown ? 0 : letGo);
    raw.clear();
  }
  desktop.reset();
  window->setRootViewController(nullptr);
  platform::base::Clock::setCurrent(nullptr);
  unsetenv("DISPLAY");
}

// The keys a person edits a desktop field with, as SDL hands them over:
// Ctrl+A then typing replaces the text (a PIN of four stays four), Ctrl+U
// clears, Shift+Home then Delete clears, Ctrl+Backspace takes the whole of
// a secure PIN or the last word of a text.
TEST_F(DesktopWindowTest, CtrlASelectsAllCtrlUClearsCtrlBackspaceDeletesAWordAndTheArrowsMoveTheCaret) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  namespace ui = platform::ui;
  setenv("DISPLAY", display_.c_str(), 1);
  ui::Screen::mainScreen().setBoundsSize({667, 375});
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto field = std::make_shared<ui::TextField>(ui::Rect(100, 100, 200, 40));
  root->view()->addSubview(field);
  std::string problem;
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler untracked;  // as in the tests above
#endif
  auto desktop = platform::window::DesktopWindow::open("Lumidor TV", &problem);
  ASSERT_TRUE(desktop) << problem;
  desktop->start([] {});
  auto key = [&](SDL_Keycode code, Uint16 mod) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = code;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
    desktop->tickNow();
  };
  auto type = [&](const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    SDL_PushEvent(&event);
    desktop->tickNow();
  };
  field->setSecureTextEntry(true);
  ASSERT_TRUE(field->becomeFirstResponder());
  type("1234");
  key(SDLK_a, KMOD_LCTRL);
  type("1234");
  EXPECT_EQ(field->text(), "1234") << "typing after Ctrl+A did not replace the PIN";
  EXPECT_EQ(field->displayedText(), "\u2022\u2022\u2022\u2022");
  key(SDLK_BACKSPACE, KMOD_LCTRL);
  EXPECT_EQ(field->text(), "") << "Ctrl+Backspace left some of the PIN";
  field->setSecureTextEntry(false);
  type("two words");
  key(SDLK_BACKSPACE, KMOD_LCTRL);
  EXPECT_EQ(field->text(), "two ");
  key(SDLK_u, KMOD_LCTRL);
  EXPECT_EQ(field->text(), "");
  type("again");
  key(SDLK_HOME, KMOD_LSHIFT);
  key(SDLK_DELETE, KMOD_NONE);
  EXPECT_EQ(field->text(), "");
  type("ab");
  key(SDLK_BACKSPACE, KMOD_NONE);
  EXPECT_EQ(field->text(), "a") << "a plain Backspace takes one character";
  key(SDLK_a, KMOD_NONE);  // a plain "a" is text, not a command
  EXPECT_EQ(field->text(), "a");
  // The arrows move the caret, with Shift the selection.
  type("c");
  key(SDLK_LEFT, KMOD_NONE);
  type("b");
  EXPECT_EQ(field->text(), "abc") << "typed after Left did not go in before the last letter";
  key(SDLK_LEFT, KMOD_NONE);
  key(SDLK_LEFT, KMOD_LSHIFT);
  type("X");
  EXPECT_EQ(field->text(), "Xbc") << "Shift+Left did not select the letter before the caret";
  key(SDLK_RIGHT, KMOD_NONE);
  key(SDLK_BACKSPACE, KMOD_NONE);
  EXPECT_EQ(field->text(), "Xc");
  desktop.reset();
  unsetenv("DISPLAY");
}
// The share sheet shows its destinations and Cancel in the window, and the
// window's own clicks and keys close it: Escape, a click outside its box and
// Cancel close it not completed, a click on a destination completes it with
// that one; the screen under it takes clicks again once it is gone.
TEST_F(DesktopWindowTest, TheShareSheetIsDrawnAndClosesByEscapeAClickOutsideOrItsCancel) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  namespace ui = platform::ui;
  setenv("DISPLAY", display_.c_str(), 1);
  ui::Screen::mainScreen().setBoundsSize({667, 375});
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  root->view()->setBackgroundColor(ui::Color::whiteColor());
  int underTaps = 0;
  auto under = ui::Button::buttonWithType(ui::ButtonType::system);
  under->setFrame(ui::Rect(20, 20, 120, 40));
  under->setTitle(std::string("Under"), ui::ControlStateNormal);
  under->setAccessibilityLabel("Under");
  under->addTarget(nullptr, [&](ui::Control&, const ui::Event*) { ++underTaps; }, ui::ControlEventTouchUpInside);
  root->view()->addSubview(under);
  std::string problem;
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler untracked;  // as in the tests above
#endif
  auto desktop = platform::window::DesktopWindow::open("Lumidor TV", &problem);
  ASSERT_TRUE(desktop) << problem;
  desktop->start([] {});
  ASSERT_TRUE(findWindow());
  const double scale = ui::Screen::mainScreen().scale() > 0 ? ui::Screen::mainScreen().scale() : 1;
  auto clickAt = [&](ui::Point at) {
    return runToEnd({"xdotool", "mousemove", "--window", window_, std::to_string(static_cast<int>(at.x * scale)),
                     std::to_string(static_cast<int>(at.y * scale)), "click", "1"},
                    x11_, dir_)
        .has_value();
  };
  auto middleOf = [&](const std::string& label) {
    auto view = ui::UIDriver(window).findByLabel(label);
    return view ? view->convertRectToView(view->bounds(), nullptr).mid() : ui::Point(-1, -1);
  };
  struct Way {
    const char* how;
    bool byKey;
    std::string target;  // what is clicked, or the key
    std::optional<std::string> chosen;
  };
  const Way ways[] = {
      {"Escape", true, "Escape", std::nullopt},
      {"a click outside", false, "share sheet backdrop", std::nullopt},
      {"Cancel", false, "Cancel", std::nullopt},
      {"a destination", false, "Mail", std::string(ui::ActivityTypeMail)},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    auto sheet = ui::ActivityViewController::initWithActivityItems({platform::base::Any(std::string("a film"))});
    std::optional<std::pair<std::optional<std::string>, bool>> ended;
    sheet->setCompletionWithItemsHandler([&](const auto& type, bool completed, const auto&, const auto&) {
      ended = std::make_pair(type, completed);
    });
    auto shown = [&] { return sheet->viewIfLoaded() && sheet->viewIfLoaded()->window() == window; };
    root->presentViewController(sheet, false);
    const long drawn = desktop->viewsDrawn();
    platform::dispatch::runMainUntil([&] { return desktop->viewsDrawn() > drawn && shown(); }, 30);
    ASSERT_TRUE(shown());
#ifdef LUMIDOR_TESTS_DRAW
    // The box of destinations is drawn over the dimmed screen: light where
    // the box stands, the screen's white dimmed above it.
    const auto& picture = desktop->lastDrawnViews();
    auto boxView = ui::UIDriver(window).findByLabel("share sheet");
    ASSERT_TRUE(boxView);
    const ui::Rect box = boxView->convertRectToView(boxView->bounds(), nullptr);
    auto whiteness = [&](double x, double y) {
      return (picture.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)) >> 8) & 0xff;
    };
    EXPECT_GT(whiteness(box.minX() + 16, box.minY() + 8), 0xe8u) << "no box drawn";
    EXPECT_LT(whiteness(box.midX(), 5), 0xe0u) << "the screen under the sheet is not dimmed";
#endif
    for (const char* shown : {"Message", "Mail", "Copy", "Cancel"}) {
      EXPECT_TRUE(ui::UIDriver(window).findByLabel(shown)) << shown << " missing\n" << window->outline();
    }
    if (way.byKey) {
      ASSERT_TRUE(runToEnd({"xdotool", "mousemove", "--window", window_, "10", "10"}, x11_, dir_));
      ASSERT_TRUE(key(way.target));
    } else {
      // Outside the box: above it, over the dimmed screen.
      const ui::Point at = way.target == "share sheet backdrop" ? ui::Point(333, 20) : middleOf(way.target);
      ASSERT_TRUE(clickAt(at));
    }
    platform::dispatch::runMainUntil([&] { return ended.has_value() && !shown(); }, 30);
    ASSERT_TRUE(ended) << window->outline();
    EXPECT_EQ(ended->first, way.chosen);
    EXPECT_EQ(ended->second, way.chosen.has_value());
    EXPECT_FALSE(root->presentedViewController());
  }
  // The screen under it takes a click again.
  ASSERT_TRUE(clickAt(middleOf("Under")));
  platform::dispatch::runMainUntil([&] { return underTaps > 0; }, 30);
  EXPECT_EQ(underTaps, 1);
  desktop.reset();
  unsetenv("DISPLAY");
}

// A stream whose picture is one colour, a new picture each time it is given one.
class OneColourPictures : public platform::media::EngineSession {
 public:
  void show(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    auto frame = std::make_shared<platform::media::VideoFrame>();
    frame->width = 32, frame->height = 18, frame->stride = 32 * 4;
    for (int i = 0; i < 32 * 18; ++i) frame->pixels.insert(frame->pixels.end(), {blue, green, red, 0});
    frame->serial = ++serial_;
    std::lock_guard lock(mutex_);
    frames_.put(frame);
  }
  void load(std::function<void()> whenLoaded) override {
    if (whenLoaded) whenLoaded();
  }
  platform::media::EngineState state() const override {
    platform::media::EngineState s;
    s.load = platform::media::EngineState::Load::loaded;
    s.live = true;
    s.videoSize = platform::ui::Size(32, 18);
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
    std::lock_guard lock(mutex_);
    return frames_.latest();
  }
  platform::media::VideoFramePtr frameAfter(std::uint64_t serial) const override {
    std::lock_guard lock(mutex_);
    return frames_.after(serial);
  }

 private:
  mutable std::mutex mutex_;
  platform::media::RecentFrames frames_;
  std::uint64_t serial_ = 0;
};

// A window over a stream of one-colour pictures on the test's display: a
// black root with the player's layer over all of it (667 x 375 points), what
// the window presented at a point, and the window's turns until it presents
// a new picture.
struct StreamInWindow {
  std::shared_ptr<OneColourPictures> session = std::make_shared<OneColourPictures>();
  platform::media::PlayerPtr player;
  std::shared_ptr<platform::ui::Window> window;
  std::shared_ptr<platform::ui::ViewController> root;
  std::unique_ptr<platform::window::DesktopWindow> desktop;
  SDL_Window* shown = nullptr;

  ~StreamInWindow() {
    if (player) player->pause();
    desktop.reset();
    auto& factory = platform::media::MediaEngineFactory::shared();
    factory.setSessionMaker(nullptr);
    factory.setKind(platform::media::MediaEngineKind::scripted);
    unsetenv("DISPLAY");
  }

  void open(const std::string& display) {
    namespace ui = platform::ui;
    namespace media = platform::media;
    setenv("DISPLAY", display.c_str(), 1);
    ui::Screen::mainScreen().setBoundsSize({667, 375});
    session->show(255, 0, 0);
    auto& factory = media::MediaEngineFactory::shared();
    factory.setKind(media::MediaEngineKind::mpv);
    factory.setSessionMaker([session = session](const platform::net::URL&) { return session; });
    auto item = media::PlayerItem::playerItemWithURL(*platform::net::URL::parse("http://127.0.0.1/live.m3u8"));
    player = media::Player::playerWithPlayerItem(item);
    player->play();
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return item->status() == media::PlayerItem::Status::ReadyToPlay; }, 30));
    window = std::make_shared<ui::Window>();
    root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->setBackgroundColor(ui::Color::blackColor());
    auto layer = media::PlayerLayer::playerLayerWithPlayer(player);
    layer->setFrame(ui::Rect(0, 0, 667, 375));
    root->view()->layer()->addSublayer(layer);
  }

  void start() {
    std::string problem;
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler untracked;  // as in the tests above
#endif
    desktop = platform::window::DesktopWindow::open("Lumidor TV", &problem);
    ASSERT_TRUE(desktop) << problem;
    desktop->start([] {});
    for (Uint32 id = 1; id < 1000; ++id) {
      if (SDL_Window* w = SDL_GetWindowFromID(id)) shown = w;
    }
    ASSERT_TRUE(shown);
  }

  // As 0xRRGGBB; the point in points.
  unsigned colourAt(double x, double y) const {
    SDL_Surface* surface = SDL_GetWindowSurface(shown);
    if (!surface || surface->format->BytesPerPixel != 4) return ~0u;
    const int scale = static_cast<int>(platform::ui::Screen::mainScreen().scale());
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + static_cast<int>(y * scale) * surface->pitch;
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(reinterpret_cast<const Uint32*>(row)[static_cast<int>(x * scale)], surface->format, &r, &g, &b);
    return (unsigned(r) << 16) | (unsigned(g) << 8) | b;
  }

  bool nextPicture() {
    const long before = desktop->videoFramesShown();
    for (int turn = 0; turn < 1000 && desktop->videoFramesShown() == before; ++turn) desktop->tickNow();
    return desktop->videoFramesShown() > before;
  }
};

// Each new picture of a stream is presented alone, with what the views draw
// over it: the views show over the new picture where they stand (also after
// they moved), and the picture shows where they are clear.
TEST_F(DesktopWindowTest, ANewPictureShowsUnderTheViewsOverItAndWhereTheyAreClear) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  namespace ui = platform::ui;
  StreamInWindow stream;
  ASSERT_NO_FATAL_FAILURE(stream.open(display_));
  auto badge = std::make_shared<ui::View>(ui::Rect(100, 100, 100, 50));
  badge->setBackgroundColor(ui::Color::whiteColor());
  stream.root->view()->addSubview(badge);
  ASSERT_NO_FATAL_FAILURE(stream.start());
  auto& desktop = stream.desktop;
  auto colourAt = [&](double x, double y) { return stream.colourAt(x, y); };
  auto nextPicture = [&] { return stream.nextPicture(); };
  auto& session = stream.session;
  ASSERT_TRUE(nextPicture());
  session->show(0, 255, 0);
  ASSERT_TRUE(nextPicture());
  EXPECT_EQ(colourAt(150, 125), 0xffffffu) << "the view over the picture is gone";
  EXPECT_EQ(colourAt(400, 300), 0x00ff00u) << "the new picture is not shown";
  badge->setFrame(ui::Rect(300, 200, 100, 50));
  for (int turn = 0; turn < 1000 && desktop->lastDrawnViews().colorAt(ui::Point(350, 225)) != ui::Color::whiteColor();
       ++turn) {
    desktop->tickNow();
  }
  session->show(0, 0, 255);
  ASSERT_TRUE(nextPicture());
  EXPECT_EQ(colourAt(150, 125), 0x0000ffu) << "where the view was, the picture is not shown";
  EXPECT_EQ(colourAt(350, 225), 0xffffffu) << "the moved view is not over the picture";
  EXPECT_EQ(colourAt(600, 50), 0x0000ffu);
}

// Pictures made faster than the window's frames (its frames came late) are
// each shown, in the order they were made, one a frame; more than the
// stream keeps show the ones kept.
TEST_F(DesktopWindowTest, PicturesMadeBetweenTwoFramesAreShownInTurn) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  StreamInWindow stream;
  ASSERT_NO_FATAL_FAILURE(stream.open(display_));
  ASSERT_NO_FATAL_FAILURE(stream.start());
  ASSERT_TRUE(stream.nextPicture());
  ASSERT_EQ(stream.colourAt(300, 200), 0xff0000u);
  struct Case {
    std::vector<unsigned> made;   // between two frames, as 0xRRGGBB
    std::vector<unsigned> shown;  // one a frame, from the next on
  };
  const Case cases[] = {
      {{0x00ff00, 0x0000ff}, {0x00ff00, 0x0000ff}},
      {{0xffff00, 0x00ffff, 0xff00ff}, {0xffff00, 0x00ffff, 0xff00ff}},
      {{0x800000, 0x008000, 0x000080, 0x808000, 0x008080, 0x800080}, {0x000080, 0x808000, 0x008080, 0x800080}},
  };
  for (const auto& c : cases) {
    for (unsigned colour : c.made) stream.session->show(std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour));
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      const long before = stream.desktop->videoFramesShown();
      stream.desktop->tickNow();
      EXPECT_EQ(stream.desktop->videoFramesShown(), before + 1) << "picture " << i << " of " << c.made.size();
      EXPECT_EQ(stream.colourAt(300, 200), c.shown[i]) << "picture " << i << " of " << c.made.size();
    }
    const long before = stream.desktop->videoFramesShown();
    stream.desktop->tickNow();
    EXPECT_EQ(stream.desktop->videoFramesShown(), before) << "a picture shown twice";
  }
}

// A panel over everything whose layer rasterises slides over the stream by
// its kept picture: a move costs the window no drawing of its views, the
// panel shows where it went and the picture where it was, a new picture
// shows under it, a change inside it draws it alone, and a change outside
// it (or a move off whole pixels) draws the views again.
TEST_F(DesktopWindowTest, APanelKeptApartMovesOverTheStreamWithoutTheViewsDrawnAgain) {
  if (!startDisplay()) GTEST_SKIP() << skipped_;
  namespace ui = platform::ui;
  StreamInWindow stream;
  ASSERT_NO_FATAL_FAILURE(stream.open(display_));
  auto under = std::make_shared<ui::View>(ui::Rect(500, 20, 100, 50));  // a view the panel never covers
  under->setBackgroundColor(ui::Color::whiteColor());
  stream.root->view()->addSubview(under);
  auto panel = std::make_shared<ui::View>(ui::Rect(0, 100, 200, 200));
  panel->layer()->setShouldRasterize(true);
  auto top = std::make_shared<ui::View>(ui::Rect(0, 0, 200, 40));
  top->setBackgroundColor(ui::Color::colorWithRed(1, 1, 0, 1));
  panel->addSubview(top);
  stream.root->view()->addSubview(panel);
  ASSERT_NO_FATAL_FAILURE(stream.start());
  auto& desktop = *stream.desktop;
  ASSERT_TRUE(stream.nextPicture());
  ASSERT_EQ(stream.colourAt(100, 120), 0xffff00u);
  const long drawn = desktop.viewsDrawn();
  // Down the screen a whole pixel at a time, a turn each, as a slide.
  for (double y = 100.5; y <= 150; y += 0.5) {
    panel->setFrame(ui::Rect(0, y, 200, 200));
    desktop.tickNow();
    EXPECT_EQ(stream.colourAt(100, y + 20), 0xffff00u) << "the panel is not where it went, at " << y;
    EXPECT_EQ(stream.colourAt(100, y - 0.5), 0xff0000u) << "the picture is not shown where the panel was, at " << y;
  }
  EXPECT_EQ(desktop.viewsDrawn(), drawn) << "a move drew the views again";
  stream.session->show(0, 255, 0);
  ASSERT_TRUE(stream.nextPicture());
  EXPECT_EQ(stream.colourAt(100, 170), 0xffff00u) << "a new picture covered the panel";
  EXPECT_EQ(stream.colourAt(100, 140), 0x00ff00u);
  EXPECT_EQ(stream.colourAt(550, 45), 0xffffffu);
  EXPECT_EQ(stream.colourAt(300, 300), 0x00ff00u);
  EXPECT_EQ(desktop.viewsDrawn(), drawn) << "a new picture drew the views again";
  // What the panel shows changed: it alone is drawn again, as it now is.
  top->setHidden(true);
  for (int turn = 0; turn < 1000 && stream.colourAt(100, 170) != 0x00ff00u; ++turn) desktop.tickNow();
  EXPECT_EQ(stream.colourAt(100, 170), 0x00ff00u) << "the panel's change is not shown";
  EXPECT_EQ(stream.colourAt(550, 45), 0xffffffu);
  EXPECT_EQ(desktop.viewsDrawn(), drawn) << "a change inside the panel drew the views again";
  // A change outside it draws the views.
  under->setHidden(true);
  for (int turn = 0; turn < 1000 && stream.colourAt(550, 45) != 0x00ff00u; ++turn) desktop.tickNow();
  EXPECT_EQ(stream.colourAt(550, 45), 0x00ff00u) << "the change under the panel is not shown";
  EXPECT_GT(desktop.viewsDrawn(), drawn);
  // Off whole pixels of the screen its kept picture cannot move as it is.
  const long before = desktop.viewsDrawn();
  panel->setFrame(ui::Rect(0, 150.25, 200, 200));
  desktop.tickNow();
  EXPECT_GT(desktop.viewsDrawn(), before);
}
#endif
}  // namespace
