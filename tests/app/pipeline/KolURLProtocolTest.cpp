#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "PipelineTestSupport.h"
#include "core/KLConfigurationManager.h"
#include "core/KOLCoreDataStack.h"
#include "middleware/rest/CachedURLResponse.h"
#include "pipeline/Response.h"
#include "core/String+MD5.h"
#include "platform/base/Clock.h"
#include "platform/records/ManagedObjectContext.h"
#include "sim/Fault.h"

namespace lumidor {
namespace {

using testing::cachingSession;
using testing::load;
using testing::MiddlewareTest;
namespace net = platform::net;

constexpr const char* kCached = "/restapi/rest/test/cached";

class KolURLProtocolTest : public MiddlewareTest {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::base::ManualClock>();
    platform::base::Clock::setCurrent(clock_);
    const sim::RouteOptions cached{sim::Auth::None, false, 60};
    sim_.addRoute("GET", kCached, [this](const sim::Request&) {
      return sim::Response::json({{"list", {version_.load()}}});
    }, cached);
    sim_.addRoute("PUT", kCached, [](const sim::Request&) { return sim::Response::json({{"put", true}}); },
                  sim::RouteOptions{sim::Auth::None, false});
    sim_.addRoute("GET", "/restapi/rest/test/lower", [](const sim::Request&) {
      auto r = sim::Response::json({{"lower", true}});
      r.headers.emplace_back("cache-control", "max-age=60");
      return r;
    }, sim::RouteOptions{sim::Auth::None, false});
    sim_.addRoute("GET", "/restapi/rest/test/missing", [](const sim::Request&) {
      auto r = sim::Response::json({{"errors", nlohmann::json::array()}}, 404);
      r.headers.emplace_back("Cache-Control", "max-age=60");
      return r;
    }, sim::RouteOptions{sim::Auth::None, false});
    sim_.addRoute("GET", "/restapi/rest/test/nostore", [](const sim::Request&) {
      auto r = sim::Response::json({{"secret", true}});
      r.headers.emplace_back("Cache-Control", "no-store, max-age=60");
      return r;
    }, sim::RouteOptions{sim::Auth::None, false});
    MiddlewareTest::SetUp();
  }
  void TearDown() override { platform::base::Clock::setCurrent(nullptr); }

  net::URLRequest get(const std::string& path, std::string method = "GET") {
    net::URLRequest request(*net::URL::parse(baseUrl() + path));
    request.setHTTPMethod(std::move(method));
    return request;
  }

  // The stored records of a URL, read through a stack of our own.
  size_t recordsFor(const std::string& path) {
    KOLCoreDataStack stack;
    auto records = CachedURLResponse::fetch(CachedURLResponse::urlHashPredicate(md5(baseUrl() + path)), std::nullopt,
                                            *stack.context());
    return records ? records->size() : 0;
  }

  // The one stored record of a URL, or nullptr.
  std::shared_ptr<CachedURLResponse> storedRecord(const std::string& path) {
    KOLCoreDataStack stack;
    auto records = CachedURLResponse::fetch(CachedURLResponse::urlHashPredicate(md5(baseUrl() + path)), std::nullopt,
                                            *stack.context());
    return records && records->size() == 1 ? records->front() : nullptr;
  }
  // Its body ("" without exactly one record).
  std::string storedBody(const std::string& path) {
    auto record = storedRecord(path);
    auto data = record ? record->data() : std::nullopt;
    return data ? std::string(data->begin(), data->end()) : std::string();
  }

  // The caller hears the finish before the answer is stored: wait for the record.
  bool stored(const std::string& path) {
    return platform::dispatch::runMainUntil([&] { return recordsFor(path) == 1; }, 20);
  }

