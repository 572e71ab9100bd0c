// lumidor-sim: the simulated middleware as a program, for the main job and
// for trying the app by hand. Serves until SIGINT or SIGTERM.
#include "sim/Middleware.h"
#include "sim/PushChannel.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>
#include <thread>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

namespace {

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: lumidor-sim [--port N] [--port-file PATH] [--data DIR] [--config FILE] [--quiet]\n"
               "  --port N          port on 127.0.0.1 to listen on; 0 (the default) takes a free one\n"
               "  --port-file PATH  write the bound port there once listening\n"
               "  --data DIR        catalogue folder (default: the sources' sim/data)\n"
               "  --config FILE     the app's ConfigurationKeys.json, whose paths the routes follow\n"
               "  --quiet           do not log each request on stderr\n"
               "  --push-every S    push a generic message to every open stream each S seconds\n"
               "  --push-resource R with each of those, a ResourceChanged message naming R (CHANNELS, ...);\n"
               "                    may be given more than once\n"
               "  --help            this text\n");
}

}  // namespace

int main(int argc, char** argv) {
  lumidor::sim::Middleware::Options options;
  options.logRequests = true;
  options.endpointCaching = true;  // as a real middleware answers
  int port = 0;
  std::string portFile;
  double pushEvery = 0;
  std::vector<std::string> pushResources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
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
    } else if (arg == "--quiet") {
      options.logRequests = false;
    } else if (arg == "--push-every") {
      pushEvery = std::atof(value().c_str());
    } else if (arg == "--push-resource") {
      pushResources.push_back(value());
    } else {
      std::fprintf(stderr, "lumidor-sim: unknown option %s\n", arg.c_str());
      usage(stderr);
      return 2;
    }
  }

  // Block the stop signals before any thread starts, so only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    lumidor::sim::Middleware sim(options);
    // As the middleware does, the product and subscription lists say how long
    // they may be kept (tests switch this on where they look at it, so a
    // fault they set is not hidden by a stored answer).
    sim.setMaxAge("STORE_PRODUCTS_URL", 300);
    sim.setMaxAge("PURCHASE_SUBSCRIPTIONS_URL", 300);
    // A guide day is answered with a lifetime, as the real middleware does:
    // the app keeps it and asks again with a condition, not for 3 MB anew at
    // each look at what is on air (a zap looks twice).
    sim.setMaxAge("EPG_LIST_URL", 3600);
    const int bound = sim.start(port);
    if (!portFile.empty()) {
      // Written whole under another name and renamed, so a reader never sees half a number.
      const std::string partial = portFile + ".partial";
      {
        std::ofstream out(partial);
        out << bound << "\n";
        if (!out) throw std::runtime_error("cannot write " + partial);
      }
      if (std::rename(partial.c_str(), portFile.c_str()) != 0) throw std::runtime_error("cannot write " + portFile);
    }
    std::fprintf(stderr, "lumidor-sim: serving %s (media type %s)\n", sim.baseUrl().c_str(),
                 sim.mediaType().c_str());
    // The operator's announcements: a numbered message now and then, so a
    // client shows pushes without a test driving them.
    std::mutex pushMutex;
    std::condition_variable pushWake;
    bool stopping = false;
    std::thread pusher([&] {
      if (pushEvery <= 0) return;
      std::unique_lock lock(pushMutex);
      for (int number = 1;; ++number) {
        if (pushWake.wait_for(lock, std::chrono::duration<double>(pushEvery), [&] { return stopping; })) return;
        if (sim.push().openStreams() == 0) continue;
        auto messages = nlohmann::json::array(
            {lumidor::sim::PushChannel::generic("Operator message " + std::to_string(number))});
        for (const auto& resource : pushResources) messages.push_back(lumidor::sim::PushChannel::resourceChanged(resource));
        sim.push().send(messages);
      }
    });
    int received = 0;
    sigwait(&stopSignals, &received);
    std::fprintf(stderr, "lumidor-sim: stopping on signal %d\n", received);
    {
      std::lock_guard lock(pushMutex);
      stopping = true;
    }
    pushWake.notify_all();
    pusher.join();
    sim.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumidor-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
