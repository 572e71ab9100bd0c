#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/net/URLError.h"
#include "platform/net/URLProtocol.h"
#include "platform/net/URLSession.h"
#include "tests/platform/net/CompletionProbe.h"
#include "tests/platform/net/LoopbackServer.h"

using namespace platform::net;
using lumidor_test::CompletionProbe;
using lumidor_test::httpAnswer;
using lumidor_test::requestFor;
using lumidor_test::LoopbackServer;
namespace dispatch = platform::dispatch;

namespace {

Data bytes(std::string_view s) { return Data(s.begin(), s.end()); }
HTTPURLResponsePtr head(const URLRequest& r, int status, HTTPHeaderFields fields = {}) {
  return std::make_shared<HTTPURLResponse>(r.url(), status, "HTTP/1.1", std::move(fields));
}

using Script = std::function<void(URLProtocolClient&, const URLRequest&)>;

// A protocol class that takes requests to one port and whose instances play
// a script of client calls; it counts the stopLoading calls.
class ScriptedClass : public URLProtocolClass, public std::enable_shared_from_this<ScriptedClass> {
 public:
  ScriptedClass(int port, Script script) : port_(port), script_(std::move(script)) {}

  bool canInitWithRequest(const URLRequest& request) const override { return request.url().port() == port_; }
  URLRequest canonicalRequestForRequest(const URLRequest& request) const override {
    URLRequest canonical = request;
    canonical.setValue("yes", "X-Canonical");
    return canonical;
  }
  std::shared_ptr<URLProtocol> makeProtocol(const URLRequest& request, std::shared_ptr<const CachedURLResponse> cached,
                                            std::shared_ptr<URLProtocolClient> client) const override;

  void stopped() {
    std::lock_guard lock(mutex_);
    ++stops_;
    cv_.notify_all();
  }
  bool waitForStops(int n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return stops_ >= n; });
  }
  int stops() {
    std::lock_guard lock(mutex_);
    return stops_;
  }

  int port_;
  Script script_;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int stops_ = 0;
};

class ScriptedProtocol : public URLProtocol {
 public:
  ScriptedProtocol(const URLRequest& request, std::shared_ptr<URLProtocolClient> client,
                   std::shared_ptr<ScriptedClass> owner)
      : URLProtocol(request, nullptr, std::move(client)), owner_(std::move(owner)) {}
  void startLoading() override { owner_->script_(*client(), request()); }
  void stopLoading() override { owner_->stopped(); }

 private:
  std::shared_ptr<ScriptedClass> owner_;
};

std::shared_ptr<URLProtocol> ScriptedClass::makeProtocol(const URLRequest& request,
                                                         std::shared_ptr<const CachedURLResponse>,
                                                         std::shared_ptr<URLProtocolClient> client) const {
  return std::make_shared<ScriptedProtocol>(request, std::move(client),
                                            std::const_pointer_cast<ScriptedClass>(shared_from_this()));
}

class URLProtocolTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& c : URLProtocol::registeredClasses()) URLProtocol::unregisterClass(c);
  }
  URLSessionPtr sessionWith(std::vector<std::shared_ptr<URLProtocolClass>> classes, bool consultRegistered = true) {
    auto config = URLSessionConfiguration::defaultSessionConfiguration();
    config.protocolClasses = std::move(classes);
    config.consultsRegisteredProtocolClasses = consultRegistered;
    return URLSession::make(config, nullptr, queue_);
  }
  dispatch::QueuePtr queue_ = dispatch::makeSerial("test.delegate");
  CompletionProbe probe_{queue_};
};