  std::shared_ptr<platform::base::ManualClock> clock_;
  std::atomic<int> version_{1};
};

TEST_F(KolURLProtocolTest, FreshAnswerIsServedWithoutRequest) {
  auto session = cachingSession();
  auto first = load(session, get(kCached));
  EXPECT_EQ(first.status, 200);
  ASSERT_TRUE(stored(kCached));

  version_ = 2;  // the middleware's list changed, but the stored one is fresh
  clock_->advance(20);
  auto second = load(session, get(kCached));
  EXPECT_EQ(second.status, 304);
  EXPECT_EQ(second.body, first.body);
  ASSERT_TRUE(second.response);
  // It says what is left of its lifetime, so what is built from it is kept
  // that long (not for 0 s).
  EXPECT_EQ(second.response->allHeaderFields().size(), 1u);
  EXPECT_EQ((Response{{}, second.response}.maxAge()), 40);
  EXPECT_EQ(sim_.hitCount(kCached), 1u);
}

// A small answer served again comes from memory; once the stored answers
// are cleared through another stack, the next load asks the middleware and
// its new answer is the one served afterwards.
TEST_F(KolURLProtocolTest, AnAnswerClearedElsewhereIsNotServedAgain) {
  auto session = cachingSession();
  const auto first = load(session, get(kCached));
  ASSERT_EQ(first.status, 200);
  ASSERT_TRUE(stored(kCached));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(load(session, get(kCached)).body, first.body);
  EXPECT_EQ(sim_.hitCount(kCached), 1u);

  {
    KOLCoreDataStack stack;
    auto all = CachedURLResponse::fetch(std::nullopt, std::nullopt, *stack.context());
    ASSERT_TRUE(all && !all->empty());
    for (const auto& record : *all) stack.context()->deleteObject(record);
    ASSERT_TRUE(stack.context()->save());
  }
  version_ = 2;
  const auto fetched = load(session, get(kCached));
  EXPECT_EQ(fetched.status, 200);
  EXPECT_NE(fetched.body, first.body);
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return storedBody(kCached) == fetched.body; }, 20));
  const auto served = load(session, get(kCached));
  EXPECT_EQ(served.status, 304);
  EXPECT_EQ(served.body, fetched.body);
  EXPECT_EQ(sim_.hitCount(kCached), 2u);
}

TEST_F(KolURLProtocolTest, ALargeAnswerServedAgainIsAlwaysTheStoredOne) {
  // Big enough to be kept in memory once stored; the clock stands still, so
  // a record stored again has the same time as the one before.
  constexpr const char* kLarge = "/restapi/rest/test/large";
  sim_.addRoute("GET", kLarge, [this](const sim::Request&) {
    return sim::Response::json({{"list", std::string(300 * 1024, static_cast<char>('a' + version_.load()))}});
  }, sim::RouteOptions{sim::Auth::None, false, 60});
  auto session = cachingSession();
  const auto first = load(session, get(kLarge));
  EXPECT_EQ(first.status, 200);
  ASSERT_TRUE(stored(kLarge));

  version_ = 2;
  clock_->advance(15);
  const auto again = load(session, get(kLarge));
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(again.body, first.body);
  ASSERT_TRUE(again.response);
  EXPECT_EQ((Response{{}, again.response}.maxAge()), 45);  // served from memory, with what is left

  // The stored answer goes (a cache clearing): the next load asks the
  // middleware, and the new answer is what is served afterwards.
  {
    KOLCoreDataStack stack;
    auto record = CachedURLResponse::find(CachedURLResponse::urlHashPredicate(md5(baseUrl() + kLarge)), *stack.context());
    ASSERT_TRUE(record);
    stack.context()->deleteObject(record);
    ASSERT_TRUE(stack.context()->save());
  }
  const auto fetched = load(session, get(kLarge));
  EXPECT_EQ(fetched.status, 200);
  EXPECT_NE(fetched.body, first.body);
  ASSERT_TRUE(stored(kLarge));
  const auto served = load(session, get(kLarge));
  EXPECT_EQ(served.status, 304);
  EXPECT_EQ(served.body, fetched.body);

  // Past its lifetime the kept body is not served without the middleware.
  clock_->advance(61);
  version_ = 3;
  load(session, get(kLarge));
  EXPECT_EQ(sim_.hitCount(kLarge), 3u);
}

