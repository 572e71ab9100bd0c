// lumidor-sim: the simulated middleware as a program, for the main job and
// for trying the app by hand. Serves until SIGINT or SIGTERM.
#include "sim/CastReceiver.h"
#include "sim/Middleware.h"
#include "sim/MiddlewareTime.h"
#include "sim/PushChannel.h"

#include <pthread.h>

#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <thread>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

namespace {

// Goes to stdout when asked for with --help, and to stderr after a missing value or an unknown
// option.
void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: lumidor-sim [--port N] [--port-file PATH] [--data DIR] [--config FILE] [--quiet] [--at HH:MM]\n"
               "  --port N          port on 127.0.0.1 to listen on; 0 (the default) takes a free one\n"
               "  --port-file PATH  write the bound port there once listening\n"
               "  --data DIR        catalogue folder (default: the sources' sim/data)\n"
               "  --config FILE     the app's ConfigurationKeys.json, whose paths the routes follow\n"
               "  --quiet           do not log each request on stderr\n"
               "  --epg-orientation N  the theme's guide: 1 horizontal, 2 vertical, 3 horizontal\n"
               "                    and 4 vertical with the switch (default: data/theme's, 4)\n"
               "  --push-every S    push a generic message to every open stream each S seconds\n"
               "  --push-after S    the first of those S seconds after the start (else one period in)\n"
               "  --push-resource R a ResourceChanged message naming R (CHANNELS, ...) now and then;\n"
               "                    may be given more than once\n"
               "  --push-resource-every S  those every S seconds (else as often as the messages)\n"
               "  --cast-receiver NAME  also a cast receiver of that friendly name on 127.0.0.1, running\n"
               "                    the application of --cast-app (with --cast-namespace); its log on stderr\n"
               "  --cast-app ID     the receiver application's id\n"
               "  --cast-namespace NS  the application's own namespace (the position texts)\n"
               "  --cast-file PATH  write the receiver as \"127.0.0.1:PORT/NAME\" there (LUMIDOR_CAST_RECEIVERS)\n"
               "  --at HH:MM        the middleware's time starts at that time of today (local time) and runs\n"
               "                    on from there: the guide, recordings and live streams; OAuth timestamps\n"
               "                    are still checked against the real time\n"
               "  --help            this text\n");
}

