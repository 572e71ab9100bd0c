// One signed middleware request on loopback (URL building, OAuth signing, a
// URL session of its own, the blocking wait, JSON parsing) against a bare
// libcurl GET of the same URL with the same answer. The ratio of the two is
// printed at the end; the goal is 1.5 or less. Each ratio's two sides are
// timed in turn, round after round (InTurn.h).
//
// Then the pipeline's road: a RequestOperation added to a NetworkController,
// timed from addOperations to its onFinished, for a tiny body (11 bytes) and
// a large one (about 850 KB, a channel list's size), against libcurl's easy
// interface fetching the same body on a kept connection. Goal: 1.5 or less
// for both, the tiny body (its cost is the hand-offs between threads) and
// the large one (its cost is the bytes).
#include <benchmark/benchmark.h>

#include "Goal.h"
#include "InTurn.h"
#include "RatioReporter.h"
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <tuple>

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/rest/KLServerResponse.h"
#include "pipeline/NetworkController.h"
#include "pipeline/RequestOperation.h"
#include "platform/base/LogOutput.h"
#include "platform/dispatch/Dispatch.h"
#include "sim/Middleware.h"

namespace {

using lumidor::KLNetworking;
using lumidor::KLOAuthToken;
using lumidor::KLOAuthTokenPtr;
using lumidor::KLServerResponse;

constexpr const char* kPath = "/bench/answer";
constexpr const char* kTinyPath = "/bench/tiny";
constexpr const char* kLargePath = "/bench/large";
// Rounds of a ratio taken in turn (InTurn.h): some seconds of requests.
constexpr int kRounds = 4000;

// About 850 KB of JSON, as a list of 1,000 channels comes.
std::string largeBody() {
  std::string body = "{\"list\":[";
  for (int i = 0; i < 4000; ++i) {
    if (i) body += ',';
    body += "{\"id\":" + std::to_string(i) + ",\"name\":\"Channel " + std::to_string(i) +
            "\",\"description\":\"" + std::string(160, 'a' + i % 26) + "\"}";
  }
  return body + "]}";
}

// The route checks no signature and no media type, so the server does the
// same work for both clients and only the client side is compared.
struct Loopback {
  lumidor::sim::Middleware sim;
  int port = 0;
  KLOAuthTokenPtr token;

  Loopback() {
    sim.addRoute(
        "GET", kPath,
        [](const lumidor::sim::Request&) {
          return lumidor::sim::Response::json(
              {{"list", {{{"id", 1}, {"name", "One"}}, {{"id", 2}, {"name", "Two"}}}}, {"nextPageLink", "null"}});
        },
        lumidor::sim::RouteOptions{lumidor::sim::Auth::None, false});
    sim.addRoute(
        "GET", kTinyPath,
        [](const lumidor::sim::Request&) { return lumidor::sim::Response::text("{\"ok\":true}", "application/json"); },
        lumidor::sim::RouteOptions{lumidor::sim::Auth::None, false});
    sim.addRoute(
        "GET", kLargePath,
        [body = largeBody()](const lumidor::sim::Request&) {
          return lumidor::sim::Response::text(body, "application/json");
        },
        lumidor::sim::RouteOptions{lumidor::sim::Auth::None, false});
    port = sim.start();
    lumidor::KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port),
                                                                        "");
    auto access = sim.signIn(1001);
    token = std::make_shared<KLOAuthToken>(access.key, access.secret);
  }
  std::string url(const char* path = kPath) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

Loopback& loopback() {
  static Loopback* instance = new Loopback();
  return *instance;
}

class BenchRequest : public KLServerResponse {
 public:
  explicit BenchRequest(KLOAuthTokenPtr token) : token_(std::move(token)) {}
  std::string requestUrl() const override { return kPath; }
  KLOAuthTokenPtr authenticateToken() const override { return token_; }

 private:
  KLOAuthTokenPtr token_;
};

// One signed request, waited for on this thread; whether it was answered.
bool signedRequest(BenchRequest& request) {
  auto answer = KLNetworking::performRequestWithResponse(request);
  benchmark::DoNotOptimize(answer);
  return answer.isDictionary();
}

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A fresh handle per request, as each signed request has a session of its own.
bool bareCurlGet(const std::string& url) {
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  benchmark::DoNotOptimize(body);
  return result == CURLE_OK && !body.empty();
}

// As a store sends its requests: the operation on the controller's queue,
// its answer handed to onFinished. The calling thread waits for that call,
// as the main thread would for the block onFinished posts.
class OperationRoad {
 public:
  explicit OperationRoad(const std::string& url)
      : request_(platform::net::URLRequest(*platform::net::URL::parse(url))) {}
  bool operator()() {
    static auto* controller = new lumidor::NetworkController();
    std::size_t bytes = 0;
    auto operation = lumidor::RequestOperation::initWithRequest(request_);
    operation->setOnFinished([&](lumidor::Result<lumidor::Response> result) {
      bytes = result.isSuccess() ? result.value().data.size() : 0;
      finished_.signal();
    });
    controller->addOperations({operation});
    finished_.wait();
    return bytes > 0;
  }

