// The caching URL protocol: a GET answered from a fresh stored answer
// against the same GET sent to the simulated middleware on loopback (goal:
// the stored answer at least 10 times faster) and against its floor, two
// thread hand-offs (goal: at most 1.5 times the floor), and record lookups
// by URL digest in the store as the number of stored answers grows (goal:
// flat).
//
// The protocol's diagnostic lines go to a log file, as the app sends them,
// so the figures are not mixed with them; standard output goes to
// /dev/null and the results to standard error.
#include <benchmark/benchmark.h>

#include "Goal.h"
#include "RatioReporter.h"
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/KLConfigurationManager.h"
#include "core/KOLCoreDataStack.h"
#include "middleware/rest/CachedURLResponse.h"
#include "middleware/rest/KolURLProtocol.h"
#include "core/String+MD5.h"
#include "platform/base/LogOutput.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/URLSession.h"
#include "platform/records/ManagedObjectContext.h"
#include "sim/Middleware.h"

namespace {

namespace net = platform::net;
using lumidor::CachedURLResponse;

constexpr const char* kPath = "/restapi/rest/bench/list";

struct Loopback {
  lumidor::sim::Middleware sim;
  int port = 0;
  net::URLSessionPtr cachingSession;
  net::URLSessionPtr plainSession;

  Loopback() {
    sim.addRoute(
        "GET", kPath,
        [](const lumidor::sim::Request&) {
          nlohmann::json list = nlohmann::json::array();
          for (int i = 0; i < 50; ++i) list.push_back({{"id", i}, {"name", "Channel " + std::to_string(i)}});
          return lumidor::sim::Response::json({{"list", list}});
        },
        lumidor::sim::RouteOptions{lumidor::sim::Auth::None, false, 3600});
    port = sim.start();
    lumidor::KLConfigurationManager::sharedInstance().updateServerConfig(base(), "");
    auto caching = net::URLSessionConfiguration::defaultSessionConfiguration();
    caching.protocolClasses = {lumidor::KolURLProtocol::protocolClass()};
    cachingSession = net::URLSession::make(caching);
    plainSession = net::URLSession::make(net::URLSessionConfiguration::defaultSessionConfiguration());
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
  net::URLRequest request() const { return net::URLRequest(*net::URL::parse(base() + kPath)); }
};

Loopback& loopback() {
  static Loopback* instance = new Loopback();
  return *instance;
}

// One GET, waited for on this thread as the app's requests wait (a
// dispatch semaphore); the answer's status.
int fetch(const net::URLSessionPtr& session, const net::URLRequest& request) {
  platform::dispatch::Semaphore done;
  int status = 0;  // written before the signal, read after the wait
  session
      ->dataTaskWithRequest(request,
                            [&](std::optional<net::Data> data, net::HTTPURLResponsePtr response, platform::ErrorPtr) {
                              status = data && response ? response->statusCode() : -1;
                              done.signal();
                            })
      ->resume();
  done.wait();
  return status;
}

void BM_StoredAnswerGet(benchmark::State& state) {
  auto& lb = loopback();
  const auto request = lb.request();
  // The first answer is stored just after the caller hears it: load until it is served.
  bool served = false;
  for (int i = 0; i < 200 && !served; ++i) {
    served = fetch(lb.cachingSession, request) == 304;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!served) {
    state.SkipWithError("the answer was never stored");
    return;
  }
  for (auto _ : state) {
    if (fetch(lb.cachingSession, request) != 304) {
      state.SkipWithError("not served from the stored answer");
      break;
    }
  }
}
BENCHMARK(BM_StoredAnswerGet)->UseRealTime()
    ->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_MiddlewareGet(benchmark::State& state) {
  auto& lb = loopback();
  const auto request = lb.request();
  for (auto _ : state) {
    if (fetch(lb.plainSession, request) != 200) {
      state.SkipWithError("no answer");
      break;
    }
  }
}
BENCHMARK(BM_MiddlewareGet)->UseRealTime()
    ->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The floor under any answer a waiting caller gets from a delegate queue: the
// caller's thread hands work to another thread and is woken by it, two
// wake-ups of a condition variable, with nothing done in between (each told
// after the lock is let go, as the dispatch queues and semaphores do).
void BM_TwoWakeUps(benchmark::State& state) {
  std::mutex m;
  std::condition_variable cv;
  int turn = 0;
  bool stop = false;
  std::thread other([&] {
    std::unique_lock lock(m);
    for (;;) {
      cv.wait(lock, [&] { return turn == 1 || stop; });
      if (stop) return;
      turn = 0;
      lock.unlock();
      cv.notify_all();
      lock.lock();
    }
  });
  for (auto _ : state) {
    {
      std::lock_guard lock(m);
      turn = 1;
    }
    cv.notify_all();
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return turn == 0; });
  }
  {
    std::lock_guard lock(m);
    stop = true;
  }
  cv.notify_all();
  other.join();
}
BENCHMARK(BM_TwoWakeUps)->UseRealTime()
    ->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Stored answers accumulate across the arguments: 100, then 1,000, then 10,000.
