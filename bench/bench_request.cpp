// One signed middleware request on loopback (URL building, OAuth signing, a
// URL session of its own, the blocking wait, JSON parsing) against a bare
// libcurl GET of the same URL with the same answer. The ratio of the two is
// printed at the end; the goal is 1.5 or less.
//
// Then the pipeline's road: a RequestOperation added to a NetworkController,
// timed from addOperations to its onFinished, for a tiny body (11 bytes) and
// a large one (about 850 KB, a channel list's size), against libcurl's easy
// interface fetching the same body on a kept connection. Goals: 3 or less
// for the tiny body (its cost is the hand-offs between threads), 1.5 or less
// for the large one (its cost is the bytes).
#include <benchmark/benchmark.h>

#include "Goal.h"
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

void BM_SignedRequest(benchmark::State& state) {
  auto& lb = loopback();
  BenchRequest request(lb.token);
  for (auto _ : state) {
    auto answer = KLNetworking::performRequestWithResponse(request);
    if (!answer.isDictionary()) {
      state.SkipWithError("no answer");
      break;
    }
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_SignedRequest)->UseRealTime()
    ->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void BM_BareCurlGet(benchmark::State& state) {
  const std::string url = loopback().url();
  for (auto _ : state) {
    // A fresh handle per request, as each signed request has a session of its own.
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK || body.empty()) {
      state.SkipWithError("no answer");
      break;
    }
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_BareCurlGet)->UseRealTime()
    ->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

const char* sizedPath(const benchmark::State& state) { return state.range(0) == 0 ? kTinyPath : kLargePath; }

// As a store sends its requests: the operation on the controller's queue,
// its answer handed to onFinished. The benchmark's thread waits for that
// call, as the main thread would for the block onFinished posts.
void BM_RequestOperation(benchmark::State& state) {
  static auto* controller = new lumidor::NetworkController();
  const auto request = platform::net::URLRequest(*platform::net::URL::parse(loopback().url(sizedPath(state))));
  platform::dispatch::Semaphore finished;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto operation = lumidor::RequestOperation::initWithRequest(request);
    operation->setOnFinished([&](lumidor::Result<lumidor::Response> result) {
      bytes = result.isSuccess() ? result.value().data.size() : 0;
      finished.signal();
    });
    controller->addOperations({operation});
    finished.wait();
    if (bytes == 0) {
      state.SkipWithError("no answer");
      break;
    }
  }
}
BENCHMARK(BM_RequestOperation)->Arg(0)->Arg(1)->UseRealTime()
    ->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// libcurl's easy interface alone, one handle kept, so its connection is kept
// as the transport keeps its own.
void BM_BareCurlKeptConnection(benchmark::State& state) {
  const std::string url = loopback().url(sizedPath(state));
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  for (auto _ : state) {
    std::string body;
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl) != CURLE_OK || body.empty()) {
      state.SkipWithError("no answer");
      break;
    }
    benchmark::DoNotOptimize(body);
  }
  curl_easy_cleanup(curl);
}
BENCHMARK(BM_BareCurlKeptConnection)->Arg(0)->Arg(1)->UseRealTime()
    ->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The floor the threads put under a signed request: the caller hands the
// request to the network thread, which hands the answer to the session's
// delegate queue, which wakes the waiting caller. Here the three hand-offs
// are made with nothing done between them, after the threads have idled as
// long as a request waits on the network (their cores then sleep, as they do
// under a real request), with the semaphores the app's requests use. Only
// the hand-offs are timed.
void BM_ThreeHandOffsAfterAnIdle(benchmark::State& state) {
  using platform::dispatch::Semaphore;
  Semaphore toNetwork, toDelegate, toCaller;
  std::atomic<bool> stop{false};
  std::thread network([&] {
    for (;;) {
      toNetwork.wait();
      if (stop) return;
      toDelegate.signal();
    }
  });
  std::thread delegate([&] {
    for (;;) {
      toDelegate.wait();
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
  toDelegate.signal();
  network.join();
  delegate.join();
}
BENCHMARK(BM_ThreeHandOffsAfterAnIdle)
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
  // The signed request must not run on the main thread: the benchmarks run
  // on a thread of their own, as the app's requests do.
  std::thread([&reporter] { benchmark::RunSpecifiedBenchmarks(&reporter); }).join();
  // Each time is the median of its repetitions.
  auto timeOf = [&reporter](const std::string& name) {
    for (const std::string& key : {name + "/real_time_median", name + "/real_time", name + "_median", name}) {
      if (auto it = reporter.times.find(key); it != reporter.times.end()) return it->second;
    }
    return 0.0;
  };
  const double signedTime = timeOf("BM_SignedRequest"), curlTime = timeOf("BM_BareCurlGet");
  std::printf("signed request %.1f us, bare libcurl GET %.1f us\n", signedTime, curlTime);
  lumidor::bench::reportGoal("signed request / bare libcurl GET", curlTime > 0 ? signedTime / curlTime : 0,
                             lumidor::bench::Want::AtMost, 1.5);
  if (const double handOffs = timeOf("BM_ThreeHandOffsAfterAnIdle/150/manual_time"); handOffs > 0 && curlTime > 0) {
    std::printf("three thread hand-offs after an idle of 150 us: %.1f us; with nothing else done a signed request "
                "would be %.2f times the bare GET\n",
                handOffs, (curlTime + handOffs) / curlTime);
  }
  for (const auto& [arg, name, goal] : {std::tuple{"0", "tiny", 3.0}, std::tuple{"1", "850 KB", 1.5}}) {
    const double operation = timeOf(std::string("BM_RequestOperation/") + arg);
    const double bare = timeOf(std::string("BM_BareCurlKeptConnection/") + arg);
    std::printf("%s body: request operation %.1f us, bare libcurl on a kept connection %.1f us\n", name, operation,
                bare);
    lumidor::bench::reportGoal(std::string(name) + " request operation / bare libcurl kept connection",
                               bare > 0 ? operation / bare : 0, lumidor::bench::Want::AtMost, goal);
  }
  benchmark::Shutdown();
  return 0;
}
