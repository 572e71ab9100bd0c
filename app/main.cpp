// LumidorTV: the IPTV client, run without a screen.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "root/KLAppDelegate.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "headless/Home.h"
#include "headless/ScriptRunner.h"
#include "livetv/KLEpgViewController.h"
#include "films/KLContentSearchViewController.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Clock.h"
#include "platform/base/LogOutput.h"
#include "platform/base/TimeOfDay.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Exit.h"
#include "platform/net/WorkBudget.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/MpvEngine.h"
#ifdef LUMIDOR_APP_DRAWS
#include "platform/render/Renderer.h"
#endif
#include "platform/ui/Application.h"
#include "settings/KLSettingsScreens.h"
#include "details/KLBuyingScreens.h"
#include "details/KLContentOptionsViewController.h"
#include "details/KLContentOptionsWebViewController.h"
#ifdef LUMIDOR_APP_WINDOW
#include "platform/window/DesktopWindow.h"
#endif
#include "settings/KLSignInScreens.h"
#include "playback/KLLivePlayerViewController.h"
#include "playback/KLMoviePlayerViewController.h"
#include "playback/KOLAdvertisingViewController.h"
#include "shell/KLHomeScreens.h"
#include "livetv/KLChannelsScreens.h"
#include "films/KLVODScreens.h"
#include "shell/menu/KLMainMenuViewController.h"
#include "shell/KLMainStoryboard.h"

namespace {

namespace ui = platform::ui;

// How long the exit waits for work still on the queues, in seconds.
constexpr double kFinishTimeout = 10;

void printHelp() {
  std::printf(
      "Usage: LumidorTV [--middleware URL] [--script FILE] [--pictures FOLDER] [--listen] [--window] [--verbose]\n"
      "                 [--at HH:MM] [--check] [--help]\n"
      "\n"
      "Lumidor TV, the operator's IPTV and video-on-demand client, run without a screen.\n"
      "It launches against the middleware of its configuration (resources/ConfigurationKeys.json)\n"
      "and runs until it is asked to quit (SIGINT, SIGTERM or the script's \"quit\").\n"
      "Standard output carries what the app shows, standard error the errors a user must see.\n"
      "The log goes to Documents/LumidorTV.log in the app's home, named on standard error at start.\n"
      "\n"
      "Options:\n"
      "  --middleware URL   use this middleware address (for example http://127.0.0.1:8080),\n"
      "                     as the login-settings screen would store it\n"
      "  --script FILE      user actions to play after launch, one a line ('-' reads standard input):\n"
      "%s"
      "                     The whole script is checked first: a bad line is named and nothing runs\n"
      "                     (exit status 2). An action that cannot get its data prints the error\n"
      "                     and ends the app with status 1.\n"
      "  --pictures FOLDER  write the screen's picture (PNG) to FOLDER after each step of the\n"
      "                     script that changed it\n"
      "  --listen           at the script's \"quit\", stay up printing the middleware's pushed messages\n"
      "                     until stopped\n"
      "  --window           show the app in a window of the desktop (the chosen device's size and\n"
      "                     scale): the mouse touches, the wheel scrolls, typed text goes to the\n"
      "                     field being edited, Return is the keyboard's return, Escape goes back;\n"
      "                     closing the window quits. Without a display it says so (status 2).\n"
      "  --verbose          copy the log to standard error as well\n"
      "  --at HH:MM         the app's time starts at that time of today (local time) and runs on\n"
      "                     from there (give the middleware the same time); requests are still\n"
      "                     signed with the real time\n"
      "  --check            check the options and the script (and with --window the display), then\n"
      "                     stop: status 0, or 2 with what is wrong named (nothing starts, nothing\n"
      "                     is written)\n"
      "  --resume-after LINE  play the script on from the line after LINE, adding to the log\n"
      "                     (the script's \"restart\" starts the app again with it)\n"
      "\n"
      "Environment:\n"
      "  LUMIDOR_HOME       the app's home folder (documents, caches, preferences)\n"
      "  LUMIDOR_RESOURCES  the app's resources folder\n"
      "\n"
      "tools/run starts it against the built-in simulated middleware.\n"
      "Utility kit %s.\n",
      lumidor::headless::actionsHelp(), pavkit::libraryVersion());
}

// Turns SIGINT and SIGTERM into the application's orderly termination,
// at once whatever the app is doing: every request under way fails now and
// every later one as it starts, so no step keeps the app waiting for the
// middleware (a step of hundreds of slow requests would otherwise go on
// after the main run loop ended, and the exit would wait for it). A second
// signal ends the process without further ado.
void handleTerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int sig = 0;
    sigwait(&set, &sig);
    platform::net::WorkBudget::stopAll(nullptr);
    platform::dispatch::main()->async([] { ui::Application::sharedApplication().terminate(); });
    sigwait(&set, &sig);
    std::_Exit(128 + sig);
  }).detach();
}