struct ScriptCase {
  const char* name;
  Script script;
  int status;  // 0: no response
  std::optional<std::string> body;
  long errorCode;  // 0: none
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class URLProtocolScriptTest : public URLProtocolTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(URLProtocolScriptTest, ClientCallsBecomeOneCompletion) {
  auto protocolClass = std::make_shared<ScriptedClass>(9, GetParam().script);
  URLProtocol::registerClass(protocolClass);
  auto session = sessionWith({});
  auto task = session->dataTaskWithRequest(requestFor("http://127.0.0.1:9/script"), probe_.completion());
  task->resume();
  auto outcome = probe_.first();
  ASSERT_TRUE(protocolClass->waitForStops(1));
  queue_->sync([] {});  // anything posted before the stop has run

  EXPECT_EQ(probe_.outcomes().size(), 1u);
  EXPECT_EQ(protocolClass->stops(), 1);
  EXPECT_TRUE(outcome.onExpectedQueue);
  EXPECT_EQ(outcome.response ? outcome.response->statusCode() : 0, GetParam().status);
  EXPECT_EQ(outcome.data ? std::optional<std::string>(outcome.body()) : std::nullopt, GetParam().body);
  EXPECT_EQ(outcome.error ? outcome.error->code() : 0, GetParam().errorCode);
  EXPECT_EQ(task->currentRequest().valueForHTTPHeaderField("X-Canonical"), "yes");
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, URLProtocolScriptTest,
    ::testing::Values(
        ScriptCase{"LastHeadWinsAndLateEventsAreIgnored",
                   [](URLProtocolClient& c, const URLRequest& r) {
                     c.didReceiveResponse(head(r, 201), URLCacheStoragePolicy::notAllowed);
                     c.didReceiveResponse(head(r, 202), URLCacheStoragePolicy::notAllowed);
                     c.didLoadData(bytes("ab"));
                     c.didLoadData(bytes("cd"));
                     c.didFinishLoading();
                     c.didLoadData(bytes("zz"));
                     c.didFailWithError(platform::base::Error::make("Test", 1, "late"));
                     c.didReceiveResponse(head(r, 500), URLCacheStoragePolicy::notAllowed);
                     c.didFinishLoading();
                   },
                   202, "abcd", 0},
        ScriptCase{"FailureEndsTheLoad",
                   [](URLProtocolClient& c, const URLRequest& r) {
                     c.didReceiveResponse(head(r, 200), URLCacheStoragePolicy::allowed);
                     c.didLoadData(bytes("x"));
                     c.didFailWithError(platform::base::Error::make("Test", 7, "broken"));
                     c.didFinishLoading();
                   },
                   200, std::nullopt, 7},
        ScriptCase{"DataWithoutAHead",
                   [](URLProtocolClient& c, const URLRequest&) {
                     c.didLoadData(bytes("raw"));
                     c.didFinishLoading();
                   },
                   0, "raw", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(URLProtocolTest, CancelStopsTheProtocolOnce) {
  auto protocolClass = std::make_shared<ScriptedClass>(9, [](URLProtocolClient&, const URLRequest&) {});
  auto session = sessionWith({protocolClass});
  auto task = session->dataTaskWithRequest(requestFor("http://127.0.0.1:9/never"), probe_.completion());
  task->resume();
  task->cancel();
  ASSERT_TRUE(protocolClass->waitForStops(1));
  auto outcome = probe_.first();
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), kURLErrorCancelled);
  queue_->sync([] {});
  EXPECT_EQ(probe_.outcomes().size(), 1u);
  EXPECT_EQ(protocolClass->stops(), 1);
}

TEST_F(URLProtocolTest, AProtocolsBodyIsHeldToTheSessionsLimit) {
  auto protocolClass = std::make_shared<ScriptedClass>(9, [](URLProtocolClient& c, const URLRequest& r) {
    c.didReceiveResponse(head(r, 200), URLCacheStoragePolicy::allowed);
    c.didLoadData(bytes("12345"));
    c.didLoadData(bytes("6789"));  // one past the limit
    c.didLoadData(bytes("more"));
    c.didFinishLoading();
  });
  auto config = URLSessionConfiguration::defaultSessionConfiguration();
  config.protocolClasses = {protocolClass};
  config.maximumResponseBodySize = 8;
  auto session = URLSession::make(config, nullptr, queue_);
  auto task = session->dataTaskWithRequest(requestFor("http://127.0.0.1:9/big"), probe_.completion());
  task->resume();
  auto outcome = probe_.first();
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), kURLErrorDataLengthExceedsMaximum);
  EXPECT_FALSE(outcome.data);
  EXPECT_EQ(outcome.response ? outcome.response->statusCode() : 0, 200);
  ASSERT_TRUE(protocolClass->waitForStops(1));
  queue_->sync([] {});
  EXPECT_EQ(probe_.outcomes().size(), 1u);
  EXPECT_EQ(protocolClass->stops(), 1);
  EXPECT_EQ(task->countOfBytesReceived(), 5);
}