TEST_F(KolURLProtocolTest, ExpiredAnswerIsRevalidatedAnd304ServesTheStoredBody) {
  auto session = cachingSession();
  auto first = load(session, get(kCached));
  ASSERT_EQ(first.status, 200);
  ASSERT_TRUE(stored(kCached));

  clock_->advance(61);
  auto second = load(session, get(kCached));
  EXPECT_EQ(second.status, 304);
  EXPECT_EQ(second.body, first.body);
  auto seen = sim_.requestsTo(kCached);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[1].header("If-Modified-Since").empty());
  EXPECT_EQ(seen[1].status, 304);
  // The confirmed answer starts a new lifetime and says so: a caller that
  // keeps what it builds for the answer's max-age keeps it again.
  ASSERT_TRUE(second.response);
  EXPECT_EQ((Response{{}, second.response}.maxAge()), 60);

  // The 304 renewed the stored answer's lifetime (saved after the caller
  // heard the answer).
  ASSERT_TRUE(platform::dispatch::runMainUntil(
      [&] {
        auto record = storedRecord(kCached);
        return record && !record->isExpired();
      },
      20));
  auto third = load(session, get(kCached));
  EXPECT_EQ(third.status, 304);
  EXPECT_EQ(sim_.hitCount(kCached), 2u);

  // Once expired again with a changed list, the new answer replaces the record.
  version_ = 3;
  clock_->advance(61);
  auto fourth = load(session, get(kCached));
  EXPECT_EQ(fourth.status, 200);
  EXPECT_NE(fourth.body, first.body);
  // The caller hears the finish before the new answer is stored.
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return storedBody(kCached) == fourth.body; }, 20));
  EXPECT_EQ(sim_.hitCount(kCached), 3u);
  EXPECT_EQ(load(session, get(kCached)).body, fourth.body);
  EXPECT_EQ(recordsFor(kCached), 1u);
}

// The newer road builds every request with the reload-ignoring cache
// policy: its reads are served while fresh and revalidated once stale like
// any other. Only a read marked as a refetch goes past the stored answer,
// and its answer replaces it.
TEST_F(KolURLProtocolTest, OnlyARefetchGoesPastAFreshAnswerWhateverTheCachePolicy) {
  auto session = cachingSession();
  const auto first = load(session, get(kCached));
  ASSERT_EQ(first.status, 200);
  ASSERT_TRUE(stored(kCached));
  version_ = 2;

  auto ignoring = get(kCached);
  ignoring.setCachePolicy(net::URLRequest::CachePolicy::reloadIgnoringLocalCacheData);
  const auto served = load(session, ignoring);
  EXPECT_EQ(served.status, 304);
  EXPECT_EQ(served.body, first.body);
  EXPECT_EQ(sim_.hitCount(kCached), 1u);

  clock_->advance(61);
  const auto revalidated = load(session, ignoring);
  EXPECT_EQ(revalidated.status, 200) << "the list changed";
  auto seen = sim_.requestsTo(kCached);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[1].header("If-Modified-Since").empty()) << "a stale answer is asked for with its validator";
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return storedBody(kCached) == revalidated.body; }, 20));

  version_ = 3;
  auto refetch = get(kCached);
  net::URLProtocol::setProperty(platform::base::Any(true), KolURLProtocol::kRefetchKey, refetch);
  const auto fetched = load(session, refetch);
  EXPECT_EQ(fetched.status, 200);
  EXPECT_NE(fetched.body, revalidated.body);
  seen = sim_.requestsTo(kCached);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[2].header("If-Modified-Since").empty() && seen[2].header("If-None-Match").empty());
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return storedBody(kCached) == fetched.body; }, 20));
  EXPECT_EQ(load(session, get(kCached)).body, fetched.body);
  EXPECT_EQ(sim_.hitCount(kCached), 3u);
}

// A write drops the stored answers of its own path and of the paths above
// it, whatever their query; other answers stay and are served.
TEST_F(KolURLProtocolTest, AWriteDropsTheStoredAnswersOfItsPathAndThePathsAboveIt) {
  const sim::RouteOptions cached{sim::Auth::None, false, 60};
  const std::string kItem = std::string(kCached) + "/5";
  const std::string kSibling = "/restapi/rest/test/cachedness";
  sim_.addRoute("GET", kItem, [this](const sim::Request&) { return sim::Response::json({{"item", version_.load()}}); },
                cached);
  sim_.addRoute("GET", kSibling, [this](const sim::Request&) { return sim::Response::json({{"other", version_.load()}}); },
                cached);
  const std::vector<std::string> dropped = {kCached, std::string(kCached) + "?page=2", kItem};
  const std::vector<std::string> kept = {kSibling, kItem + "/parts"};
  sim_.addRoute("GET", kItem + "/parts", [](const sim::Request&) { return sim::Response::json({{"parts", 1}}); }, cached);
  auto session = cachingSession();
  for (const auto& path : dropped) ASSERT_EQ(load(session, get(path)).status, 200) << path;
  for (const auto& path : kept) ASSERT_EQ(load(session, get(path)).status, 200) << path;
  for (const auto& path : dropped) ASSERT_TRUE(stored(path)) << path;
  for (const auto& path : kept) ASSERT_TRUE(stored(path)) << path;

  // A read is no write: nothing goes.
  KolURLProtocol::forgetAnswersChangedBy(get(kItem));
  for (const auto& path : dropped) EXPECT_EQ(recordsFor(path), 1u) << path;

  KolURLProtocol::forgetAnswersChangedBy(get(kItem + "?status=canceled", "PUT"));
  for (const auto& path : dropped) EXPECT_EQ(recordsFor(path), 0u) << path;
  for (const auto& path : kept) EXPECT_EQ(recordsFor(path), 1u) << path;
  sim_.clearRequests();
  for (const auto& path : dropped) EXPECT_EQ(load(session, get(path)).status, 200) << path;
  for (const auto& path : kept) EXPECT_EQ(load(session, get(path)).status, 304) << path;
  EXPECT_EQ(sim_.requests().size(), dropped.size());
}

