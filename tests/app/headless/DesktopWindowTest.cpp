// The app in a desktop window (--window), as a person uses it: under a
// virtual X display (Xvfb) the mouse and keyboard of xdotool sign in, and
// a screenshot of the window (ffmpeg's X11 grab) shows what the renderer
// drew of the same screen. Without a display the app says so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Paths.h"
#include "platform/dispatch/RunLoop.h"
#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#endif
#include "sim/Middleware.h"
#include "support/SourceTree.h"

// Runs real programs as child processes and judges them from outside, by exit status, output files
// and pixels on a screen. Child owns one process, runToEnd uses it for short-lived tools, and
// environmentWith settles which display each process sees. The drawing test builds up in order:
// the X server, the middleware, the scripted app, then the tools, since the app needs the display
// and the port, and the tools need the display and the window. The outline the app prints goes
// through centreOf to give the places to click.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so failure messages can quote an output
// file that was never made.
std::string windowTestRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Empty PATH entries are passed over, and an unset PATH finds nothing.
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
  // Once status_ is set the process has been reaped and its number may belong to another one, so
  // only a child not yet reaped is killed. The waitpid after the kill keeps it from staying a
  // zombie.
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The words come by value and the environment is copied because the spawn call wants arrays of
  // writable char pointers, each ended by a null pointer. The strings must outlive the call, so
  // neither vector may change once its pointers are taken.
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
    // The copy made by dup2 stays open in the new program even when the original is close-on-exec,
    // so the child gets the pipe as descriptor 3.
    if (descriptor3 >= 0) posix_spawn_file_actions_adddup2(&actions, descriptor3, 3);
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0;
  }

  // The exit status (128 + a signal), or nothing while it still runs.
  std::optional<int> status() {
    int raw = 0;
    // waitpid can hand over the status only once, so it is kept in status_ and later calls return
    // the same answer. An exit with 2 gives 2; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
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
  // The counter gives each run files of its own, run-1.out and run-1.out.err, then run-2.out, so a
  // later tool does not overwrite what an earlier one wrote.
  static int runs = 0;
  const std::string out = folder + "/run-" + std::to_string(++runs) + ".out";
  Child child;
  if (!child.start(words, environment, out, out + ".err")) return std::nullopt;
  platform::dispatch::runMainUntil([&] { return child.status().has_value(); }, 60);
  // An empty status also compares unequal to 0, so a tool still running after the wait counts as
  // failed, and Child's destructor then kills it.
  if (child.status() != 0) return std::nullopt;
  return windowTestRead(out);
}

// The changes go in first, then each inherited variable whose name is neither dropped nor changed,
// so no name stands twice because of a change. Names are compared whole: for "DISPLAY=:0" the name
// is "DISPLAY", and a change must start with "DISPLAY=" to replace it.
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

// The centre, in window points, of the view whose outline line holds
// `needle`: its frame and those of the lines it is nested in.
std::optional<std::pair<double, double>> centreOf(const std::string& outline, const std::string& needle) {
  // A stack of the enclosing views, the innermost last. Lines at the same or a greater depth are
  // popped before a new one is placed, which leaves its parent on top.
  std::vector<std::pair<std::size_t, std::pair<double, double>>> origins;  // depth, origin in the window
  std::istringstream lines(outline);
  const std::regex frame(R"(\((-?[\d.]+),(-?[\d.]+),([\d.]+),([\d.]+)\))");
  for (std::string line; std::getline(lines, line);) {
    const std::size_t depth = line.find_first_not_of(' ');
    std::smatch m;
    // Lines without a frame are skipped and do not touch the stack, so they cannot shift the views
    // below them.
    if (depth == std::string::npos || !std::regex_search(line, m, frame)) continue;
    while (!origins.empty() && origins.back().first >= depth) origins.pop_back();
    double x = std::stod(m[1]), y = std::stod(m[2]);
    if (!origins.empty()) x += origins.back().second.first, y += origins.back().second.second;
    // Frames are relative to the parent, so the parent's window origin is added first. With a
    // parent at (10,20) and a nested frame (5,6,40,20), the origin is (15,26) and the centre
    // (35,36). The first line with the needle wins.
    if (line.find(needle) != std::string::npos) return std::make_pair(x + std::stod(m[3]) / 2, y + std::stod(m[4]) / 2);
    origins.emplace_back(depth, std::make_pair(x, y));
  }
  return std::nullopt;
}