void BM_LookupByDigest(benchmark::State& state) {
  static lumidor::KOLCoreDataStack* stack = new lumidor::KOLCoreDataStack();
  static long stored = 0;
  auto context = stack->context();
  const long wanted = state.range(0);
  if (stored < wanted) {
    CachedURLResponse::registerEntityClass();
    const net::HTTPURLResponse answer(*net::URL::parse("http://mw/x"), 200, "HTTP/1.1",
                                      {{"Cache-Control", "max-age=3600"}, {"ETag", "\"e\""}});
    const net::Data body(2048, 'x');
    for (; stored < wanted; ++stored) {
      auto record = context->insertNewObject<CachedURLResponse>(CachedURLResponse::kEntityName);
      record->update(net::URLRequest(*net::URL::parse("http://mw/item/" + std::to_string(stored))), answer, body);
    }
    if (!context->save()) {
      state.SkipWithError("save failed");
      return;
    }
    context->reset();
  }
  long i = 0;
  for (auto _ : state) {
    const std::string hash = lumidor::md5("http://mw/item/" + std::to_string((i++ * 7919) % wanted));
    auto record = CachedURLResponse::find(CachedURLResponse::urlHashPredicate(hash), *context);
    if (!record) {
      state.SkipWithError("record not found");
      break;
    }
    benchmark::DoNotOptimize(record);
    if (i % 256 == 0) context->reset();  // measure the store's lookup, not the context's registry
  }
}
BENCHMARK(BM_LookupByDigest)->Arg(100)->Arg(1000)->Arg(10000)
    ->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  char home[] = "/tmp/lumidor-bench-XXXXXX";
  if (!std::getenv("LUMIDOR_HOME") && mkdtemp(home)) setenv("LUMIDOR_HOME", home, 1);
  if (const char* dir = std::getenv("LUMIDOR_HOME")) {
    platform::base::LogOutput::toFile(std::string(dir) + "/bench_pipeline_cache.log", false);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::fflush(stdout);
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  lumidor::bench::RatioReporter reporter(lumidor::bench::RatioReporter::Clock::Real);
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  // Off the main thread, as the app's requests run.
  std::thread([&reporter] { benchmark::RunSpecifiedBenchmarks(&reporter); }).join();
  auto timeOf = [&reporter](const std::string& name) {
    for (const std::string& key : {name + "/real_time_median", name + "/real_time", name + "_median", name}) {
      if (auto it = reporter.times.find(key); it != reporter.times.end()) return it->second;
    }
    return 0.0;
  };
  using lumidor::bench::reportGoal;
  using lumidor::bench::Want;
  const double stored = timeOf("BM_StoredAnswerGet"), network = timeOf("BM_MiddlewareGet");
  std::fprintf(stderr, "stored answer GET %.1f us, middleware GET %.1f us\n", stored, network);
  reportGoal("stored answer, speed-up over the middleware", stored > 0 ? network / stored : 0, Want::AtLeast, 10, "x",
             stderr);
  const double floor = timeOf("BM_TwoWakeUps");
  std::fprintf(stderr, "two thread wake-ups (the floor of a stored answer) %.1f us: at most %.1fx over the middleware\n",
               floor, floor > 0 ? network / floor : 0);
  // What the protocol adds to the two hand-offs every answer from a delegate queue costs.
  reportGoal("stored answer / two thread hand-offs", floor > 0 ? stored / floor : 0, Want::AtMost, 1.5, "", stderr);
  const double l100 = timeOf("BM_LookupByDigest/100"), l10k = timeOf("BM_LookupByDigest/10000");
  std::fprintf(stderr, "lookup by digest: %.1f us with 100, %.1f us with 10,000 stored answers\n", l100, l10k);
  // Flat: an index seek, not a scan, so a hundred times the answers costs little more.
  reportGoal("lookup by digest, 10,000 / 100 stored answers", l100 > 0 ? l10k / l100 : 0, Want::AtMost, 1.5, "",
             stderr);
  benchmark::Shutdown();
  return 0;
}