TEST_F(URLProtocolTest, SessionListComesFirstAndCanLeaveOutTheRegistry) {
  LoopbackServer server([](LoopbackServer::Connection& c) {
    if (!c.readRequest().empty()) c.send(httpAnswer(200, "OK", "", "network"));
  });
  auto answer = [](std::string body) {
    return [body](URLProtocolClient& c, const URLRequest& r) {
      c.didReceiveResponse(head(r, 200), URLCacheStoragePolicy::allowed);
      c.didLoadData(bytes(body));
      c.didFinishLoading();
    };
  };
  URLProtocol::registerClass(std::make_shared<ScriptedClass>(server.port(), answer("older registered")));
  URLProtocol::registerClass(std::make_shared<ScriptedClass>(server.port(), answer("registered")));
  auto own = std::make_shared<ScriptedClass>(server.port(), answer("own"));

  auto fetch = [&](const URLSessionPtr& session) {
    CompletionProbe probe;
    session->dataTaskWithRequest(requestFor(server.url("/")), probe.completion())->resume();
    return probe.first().body();
  };
  EXPECT_EQ(fetch(sessionWith({own})), "own");
  EXPECT_EQ(fetch(sessionWith({})), "registered");
  EXPECT_EQ(fetch(sessionWith({}, false)), "network");
  EXPECT_EQ(server.requests().size(), 1u);
}

// Passes requests on to the network through the shared session, marking
// them so that it declines its own forwarded copies.
class ForwardingProtocol : public URLProtocol {
 public:
  using URLProtocol::URLProtocol;
  static inline std::atomic<int> port{0};
  static inline std::atomic<int> instancesStarted{0};

  static bool canInitWithRequest(const URLRequest& request) {
    return request.url().port() == port.load() && !URLProtocol::propertyForKey("ForwardingHandled", request);
  }
  void startLoading() override {
    ++instancesStarted;
    URLRequest forwarded = request();
    URLProtocol::setProperty(true, "ForwardingHandled", forwarded);
    auto client = this->client();
    task_ = URLSession::sharedSession()->dataTaskWithRequest(
        forwarded, [client](std::optional<Data> data, HTTPURLResponsePtr response, platform::ErrorPtr error) {
          if (error) return client->didFailWithError(error);
          client->didReceiveResponse(response, URLCacheStoragePolicy::notAllowed);
          client->didLoadData(*data);
          client->didFinishLoading();
        });
    task_->resume();
  }
  void stopLoading() override { task_->cancel(); }

 private:
  URLSessionDataTaskPtr task_;
};

TEST_F(URLProtocolTest, MarkedRequestsAreNotTakenTwice) {
  LoopbackServer server([](LoopbackServer::Connection& c) {
    if (!c.readRequest().empty()) c.send(httpAnswer(200, "OK", "", "payload"));
  });
  ForwardingProtocol::port = server.port();
  ForwardingProtocol::instancesStarted = 0;
  URLProtocol::registerClass(URLProtocolClassOf<ForwardingProtocol>::make());
  auto task = sessionWith({})->dataTaskWithRequest(requestFor(server.url("/data")), probe_.completion());
  task->resume();
  auto outcome = probe_.first();
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.body(), "payload");
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(ForwardingProtocol::instancesStarted.load(), 1);
  EXPECT_FALSE(URLProtocol::propertyForKey("ForwardingHandled", task->originalRequest()));
}

}  // namespace