// The app's home is a folder inside the test's own, so the output files and scripts written beside
// it do not mix with what the app writes.
class DesktopWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::base::Paths::home();
    appHome_ = dir_ + "/app-home";
  }

  std::string dir_, appHome_;
};

TEST_F(DesktopWindowTest, WithoutADisplayItSaysSoAndEndsWithStatusTwo) {
  Child app;
  // All three variables are dropped because any one inherited from the machine running the test
  // could lead the app to a display or a video driver.
  ASSERT_TRUE(app.start({lumidor_test::appProgram(), "--window"},
                        environmentWith({"LUMIDOR_HOME=" + appHome_}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}),
                        dir_ + "/out.txt", dir_ + "/err.txt"));
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return app.status().has_value(); }, 60));
  EXPECT_EQ(app.status(), 2);
  EXPECT_NE(windowTestRead(dir_ + "/err.txt").find("LumidorTV: --window needs a display"), std::string::npos)
      << windowTestRead(dir_ + "/err.txt");
  EXPECT_EQ(windowTestRead(dir_ + "/out.txt"), "");
}

#ifdef LUMIDOR_TESTS_DRAW
TEST_F(DesktopWindowTest, UnderXvfbAPersonSignsInWithTheMouseAndKeyboardAndSeesWhatTheRendererDraws) {
  for (const char* program : {"Xvfb", "xdotool", "ffmpeg"}) {
    if (!onPath(program)) GTEST_SKIP() << program << " is not installed";
  }
  // A display of our own: Xvfb picks a free number and writes it to descriptor 3.
  int pipeEnds[2];
  // Close-on-exec keeps both ends out of spawned programs, apart from the copy that Child::start
  // makes as descriptor 3.
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  Child xvfb;
  const bool started = xvfb.start({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
                                  environmentWith({}, {}), dir_ + "/xvfb.out", dir_ + "/xvfb.err", pipeEnds[1]);
  // Closed before the assertion, so it does not stay open when the start failed.
  close(pipeEnds[1]);
  ASSERT_TRUE(started);
  // A blocking read would hang on a silent Xvfb; this way the condition below also gets to notice
  // that it ended.
  fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
  std::string number;
  ASSERT_TRUE(platform::dispatch::runMainUntil(
      [&] {
        char buffer[16];
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0) number.append(buffer, static_cast<std::size_t>(got));
        // The number may arrive in pieces, so only the newline ends it: "99\n" becomes display
        // ":99".
        return number.find('\n') != std::string::npos || xvfb.status().has_value();
      },
      30))
      << windowTestRead(dir_ + "/xvfb.err");
  close(pipeEnds[0]);
  ASSERT_FALSE(xvfb.status()) << windowTestRead(dir_ + "/xvfb.err");
  const std::string display = ":" + number.substr(0, number.find('\n'));
  const auto x11 = environmentWith({"DISPLAY=" + display}, {"WAYLAND_DISPLAY"});

  // Locals go in reverse order: on an early return the app is killed first, then the middleware
  // goes, and Xvfb last, so the app does not lose either while it runs.
  lumidor::sim::Middleware sim;
  const int port = sim.start();
  const std::string picture = dir_ + "/pin-screen.png";
  const std::string script = dir_ + "/window.script";
  // The app greets a new device with the operator's notice, shows the PIN
  // screen and its picture, then waits for a person to sign in through the
  // window.
  std::ofstream(script) << "wait-for \"Welcome to Lumidor TV!\" 60\npress-alert \"OK\"\n"
                        << "wait-for \"Enter authorization PIN\" 60\noutline\nscreenshot " << picture
                        << "\nwait-for \"avatar button\" 120\nquit\n";
  Child app;
  ASSERT_TRUE(app.start({lumidor_test::appProgram(), "--window", "--middleware",
                         "http://127.0.0.1:" + std::to_string(port), "--script", script},
                        // The X libraries keep what they allocate until the process ends.
                        environmentWith({"LUMIDOR_HOME=" + appHome_, "DISPLAY=" + display,
                                         "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"},
                                        {"WAYLAND_DISPLAY"}),
                        dir_ + "/out.txt", dir_ + "/err.txt"));
  // The picture's appearance is the signal to go on. The script prints the outline before it takes
  // the screenshot, so the outline is read from the output only after this wait.
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return fs::exists(picture) || app.status(); }, 90))
      << windowTestRead(dir_ + "/err.txt");
  ASSERT_FALSE(app.status()) << windowTestRead(dir_ + "/err.txt");
  const std::string outline = windowTestRead(dir_ + "/out.txt");

  const auto found = runToEnd({"xdotool", "search", "--sync", "--name", "Lumidor TV"}, x11, dir_);
  ASSERT_TRUE(found) << "no window named Lumidor TV";
  // The search prints one window id per line; the first is used.
  const std::string window = found->substr(0, found->find('\n'));
  const auto geometry = runToEnd({"xdotool", "getwindowgeometry", "--shell", window}, x11, dir_);
  ASSERT_TRUE(geometry);
  auto value = [&](const std::string& name) {
    std::smatch m;
    std::regex_search(*geometry, m, std::regex(name + "=(-?\\d+)"));
    // A missing value becomes -1, which then fails the size checks below.
    return m.empty() ? -1 : std::stoi(m[1]);
  };
  const int x = value("X"), y = value("Y"), width = value("WIDTH"), height = value("HEIGHT");

  // The window shows the renderer's picture of the same screen.
  const auto drawn = platform::render::Picture::readPNG(picture);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(width, drawn->width());
  EXPECT_EQ(height, drawn->height());
  const std::string shot = dir_ + "/window.png";
  // The grab starts at the window's corner: for display ":99" and a window at 10,20 the input is
  // ":99+10,20".
  ASSERT_TRUE(runToEnd({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                        std::to_string(width) + "x" + std::to_string(height), "-i",
                        display + "+" + std::to_string(x) + "," + std::to_string(y), "-frames:v", "1", shot},
                       x11, dir_))
      << "no screenshot";
  const auto shown = platform::render::Picture::readPNG(shot);
  ASSERT_TRUE(shown);
  const long differing = platform::render::Picture::differingPixels(*drawn, *shown, 16);
  // Checked apart, since a negative result would pass the upper bound. That bound is one percent
  // of the pixels: 9216 for a window of 1280 by 720.
  EXPECT_GE(differing, 0);
  EXPECT_LT(differing, static_cast<long>(width) * height / 100) << "screenshot " << shot << ", picture " << picture;

  // A click on the field, the PIN typed, a click on Authorize: signed in.
  std::smatch points;
  ASSERT_TRUE(std::regex_search(outline, points, std::regex(R"(Window \(0,0,([\d.]+),)"))) << outline;
  // The outline is in points and xdotool takes pixels. A window 1280 pixels wide and 1024 points
  // wide gives 1.25, so a centre at 100 is clicked at 125.
  const double scale = static_cast<double>(width) / std::stod(points[1]);
  const auto field = centreOf(outline, "label=\"Enter authorization PIN\"");
  const auto authorize = centreOf(outline, "label=\"Authorize\"");
  ASSERT_TRUE(field && authorize) << outline;
  auto click = [&](std::pair<double, double> at) {
    return runToEnd({"xdotool", "mousemove", "--window", window, std::to_string(static_cast<int>(at.first * scale)),
                     std::to_string(static_cast<int>(at.second * scale)), "click", "1"},
                    x11, dir_);
  };
  // The field is clicked before the typing so that it has the focus when the keys arrive.
  ASSERT_TRUE(click(*field));
  ASSERT_TRUE(runToEnd({"xdotool", "type", "--window", window, "--delay", "20", "482915"}, x11, dir_));
  ASSERT_TRUE(click(*authorize));
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return app.status().has_value(); }, 120))
      << "not signed in: " << windowTestRead(dir_ + "/err.txt");
  // The script quits only after its wait for the avatar button, so status 0 stands for a completed
  // sign-in.
  EXPECT_EQ(app.status(), 0) << windowTestRead(dir_ + "/err.txt");
}
#endif

}  // namespace