// How far today's HH:MM (local time) lies from now, in milliseconds;
// nullopt for a text that is no such time.
std::optional<long long> offsetToTodayAt(const std::string& text) {
  const std::string& t = text;
  auto digit = [&t](std::size_t i) { return t[i] >= '0' && t[i] <= '9'; };
  // The length is tested first, so the indexing after it stays inside the text. "09:05" passes;
  // "9:05" fails on its length and "09-05" on its middle character.
  if (t.size() != 5 || t[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return std::nullopt;
  const int hours = (t[0] - '0') * 10 + (t[1] - '0');
  const int minutes = (t[3] - '0') * 10 + (t[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  local.tm_hour = hours;
  local.tm_min = minutes;
  local.tm_sec = 0;
  // -1 lets mktime work out whether summer time holds at the wanted hour; on the day the clocks
  // change that can differ from now.
  local.tm_isdst = -1;
  const std::time_t at = std::mktime(&local);
  if (at == static_cast<std::time_t>(-1)) return std::nullopt;
  // Negative for a time already past: at 12:00:30, "10:00" gives -7230000 and "13:00" gives
  // 3570000.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::from_time_t(at) - now).count();
}

}  // namespace

// Reads the whole command line before anything is started, then runs until a signal. The exit code
// is 0 for --help or a normal stop, 2 for a bad command line and 1 when an exception ends the run.
int main(int argc, char** argv) {
  lumidor::sim::Middleware::Options options;
  options.logRequests = true;
  options.endpointCaching = true;  // as a real middleware answers
  int port = 0;
  std::string portFile;
  double pushEvery = 0;
  std::vector<std::string> pushResources;
  double pushResourceEvery = 0;
  double pushAfter = 0;
  lumidor::sim::CastReceiver::Options castOptions;
  castOptions.echo = true;
  bool castReceiver = false;
  std::string castFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the argument after the option and moves `i` onto it, so the loop does not read it as
    // an option itself. When there is none, the program ends here with code 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "lumidor-sim: %s needs a value\n", arg.c_str());
        usage(stderr);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    } else if (arg == "--port") {
      const std::string text = value();
      char* end = nullptr;
      const long parsed = std::strtol(text.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "80x" leaves `end` on the "x" and is
      // refused. An empty text leaves `end` on the terminator and needs its own test.
      if (text.empty() || *end != '\0' || parsed < 0 || parsed > 65535) {
        std::fprintf(stderr, "lumidor-sim: bad port %s\n", text.c_str());
        return 2;
      }
      port = static_cast<int>(parsed);
    } else if (arg == "--port-file") {
      portFile = value();
    } else if (arg == "--data") {
      options.dataDir = value();
    } else if (arg == "--config") {
      options.configurationFile = value();
    } else if (arg == "--epg-orientation") {
      // atoi gives 0 for a text that is no number, which the range test then refuses.
      options.epgOrientation = std::atoi(value().c_str());
      if (options.epgOrientation < 1 || options.epgOrientation > 4) {
        std::fprintf(stderr, "lumidor-sim: --epg-orientation takes 1 to 4\n");
        return 2;
      }
    } else if (arg == "--quiet") {
      options.logRequests = false;
    } else if (arg == "--push-every") {
      // A text that is no number gives 0, the same as leaving the option out: no messages.
      pushEvery = std::atof(value().c_str());
    } else if (arg == "--push-resource") {
      pushResources.push_back(value());
    } else if (arg == "--push-after") {
      pushAfter = std::atof(value().c_str());
    } else if (arg == "--push-resource-every") {
      pushResourceEvery = std::atof(value().c_str());
    } else if (arg == "--cast-receiver") {
      castReceiver = true;
      castOptions.friendlyName = value();
    } else if (arg == "--cast-app") {
      castOptions.applicationId = value();
    } else if (arg == "--cast-namespace") {
      castOptions.applicationNamespace = value();
    } else if (arg == "--cast-file") {
      castFile = value();
    } else if (arg == "--at") {
      const std::string text = value();
      const auto offset = offsetToTodayAt(text);
      if (!offset) {
        std::fprintf(stderr, "lumidor-sim: --at takes a time of day as HH:MM, was %s\n", text.c_str());
        return 2;
      }
      // Set while the options are read, so the shifted time holds before the middleware is made.
      lumidor::sim::setMiddlewareTimeOffset(std::chrono::milliseconds(*offset));
    } else {
      std::fprintf(stderr, "lumidor-sim: unknown option %s\n", arg.c_str());
      usage(stderr);
      return 2;
    }
  }

  // Block the stop signals before any thread starts, so only sigwait sees them.
  sigset_t stopSignals;
  // A new thread starts with the signal mask of the thread that makes it, so blocking here covers
  // the ones made below.
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    lumidor::sim::Middleware sim(options);
    // As the middleware does, its lists say how long they may be kept.
    sim.useDeployedMaxAges();
    // The port really bound, which differs from `port` when that is 0.
    const int bound = sim.start(port);
    if (!portFile.empty()) {
      // Written whole under another name and renamed, so a reader never sees half a number.
      const std::string partial = portFile + ".partial";
      {
        // The inner block closes the file before the rename, so its content is written out under
        // the partial name first.
        std::ofstream out(partial);
        out << bound << "\n";
        if (!out) throw std::runtime_error("cannot write " + partial);
      }
      // rename replaces a file left by an earlier run in one step.
      if (std::rename(partial.c_str(), portFile.c_str()) != 0) throw std::runtime_error("cannot write " + portFile);
    }
    std::fprintf(stderr, "lumidor-sim: serving %s (media type %s)\n", sim.baseUrl().c_str(),
                 sim.mediaType().c_str());
    // A television on the home network the app can cast to.
    std::unique_ptr<lumidor::sim::CastReceiver> receiver;
    if (castReceiver) {
      receiver = std::make_unique<lumidor::sim::CastReceiver>(castOptions);
      const int castPort = receiver->start(0);
      const std::string entry = "127.0.0.1:" + std::to_string(castPort) + "/" + castOptions.friendlyName;
      std::fprintf(stderr, "lumidor-sim: cast receiver %s\n", entry.c_str());
      if (!castFile.empty()) {
        const std::string partial = castFile + ".partial";
        {
          std::ofstream out(partial);
          out << entry << "\n";
          if (!out) throw std::runtime_error("cannot write " + partial);
        }
        if (std::rename(partial.c_str(), castFile.c_str()) != 0) throw std::runtime_error("cannot write " + castFile);
      }
    }
    // The operator's announcements: a numbered message now and then, so a
    // client shows pushes without a test driving them.
    std::mutex pushMutex;
    // Wakes the pusher early when `stopping` is set; the mutex guards that flag. The thread
    // reaches all three by reference, so it has to be joined before they go out of scope.
    std::condition_variable pushWake;
    bool stopping = false;
    // Operator messages every pushEvery seconds from pushAfter on; resource
    // changes on their own period (a client's lists go stale at once).
    std::thread pusher([&] {
      using Clock = std::chrono::steady_clock;
      // Without a period of their own, resource changes follow the period of the messages.
      const double changeEvery = pushResourceEvery > 0 ? pushResourceEvery : pushEvery;
      // With nothing to push the thread ends at once; the join at the stop still works. Past this
      // line at least one of the two kinds is on.
      if (pushEvery <= 0 && (pushResources.empty() || changeEvery <= 0)) return;
      // A steady clock, so neither --at nor a change of the system's time moves the pushes.
      const auto begun = Clock::now();
      auto at = [&](double seconds) { return begun + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)); };
      auto nextMessage = at(lumidor::sim::PushChannel::firstAnnouncementAt(pushAfter, pushEvery));
      // The first change comes one full period in; --push-after moves the messages only.
      auto nextChange = at(changeEvery);
      std::unique_lock lock(pushMutex);
      for (int number = 1;;) {
        const bool messages = pushEvery > 0;
        const bool changes = !pushResources.empty() && changeEvery > 0;
        // Sleeps until the earlier of the two times when both kinds are on, else until the one
        // that is in use. With messages each 10 seconds and changes each 15, it wakes at about 10,
        // 15, 20 and 30.
        const auto wake = messages && changes ? std::min(nextMessage, nextChange) : messages ? nextMessage : nextChange;
        // Answers true only when stopping; a time-out falls through to the pushes, and a stray
        // wake-up goes back to waiting.
        if (pushWake.wait_until(lock, wake, [&] { return stopping; })) return;
        const auto now = Clock::now();
        auto batch = nlohmann::json::array();
        if (messages && now >= nextMessage) {
          // The number moves on even when no stream is open to receive the message, so a client
          // that joins late may see its first one as number 4.
          batch.push_back(lumidor::sim::PushChannel::generic("Operator message " + std::to_string(number++)));
          // Counted from now and not from the time that was due, so a late wake-up is not followed
          // by a burst to catch up.
          nextMessage = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pushEvery));
        }
        if (changes && now >= nextChange) {
          for (const auto& resource : pushResources) batch.push_back(lumidor::sim::PushChannel::resourceChanged(resource));
          nextChange = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(changeEvery));
        }
        // Messages and changes due at the same wake go out as one batch. With no open stream the
        // batch is dropped, not kept for later. The mutex is held during the send, so a stop waits
        // for it to finish.
        if (!batch.empty() && sim.push().openStreams() > 0) sim.push().send(batch);
      }
    });
    int received = 0;
    // The main thread sleeps here for the rest of the run. Since the signals are blocked, they
    // stay pending until sigwait takes one.
    sigwait(&stopSignals, &received);
    std::fprintf(stderr, "lumidor-sim: stopping on signal %d\n", received);
    {
      std::lock_guard lock(pushMutex);
      // Set under the mutex, so the pusher cannot test the flag, miss the change and then sleep
      // through the notification.
      stopping = true;
    }
    pushWake.notify_all();
    // The pusher uses `sim`, so it has to end before the middleware is stopped.
    pusher.join();
    if (receiver) receiver->stop();
    sim.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumidor-sim: %s\n", e.what());
    // Reached when a port cannot be bound or a port file cannot be written, for example.
    return 1;
  }
  return 0;
}