// The app's time moved by the script's clock steps or --at, carried over a
// restart in the environment so the restarted app goes on at its time.
constexpr const char* kClockOffset = "LUMIDOR_CLOCK_OFFSET";

void keepClockForRestart() {
  if (auto offset = std::dynamic_pointer_cast<platform::base::OffsetClock>(platform::base::Clock::current())) {
    setenv(kClockOffset, std::to_string(offset->offset()).c_str(), 1);
  }
}

// The pictures the run wrote, over every restart of it.
std::size_t picturesInFolder(const std::string& folder) {
  std::size_t count = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    count += it->path().extension() == ".png";
  }
  return count;
}

}  // namespace

// Text is measured with fontconfig's fonts; fontconfig keeps what it
// allocates by encoded offsets the leak checker of the sanitizer builds
// cannot follow: its caches are not leaks of ours. Said quietly, since the
// terminal carries only what the app shows. libdbus, which SDL's video
// start opens for the desktop window, keeps what it allocated until the
// process ends too (also when no display opens).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

#if defined(__SANITIZE_THREAD__)
// Pango loads fontconfig on a thread of its own and hands it over with
// GLib's futex-based locks, which ThreadSanitizer does not see.
// libmpv and FFmpeg count their buffers' references with atomics it cannot
// see either.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\nrace:libmpv.so\nrace:libavutil.so\nrace:libavcodec.so\nrace:libavformat.so\n"
         "race:libswscale.so\nrace:libswresample.so\n";
}
#endif

int main(int argc, char** argv) {
  // Everything the app makes is the user's alone (the home is its sandbox).
  // The app's own writers make 0600 files and 0700 folders whatever the
  // umask; this covers what the libraries make on their own.
  umask(077);
  std::string middleware;
  std::string scriptPath;
  std::string picturesFolder;
  bool verbose = false;
  bool windowed = false;
  bool checkOnly = false;
  std::size_t resumeAfter = 0;  // set when the script's "restart" started this run
  std::optional<double> clockOffset;
  std::vector<std::string> arguments;  // what a restart starts the app with again
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      printHelp();
      return 0;
    } else if (arg == "--middleware" && i + 1 < argc) {
      middleware = argv[++i];
    } else if (arg == "--script" && i + 1 < argc) {
      scriptPath = argv[++i];
    } else if (arg == "--pictures" && i + 1 < argc) {
      picturesFolder = argv[++i];
    } else if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--window") {
      windowed = true;
    } else if (arg == "--check") {
      checkOnly = true;
    } else if (arg == "--listen") {
      lumidor::headless::setListenAtEnd(true);
    } else if (arg == "--at" && i + 1 < argc) {
      const std::string at = argv[++i];
      clockOffset = platform::base::offsetToTodayAt(at, platform::base::SystemClock().now());
      if (!clockOffset) {
        std::fprintf(stderr, "LumidorTV: --at takes a time of day as HH:MM, was %s\n", at.c_str());
        return 2;
      }
    } else if (arg == "--resume-after" && i + 1 < argc) {
      const std::string line = argv[++i];
      if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) {
        std::fprintf(stderr, "LumidorTV: --resume-after takes a line number\n");
        return 2;
      }
      resumeAfter = std::stoul(line);
    } else {
      std::fprintf(stderr, "LumidorTV: unknown option %s (see --help)\n", argv[i]);
      return 2;
    }
  }

  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--resume-after") {
      ++i;
    } else {
      arguments.emplace_back(argv[i]);
    }
  }

  std::vector<lumidor::headless::ScriptStep> steps;
  if (!scriptPath.empty()) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (scriptPath != "-") {
      file.open(scriptPath);
      if (!file) {
        std::fprintf(stderr, "LumidorTV: cannot read script %s\n", scriptPath.c_str());
        return 2;
      }
      in = &file;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(*in, line);) lines.push_back(line);
    const std::string name =
        scriptPath == "-" ? std::string("stdin") : std::filesystem::path(scriptPath).filename().string();
    std::vector<std::string> problems;
    auto checked = lumidor::headless::checkScript(lines, name, &problems);
    if (!checked) {
      for (const auto& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
      return 2;
    }
    steps = std::move(*checked);
  }
