// The caching URL protocol: a GET answered from a fresh stored answer
// against the same GET sent to the simulated middleware on loopback (goal:
// the stored answer at least 10 times faster) and against two thread
// hand-offs, what an answer from a delegate queue costs a waiting caller
// (goal: at most 1.5 times that; a waiting caller that runs its session's
// callbacks itself makes none), and record lookups by URL digest in the
// store as the number of stored answers grows (goal: flat).
//
// The protocol's diagnostic lines go to a log file, as the app sends them,
// so the figures are not mixed with them; standard output goes to
// /dev/null and the results to standard error.
#include <benchmark/benchmark.h>

#include "Goal.h"
#include "InTurn.h"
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
#include "middleware/rest/CachedURLResponse.h"
#include "middleware/rest/KolURLProtocol.h"
#include "core/String+MD5.h"
#include "platform/base/LogOutput.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/WaiterQueue.h"
#include "platform/net/URLSession.h"
#include "platform/records/ManagedObjectContext.h"
#include "platform/records/Model.h"
#include "platform/records/PersistentStoreCoordinator.h"
#include "sim/Middleware.h"

namespace {

namespace net = platform::net;
using lumidor::CachedURLResponse;

constexpr const char* kPath = "/restapi/rest/bench/list";

struct Loopback {
  lumidor::sim::Middleware sim;
  int port = 0;
  net::URLSessionConfiguration caching = net::URLSessionConfiguration::defaultSessionConfiguration();
  net::URLSessionConfiguration plain = net::URLSessionConfiguration::defaultSessionConfiguration();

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
    caching.protocolClasses = {lumidor::KolURLProtocol::protocolClass()};
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
  net::URLRequest request() const { return net::URLRequest(*net::URL::parse(base() + kPath)); }
};

Loopback& loopback() {
  static Loopback* instance = new Loopback();
  return *instance;
}

// One GET, waited for on this thread as the app's signed requests wait: a
// session of its own whose callbacks the waiting thread runs; the answer's
// status.
int fetch(const net::URLSessionConfiguration& configuration, const net::URLRequest& request) {
  auto waiter = platform::dispatch::WaiterQueue::make("bench.fetch");
  auto session = net::URLSession::makeForWaiter(configuration, waiter);
  int status = 0;
  bool done = false;
  session
      ->dataTaskWithRequest(request,
                            [&](std::optional<net::Data> data, net::HTTPURLResponsePtr response, platform::ErrorPtr) {
                              status = data && response ? response->statusCode() : -1;
                              done = true;
                            })
      ->resume();
  waiter->runUntil([&done] { return done; });
  session->finishTasksAndInvalidate();
  return status;
}

// The first answer is stored just after the caller hears it: loads until
// one is served from the store; whether one was.
bool storedOnceServed(const Loopback& lb) {
  for (int i = 0; i < 200; ++i) {
    if (fetch(lb.caching, lb.request()) == 304) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// What any answer a waiting caller gets from a delegate queue costs: the
// caller's thread hands work to another thread and is woken by it, two
// wake-ups of a condition variable, with nothing done in between (each told
// after the lock is let go, as the dispatch queues and semaphores do). One
// round a call.
class TwoWakeUps {
 public:
  TwoWakeUps()
      : other_([this] {
          std::unique_lock lock(m_);
          for (;;) {
            cv_.wait(lock, [this] { return turn_ == 1 || stop_; });
            if (stop_) return;
            turn_ = 0;
            lock.unlock();
            cv_.notify_all();
            lock.lock();
          }
        }) {}
  ~TwoWakeUps() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    other_.join();
  }
  TwoWakeUps(const TwoWakeUps&) = delete;
  TwoWakeUps& operator=(const TwoWakeUps&) = delete;
  bool operator()() {
    {
      std::lock_guard lock(m_);
      turn_ = 1;
    }
    cv_.notify_all();
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return turn_ == 0; });
    return true;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int turn_ = 0;
  bool stop_ = false;
  std::thread other_;
};

// A store of its own holding `count` stored answers, and one lookup by URL
// digest in it a call.
class DigestLookups {
 public:
  DigestLookups(const std::shared_ptr<platform::records::ManagedObjectModel>& model, const std::string& path,
                long count)
      : count_(count) {
    auto coordinator = std::make_shared<platform::records::PersistentStoreCoordinator>(model);
    platform::ErrorPtr error;
    if (!coordinator->addPersistentStore(platform::records::kSQLiteStoreType, std::nullopt, path, {}, &error)) return;
    context_ = platform::records::ManagedObjectContext::make(
        platform::records::ManagedObjectContext::ConcurrencyType::PrivateQueue);
    context_->setPersistentStoreCoordinator(coordinator);
    const net::HTTPURLResponse answer(*net::URL::parse("http://mw/x"), 200, "HTTP/1.1",
                                      {{"Cache-Control", "max-age=3600"}, {"ETag", "\"e\""}});
    const net::Data body(2048, 'x');
    for (long i = 0; i < count; ++i) {
      auto record = context_->insertNewObject<CachedURLResponse>(CachedURLResponse::kEntityName);
      record->update(net::URLRequest(*net::URL::parse("http://mw/item/" + std::to_string(i))), answer, body);
    }
    if (!context_->save()) context_.reset();
    if (context_) context_->reset();
  }
  bool ready() const { return context_ != nullptr; }
  bool operator()() {
    const std::string hash = lumidor::md5("http://mw/item/" + std::to_string((next_++ * 7919) % count_));
    auto record = CachedURLResponse::find(CachedURLResponse::urlHashPredicate(hash), *context_);
    benchmark::DoNotOptimize(record);
    if (next_ % 256 == 0) context_->reset();  // measure the store's lookup, not the context's registry
    return record != nullptr;
  }