TEST_F(KolURLProtocolTest, WriteToACachedURLReachesTheMiddleware) {
  auto session = cachingSession();
  ASSERT_EQ(load(session, get(kCached)).status, 200);
  ASSERT_TRUE(stored(kCached));
  auto put = load(session, get(kCached, "PUT"));
  EXPECT_EQ(put.status, 200);
  EXPECT_EQ(nlohmann::json::parse(put.body)["put"], true);
  EXPECT_EQ(sim_.hitCount(std::string("PUT ") + kCached), 1u);
}

TEST_F(KolURLProtocolTest, AnswersThatMustNotBeKeptAreNotStored) {
  auto session = cachingSession();
  for (const std::string path : {"/restapi/rest/test/lower", "/restapi/rest/test/missing", "/restapi/rest/test/nostore"}) {
    auto first = load(session, get(path));
    auto second = load(session, get(path));
    EXPECT_EQ(second.status, first.status) << path;
    EXPECT_EQ(sim_.hitCount(path), 2u) << path;
    EXPECT_EQ(recordsFor(path), 0u) << path;
  }
}

// Secrets live in the keychain store alone: the profiles' answers (PINs, a
// person's e-mail, address, phone, birth date) are never written to the
// cache, whatever their Cache-Control says.
TEST_F(KolURLProtocolTest, AnswersWithAPinOrAPersonsDataAreNotStored) {
  const std::vector<std::pair<std::string, nlohmann::json>> answers = {
      {"/restapi/rest/test/profiles", {{"list", {{{"idProfile", 1}, {"authPin", "482915"}}}}}},
      {"/restapi/rest/test/household", {{"systemPin", 1234}}},
      {"/restapi/rest/test/email", {{"email", "marko.novak@example.si"}}},
      {"/restapi/rest/test/address", {{"profile", {{"address", "Trubarjeva cesta 12"}}}}},
      {"/restapi/rest/test/birth", {{"birthDate", "1984-03-17"}}},
      {"/restapi/rest/test/phone", {{"phoneNum", "+386 41 555 120"}}},
  };
  for (const auto& [path, body] : answers) {
    sim_.addRoute("GET", path, [body = body](const sim::Request&) { return sim::Response::json(body); },
                  sim::RouteOptions{sim::Auth::None, false, 60});
  }
  // A profile without such data, and flags, are kept as any answer.
  constexpr const char* kPlain = "/restapi/rest/test/plain";
  sim_.addRoute("GET", kPlain, [](const sim::Request&) {
    return sim::Response::json({{"email", nullptr}, {"address", ""}, {"pin", false}, {"name", "Lana"}});
  }, sim::RouteOptions{sim::Auth::None, false, 60});
  auto session = cachingSession();
  for (const auto& [path, body] : answers) {
    EXPECT_EQ(load(session, get(path)).status, 200) << path;
    EXPECT_EQ(load(session, get(path)).status, 200) << path << ": not served from a stored answer";
    EXPECT_EQ(sim_.hitCount(path), 2u) << path;
    EXPECT_EQ(recordsFor(path), 0u) << path;
  }
  EXPECT_EQ(load(session, get(kPlain)).status, 200);
  EXPECT_TRUE(stored(kPlain));
}