 private:
  platform::net::URLRequest request_;
  platform::dispatch::Semaphore finished_;
};

// libcurl's easy interface alone, one handle kept, so its connection is kept
// as the transport keeps its own.
class KeptConnection {
 public:
  explicit KeptConnection(const std::string& url) : curl_(curl_easy_init()) {
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
  }
  ~KeptConnection() { curl_easy_cleanup(curl_); }
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;
  bool operator()() {
    std::string body;
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
    const bool ok = curl_easy_perform(curl_) == CURLE_OK && !body.empty();
    benchmark::DoNotOptimize(body);
    return ok;
  }

 private:
  CURL* curl_;
};

// The floor the threads put under a signed request: the caller hands the
// request to the network thread, which hands the answer back to the caller
// (the session's callbacks run on the waiting caller's thread). Here the two
// hand-offs are made with nothing done between them, after the threads have
// idled as long as a request waits on the network (their cores then sleep,
// as they do under a real request), with the semaphores the app's threads
// use. Only the hand-offs are timed.
void BM_TwoHandOffsAfterAnIdle(benchmark::State& state) {
  using platform::dispatch::Semaphore;
  Semaphore toNetwork, toCaller;
  std::atomic<bool> stop{false};
  std::thread network([&] {
    for (;;) {
      toNetwork.wait();
      if (stop) return;
      toCaller.signal();
    }
  });
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(state.range(0)));
    const auto started = std::chrono::steady_clock::now();
    toNetwork.signal();
    toCaller.wait();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  stop = true;
  toNetwork.signal();
  network.join();
}
BENCHMARK(BM_TwoHandOffsAfterAnIdle)
    ->Arg(150)
    ->UseManualTime()
    ->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // The request's diagnostic lines go to a log file, as the app sends them.
  char home[] = "/tmp/lumidor-bench-XXXXXX";
  if (!std::getenv("LUMIDOR_HOME") && mkdtemp(home)) setenv("LUMIDOR_HOME", home, 1);
  if (const char* dir = std::getenv("LUMIDOR_HOME")) {
    platform::base::LogOutput::toFile(std::string(dir) + "/bench_request.log", false);
  }
  lumidor::bench::RatioReporter reporter(lumidor::bench::RatioReporter::Clock::Real);
  // The requests must not run on the main thread: they run on a thread of
  // their own, as the app's requests do.
  std::thread([&reporter] {
    using lumidor::bench::timeInTurn;
    auto& lb = loopback();
    BenchRequest request(lb.token);
    const std::string url = lb.url();
    const auto signedAgainstBare =
        timeInTurn([&] { return signedRequest(request); }, [&] { return bareCurlGet(url); }, kRounds);
    std::printf("signed request %.1f us, bare libcurl GET %.1f us (medians of %d rounds taken in turn)\n",
                signedAgainstBare.first, signedAgainstBare.second, signedAgainstBare.rounds);
    lumidor::bench::reportGoal("signed request / bare libcurl GET", signedAgainstBare.ratio(),
                               lumidor::bench::Want::AtMost, 1.5);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double handOffs = 0;
    for (const std::string key : {"BM_TwoHandOffsAfterAnIdle/150/manual_time_median",
                                  "BM_TwoHandOffsAfterAnIdle/150/manual_time"}) {
      if (auto it = reporter.times.find(key); it != reporter.times.end()) handOffs = it->second;
      if (handOffs > 0) break;
    }
    if (handOffs > 0 && signedAgainstBare.second > 0) {
      std::printf("two thread hand-offs after an idle of 150 us: %.1f us; with nothing else done a signed request "
                  "would be %.2f times the bare GET\n",
                  handOffs, (signedAgainstBare.second + handOffs) / signedAgainstBare.second);
    }
    for (const auto& [path, name, goal] : {std::tuple{kTinyPath, "tiny", 1.5}, std::tuple{kLargePath, "850 KB", 1.5}}) {
      OperationRoad operation(lb.url(path));
      KeptConnection bare(lb.url(path));
      const auto times = timeInTurn(operation, bare, std::string(name) == "tiny" ? kRounds : kRounds / 4);
      std::printf("%s body: request operation %.1f us, bare libcurl on a kept connection %.1f us (medians of %d "
                  "rounds taken in turn)\n",
                  name, times.first, times.second, times.rounds);
      lumidor::bench::reportGoal(std::string(name) + " request operation / bare libcurl kept connection",
                                 times.ratio(), lumidor::bench::Want::AtMost, goal);
    }
  }).join();
  benchmark::Shutdown();
  return 0;
}