 private:
  long count_;
  long next_ = 0;
  std::shared_ptr<platform::records::ManagedObjectContext> context_;
};

// Lookups among 10,000 and among 100 stored answers, timed in turn.
lumidor::bench::InTurnTimes lookupsByDigest() {
  CachedURLResponse::registerEntityClass();
  platform::ErrorPtr error;
  auto model = platform::records::ManagedObjectModel::modelWithContentsOfFile(
      platform::base::Paths::join(platform::base::Paths::resourcesDir(), "PersistentStore.momd"), &error);
  if (!model) return {};
  const std::string dir = platform::base::Paths::documents();
  DigestLookups many(model, platform::base::Paths::join(dir, "lookups-10000.sqlite"), 10000);
  DigestLookups few(model, platform::base::Paths::join(dir, "lookups-100.sqlite"), 100);
  if (!many.ready() || !few.ready()) return {};
  return lumidor::bench::timeInTurn(many, few, 20000, 500);
}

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
  using lumidor::bench::reportGoal;
  using lumidor::bench::timeInTurn;
  using lumidor::bench::Want;
  // Off the main thread, as the app's requests run.
  lumidor::bench::InTurnTimes againstMiddleware, againstWakeUps;
  std::thread([&] {
    auto& lb = loopback();
    if (!storedOnceServed(lb)) return;
    const auto request = lb.request();
    auto stored = [&] { return fetch(lb.caching, request) == 304; };
    againstMiddleware = timeInTurn(stored, [&] { return fetch(lb.plain, request) == 200; }, 4000);
    TwoWakeUps wakeUps;
    againstWakeUps = timeInTurn(stored, wakeUps, 20000, 500);
  }).join();
  std::fprintf(stderr, "stored answer GET %.1f us, middleware GET %.1f us (medians of %d rounds taken in turn)\n",
               againstMiddleware.first, againstMiddleware.second, againstMiddleware.rounds);
  reportGoal("stored answer, speed-up over the middleware",
             againstMiddleware.first > 0 ? againstMiddleware.second / againstMiddleware.first : 0, Want::AtLeast, 10,
             "x", stderr);
  std::fprintf(stderr,
               "stored answer GET %.1f us, two thread wake-ups (an answer from a delegate queue) %.1f us (medians of "
               "%d rounds taken in turn)\n",
               againstWakeUps.first, againstWakeUps.second, againstWakeUps.rounds);
  // The stored answer, protocol and all, against the two hand-offs alone.
  reportGoal("stored answer / two thread hand-offs", againstWakeUps.ratio(), Want::AtMost, 1.5, "", stderr);
  const auto lookups = lookupsByDigest();
  std::fprintf(stderr, "lookup by digest: %.1f us with 100, %.1f us with 10,000 stored answers (medians of %d "
               "lookups taken in turn)\n",
               lookups.second, lookups.first, lookups.rounds);
  // Flat: an index seek, not a scan, so a hundred times the answers costs little more.
  reportGoal("lookup by digest, 10,000 / 100 stored answers", lookups.ratio(), Want::AtMost, 1.5, "", stderr);
  benchmark::Shutdown();
  return 0;
}