// A store written by an earlier version may hold such answers: they go the
// first time the store is opened, the rest stays.
TEST_F(KolURLProtocolTest, AStoreWrittenBeforeLosesItsPrivateAnswersOnTheNextStart) {
  const std::string privatePath = "/restapi/rest/test/profiles";
  auto put = [this](const std::string& path, const std::string& body, KOLCoreDataStack& stack) {
    auto record = CachedURLResponse::findOrCreate(CachedURLResponse::urlHashPredicate(md5(baseUrl() + path)),
                                                  *stack.context());
    ASSERT_TRUE(record);
    net::HTTPHeaderFields fields;
    fields.set("Cache-Control", "max-age=600");
    net::HTTPURLResponse response(*net::URL::parse(baseUrl() + path), 200, "HTTP/1.1", fields);
    record->update(get(path), response, net::Data(body.begin(), body.end()));
  };
  {
    KOLCoreDataStack stack;
    put(privatePath, R"({"list":[{"idProfile":1001,"authPin":"482915","email":"marko.novak@example.si"}]})", stack);
    put(kCached, R"({"list":[7]})", stack);
    ASSERT_TRUE(stack.context()->save());
  }
  ASSERT_EQ(recordsFor(privatePath), 1u);
  // The app starts: its first load opens the protocol's store.
  auto session = cachingSession();
  const auto served = load(session, get(kCached));
  EXPECT_EQ(served.status, 304);
  EXPECT_EQ(served.body, R"({"list":[7]})");
  EXPECT_EQ(recordsFor(privatePath), 0u);
  EXPECT_EQ(recordsFor(kCached), 1u);
}

TEST_F(KolURLProtocolTest, NetworkFailureReachesTheCaller) {
  sim_.addFault("GET", kCached, sim::Fault::closedConnection());
  auto failed = load(cachingSession(), get(kCached));
  EXPECT_TRUE(failed.error);
  EXPECT_EQ(recordsFor(kCached), 0u);
}

TEST_F(KolURLProtocolTest, RacingFirstLoadsLeaveOneRecord) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      auto session = cachingSession();
      std::mutex m;
      std::condition_variable cv;
      bool done = false;
      session->dataTaskWithRequest(get(kCached), [&](std::optional<net::Data> data, net::HTTPURLResponsePtr, platform::ErrorPtr) {
        std::lock_guard lock(m);
        if (data) ++ok;
        done = true;
        cv.notify_all();
      })->resume();
      std::unique_lock lock(m);
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 6);
  EXPECT_TRUE(stored(kCached));
  EXPECT_EQ(recordsFor(kCached), 1u);
}

TEST_F(KolURLProtocolTest, WhichRequestsAreTaken) {
  auto& config = KLConfigurationManager::sharedInstance();
  struct Case {
    std::string address, port, url, method;
    bool handled;
    bool taken;
  };
  const std::string a = "http://mw.example";
  const std::vector<Case> cases = {
      {a, "", a + "/restapi/rest/1/channels", "GET", false, true},
      {a, "", a + "/restapi/rest/1/channels", "GET", true, false},
      {a, "", "http://other.example/restapi/rest/1/channels", "GET", false, false},
      {a, "", a + "/restapi/rest/1/images/7.png", "GET", false, false},
      {a, "", a + "/latestsvgapp/x", "GET", false, false},
      {a, "", a + "/restapi/rest/1/images?size=2", "GET", false, true},
      {a, "", a + "/restapi/rest/1/store/products", "PUT", false, false},
      {a, "", a + "/restapi/rest/1/subscriptions", "POST", false, false},
      {a, "", a + "/restapi/oauth/request_token", "GET", false, false},
      {a, "80", a + "/restapi/rest/1/channels", "GET", false, true},
      {a, "80", a + "/other/1/channels", "GET", false, false},
      {a, "8080", a + "/restapi/rest/1/channels", "GET", false, false},
      {a, "8080", a + ":8080/restapi/rest/1/channels", "GET", false, true},
      {"", "", a + "/restapi/rest/1/channels", "GET", false, false},
  };
  for (const auto& c : cases) {
    config.updateServerConfig(c.address, c.port);
    net::URLRequest request(*net::URL::parse(c.url));
    request.setHTTPMethod(c.method);
    if (c.handled) net::URLProtocol::setProperty(platform::base::Any(true), KolURLProtocol::kHandledKey, request);
    EXPECT_EQ(KolURLProtocol::canInitWithRequest(request), c.taken) << c.address << " " << c.port << " " << c.url;
  }
}

}  // namespace
}  // namespace lumidor