#ifdef LUMIDOR_APP_WINDOW
  // A window with no display to go on is named as wrong by the check too,
  // so a run that checks first empties nothing for a window that cannot open.
  if (windowed) {
    if (auto problem = platform::window::DesktopWindow::displayProblem()) {
      std::fprintf(stderr, "LumidorTV: --window needs a display: %s.\n", problem->c_str());
      return 2;
    }
  }
  if (checkOnly) return 0;
  std::unique_ptr<platform::window::DesktopWindow> desktop;
  if (windowed) {
    std::string problem;
    desktop = platform::window::DesktopWindow::open("Lumidor TV", &problem);
    if (!desktop) {
      std::fprintf(stderr, "LumidorTV: --window needs a display, and none could be opened: %s\n", problem.c_str());
      return 2;
    }
  }
#else
  if (checkOnly && !windowed) return 0;
  if (windowed) {
    std::fprintf(stderr, "LumidorTV: --window needs a build with SDL2 (libsdl2-dev)\n");
    return 2;
  }
#endif

  // Before anything is stored: a home that cannot be written would show
  // up later as failures that do not say why.
  if (auto problem = lumidor::headless::unwritableHomeFolder()) {
    std::fprintf(stderr, "LumidorTV: %s\n", problem->c_str());
    return 1;
  }
  const std::string logPath = lumidor::headless::logFilePath();
  // A new run keeps the last run's log beside its own (a restart goes on in it).
  if (resumeAfter == 0) {
    if (auto problem = lumidor::headless::keepPreviousLog()) std::fprintf(stderr, "LumidorTV: %s\n", problem->c_str());
  }
  std::string logProblem;
  // A restarted app goes on writing the log of the run it continues, named once.
  if (!platform::base::LogOutput::toFile(logPath, verbose, &logProblem, resumeAfter > 0)) {
    std::fprintf(stderr, "LumidorTV: cannot write to %s: %s\n", logPath.c_str(), logProblem.c_str());
    return 1;
  }
  if (resumeAfter == 0) std::fprintf(stderr, "log: %s\n", logPath.c_str());
  std::fflush(stderr);

  handleTerminationSignals();
  // A restarted app goes on at the time the run before it had reached.
  if (const char* kept = std::getenv(kClockOffset); kept && resumeAfter > 0) clockOffset = std::strtod(kept, nullptr);
  unsetenv(kClockOffset);
  if (clockOffset) platform::base::Clock::setCurrent(std::make_shared<platform::base::OffsetClock>(*clockOffset));
#ifdef LUMIDOR_APP_DRAWS
  // Screens are drawn only for pictures the script asks for.
  platform::render::Renderer::install();
#endif
  lumidor::headless::setPictureFolder(picturesFolder);
  // The program plays streams for real: libmpv decodes them, with no audio
  // device and no video window of its own (its pictures go to the player's
  // layer). Tests keep the scripted model unless they choose otherwise.
  platform::media::installMpvEngine();
  platform::media::MediaEngineFactory::shared().setKind(platform::media::MediaEngineKind::mpv);
  // A person at a desktop hears the streams (its sound server, else no
  // device): with no output opened a film started seconds in, past its
  // break, and an ad read whole ended as it began.
  if (windowed) {
    platform::media::MediaEngineFactory::shared().setAudioOutput(platform::media::MediaEngineFactory::kDesktopAudioOutput);
  }
#ifdef LUMIDOR_APP_WINDOW
  if (desktop) {
    platform::dispatch::main()->async([&desktop] {
      desktop->start([] { ui::Application::sharedApplication().terminate(); });
    });
  }
#endif
  lumidor::KLLogger::logInfo("LumidorTV starting (utility kit %@).", pavkit::libraryVersion());
  if (clockOffset) lumidor::KLLogger::logInfo("The app's time runs %f s from the real time.", *clockOffset);
  auto& configuration = lumidor::KLConfigurationManager::sharedInstance();
  if (!middleware.empty()) configuration.updateServerConfig(middleware, "");
  KLLog(1, "Configuration: middleware %@, media type version %lld, request timeout %lld s.",
        configuration.getserverFullURL(), configuration.PLATFORM_VERSION(), configuration.REQUEST_TIMEOUT());
  int scriptStatus = 0;
  if (!steps.empty()) {
    platform::dispatch::main()->async([steps = std::move(steps), &scriptStatus, resumeAfter]() mutable {
      lumidor::headless::playScript(
          std::move(steps),
          [&scriptStatus](int status) {
            scriptStatus = status;
            ui::Application::sharedApplication().terminate();
          },
          resumeAfter);
    });
  }
  // Screens are made by name (the storyboard's segues, the content
  // controller's menu): each kind registers before the first screen shows.
  lumidor::KLMainStoryboard::registerStoryboard();
  lumidor::KLMainMenuViewController::registerClass();
  lumidor::registerSignInScreens();
  lumidor::registerSettingsScreens();
  lumidor::KLLivePlayerViewController::registerClass();
  lumidor::KLMoviePlayerViewController::registerClass();
  lumidor::KOLAdvertisingViewController::registerClass();
  lumidor::registerHomeScreens();
  lumidor::registerChannelsScreens();
  lumidor::registerVODScreens();
  lumidor::KLContentOptionsViewController::registerScreen();
  lumidor::KLContentOptionsWebViewController::registerScreen();
  lumidor::KLEpgViewController::registerScreen();
  lumidor::KLContentSearchViewController::registerScreen();
  lumidor::registerBuyingScreens();
  const int status = ui::ApplicationMain(
      [] { return std::make_shared<lumidor::KLAppDelegate>(lumidor::KLMainStoryboard::kName); });
  std::fflush(stdout);
  const bool restarting = status == 0 && scriptStatus == lumidor::headless::kRestartStatus;
  if (!picturesFolder.empty() && !restarting) {
    std::fprintf(stderr, "pictures: %zu in %s\n", picturesInFolder(picturesFolder), picturesFolder.c_str());
  }
  // Pending storage writes and loads still finishing end before static
  // storage is torn down; a worker stuck past the wait is left behind, and
  // the user hears of it (the exit took that long for nothing).
  const bool leftBehind = !platform::dispatch::finishWorkers(kFinishTimeout);
  if (leftBehind) {
    std::fprintf(stderr, "LumidorTV: work still running after %.0f s was left behind.\n", kFinishTimeout);
  }
  if (restarting) {
    // The same process starts the app again (a test or tools/run waiting on
    // it sees one run), from what this one saved.
    lumidor::headless::keepWalkForRestart();
    keepClockForRestart();
    arguments.emplace_back("--resume-after");
    arguments.emplace_back(std::to_string(lumidor::headless::restartLine()));
    std::vector<char*> words;
    std::string self = "/proc/self/exe";
    words.push_back(argv[0]);
    for (auto& argument : arguments) words.push_back(argument.data());
    words.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    execv(self.c_str(), words.data());
    std::fprintf(stderr, "LumidorTV: could not start again: %s\n", std::strerror(errno));
    return 1;
  }
  const int result = status != 0 ? status : scriptStatus;
  if (leftBehind) {
    // The worker still at work would read what static storage's teardown
    // frees: the process ends without that teardown. Stored writes have
    // been waited for; the log and the terminal are flushed line by line.
    std::fflush(nullptr);
    std::_Exit(result);
  }
  return result;
}
