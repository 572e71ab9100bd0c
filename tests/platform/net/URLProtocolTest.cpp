/*
 * Checks how URLSession runs loads through custom protocol classes: which class takes a request,
 * how a protocol's client calls become a completion or delegate callbacks, on which thread, and
 * when stopLoading comes. Scripted protocols play fixed client calls inside startLoading, so port
 * 9 in their URLs is just a key to match on. The forwarding ones load from a LoopbackServer
 * through another session and mark their copies so as not to take them again. Where counts matter,
 * a test first waits for the stop and then flushes the delegate queue, so that a duplicate would
 * show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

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

  // The port alone decides, so a test chooses between script and network by the URL it loads.
  bool canInitWithRequest(const URLRequest& request) const override { return request.url().port() == port_; }
  URLRequest canonicalRequestForRequest(const URLRequest& request) const override {
    URLRequest canonical = request;
    // A visible stamp, by which a test can tell that the task went on with the canonical request
    // and not with the one it was given.
    canonical.setValue("yes", "X-Canonical");
    return canonical;
  }
  std::shared_ptr<URLProtocol> makeProtocol(const URLRequest& request, std::shared_ptr<const CachedURLResponse> cached,
                                            std::shared_ptr<URLProtocolClient> client) const override;

  // Protocols call this from whatever thread stops them, hence the lock. The count lives in the
  // class because a test still needs it when the protocol may be gone.
  void stopped() {
    std::lock_guard lock(mutex_);
    ++stops_;
    cv_.notify_all();
  }
  // True once at least n stops have come, false after ten seconds. It is a lower bound: a stop too
  // many is found by reading stops() afterwards.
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

// Plays its owner's script within startLoading, so the client calls are made on the thread that
// starts the load and are over when it returns. It holds the owner strongly, which keeps the
// script and the counter alive for as long as the protocol.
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

// Defined here because it needs the complete ScriptedProtocol. The cast drops const so that
// stopLoading can count on the owner, and shared_from_this() needs a ScriptedClass that a
// shared_ptr already owns, so make it with make_shared. The cached response is not passed on.
std::shared_ptr<URLProtocol> ScriptedClass::makeProtocol(const URLRequest& request,
                                                         std::shared_ptr<const CachedURLResponse>,
                                                         std::shared_ptr<URLProtocolClient> client) const {
  return std::make_shared<ScriptedProtocol>(request, std::move(client),
                                            std::const_pointer_cast<ScriptedClass>(shared_from_this()));
}

// Gives a test a serial delegate queue, a probe tied to it and a way to build sessions on it.
class URLProtocolTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Registration outlasts the session it was made for, and several tests use port 9: a class
    // left behind could claim a later test's requests.
    for (auto& c : URLProtocol::registeredClasses()) URLProtocol::unregisterClass(c);
  }
  // The classes given go into the session's own list. Passing false for consultRegistered leaves
  // that list and the network as the ways to an answer.
  URLSessionPtr sessionWith(std::vector<std::shared_ptr<URLProtocolClass>> classes, bool consultRegistered = true) {
    auto config = URLSessionConfiguration::defaultSessionConfiguration();
    config.protocolClasses = std::move(classes);
    config.consultsRegisteredProtocolClasses = consultRegistered;
    return URLSession::make(config, nullptr, queue_);
  }
  // Declared before probe_, whose initializer reads it.
  dispatch::QueuePtr queue_ = dispatch::makeSerial("test.delegate");
  CompletionProbe probe_{queue_};
};

struct ScriptCase {
  const char* name;
  Script script;
  int status;  // 0: no response
  // nullopt means that no data came at all, which differs from an empty body.
  std::optional<std::string> body;
  long errorCode;  // 0: none
};

// gtest finds this by argument-dependent lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class URLProtocolScriptTest : public URLProtocolTest, public ::testing::WithParamInterface<ScriptCase> {};

// Plays one script and compares the single completion with the case. The session lists no classes
// of its own, so the protocol is reached through the registry.
TEST_P(URLProtocolScriptTest, ClientCallsBecomeOneCompletion) {
  auto protocolClass = std::make_shared<ScriptedClass>(9, GetParam().script);
  URLProtocol::registerClass(protocolClass);
  auto session = sessionWith({});
  auto task = session->dataTaskWithRequest(requestFor("http://127.0.0.1:9/script"), probe_.completion());
  task->resume();
  auto outcome = probe_.first();
  // The completion and the stop are separate events and either may come last, so the test waits
  // for both before it counts.
  ASSERT_TRUE(protocolClass->waitForStops(1));
  queue_->sync([] {});  // anything posted before the stop has run

  EXPECT_EQ(probe_.outcomes().size(), 1u);
  EXPECT_EQ(protocolClass->stops(), 1);
  EXPECT_TRUE(outcome.onExpectedQueue);
  EXPECT_EQ(outcome.response ? outcome.response->statusCode() : 0, GetParam().status);
  EXPECT_EQ(outcome.data ? std::optional<std::string>(outcome.body()) : std::nullopt, GetParam().body);
  EXPECT_EQ(outcome.error ? outcome.error->code() : 0, GetParam().errorCode);
  // ScriptedClass sets this field in canonicalRequestForRequest, so finding it here shows that the
  // canonical request became the task's current one.
  EXPECT_EQ(task->currentRequest().valueForHTTPHeaderField("X-Canonical"), "yes");
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, URLProtocolScriptTest,
    ::testing::Values(
        ScriptCase{"LastHeadWinsAndLateEventsAreIgnored",
                   [](URLProtocolClient& c, const URLRequest& r) {
                     c.didReceiveResponse(head(r, 201), URLCacheStoragePolicy::notAllowed);
                     // A second head before any data replaces the first, so the case expects 202
                     // and not 201.
                     c.didReceiveResponse(head(r, 202), URLCacheStoragePolicy::notAllowed);
                     c.didLoadData(bytes("ab"));
                     c.didLoadData(bytes("cd"));
                     c.didFinishLoading();
                     // The finish above ended the load. Neither "zz", error 1 nor status 500 may
                     // reach the caller, whose outcome stays 202, "abcd" and no error.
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
                     // The failure keeps the head but withholds the byte already loaded: 200, no
                     // body, code 7. The finish that follows must not turn it into a success.
                     c.didFailWithError(platform::base::Error::make("Test", 7, "broken"));
                     c.didFinishLoading();
                   },
                   200, std::nullopt, 7},
        ScriptCase{"DataWithoutAHead",
                   [](URLProtocolClient& c, const URLRequest&) {
                     // With no head the body still gets through, and the absent response reads as
                     // status 0.
                     c.didLoadData(bytes("raw"));
                     c.didFinishLoading();
                   },
                   0, "raw", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(URLProtocolTest, CancelStopsTheProtocolOnce) {
  // The empty script never finishes the load, so the cancel is what has to end it.
  auto protocolClass = std::make_shared<ScriptedClass>(9, [](URLProtocolClient&, const URLRequest&) {});
  auto session = sessionWith({protocolClass});
  auto task = session->dataTaskWithRequest(requestFor("http://127.0.0.1:9/never"), probe_.completion());
  task->resume();
  task->cancel();
  ASSERT_TRUE(protocolClass->waitForStops(1));
  auto outcome = probe_.first();
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), kURLErrorCancelled);
  // Runs whatever the delegate queue still holds, so a second completion would be recorded by now.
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
  // Built by hand because sessionWith has no way to set the body limit.
  auto config = URLSessionConfiguration::defaultSessionConfiguration();
  config.protocolClasses = {protocolClass};
  config.maximumResponseBodySize = 8;
  auto session = URLSession::make(config, nullptr, queue_);
  auto task = session->dataTaskWithRequest(requestFor("http://127.0.0.1:9/big"), probe_.completion());
  task->resume();
  auto outcome = probe_.first();
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), kURLErrorDataLengthExceedsMaximum);
  // The head was taken before the limit was passed, so the caller gets the response together with
  // the error, but not the part of the body that did fit.
  EXPECT_FALSE(outcome.data);
  EXPECT_EQ(outcome.response ? outcome.response->statusCode() : 0, 200);
  ASSERT_TRUE(protocolClass->waitForStops(1));
  queue_->sync([] {});
  EXPECT_EQ(probe_.outcomes().size(), 1u);
  EXPECT_EQ(protocolClass->stops(), 1);
  // The chunk that crosses the limit is not counted, not even in part: 5 bytes fit into 8, 5 + 4 =
  // 9 do not, and "more" comes after the load has failed.
  EXPECT_EQ(task->countOfBytesReceived(), 5);
}

TEST_F(URLProtocolTest, SessionListComesFirstAndCanLeaveOutTheRegistry) {
  LoopbackServer server([](LoopbackServer::Connection& c) {
    if (!c.readRequest().empty()) c.send(httpAnswer(200, "OK", "", "network"));
  });
  auto answer = [](std::string body) {
    // Captured by value, since the script runs long after answer() has returned.
    return [body](URLProtocolClient& c, const URLRequest& r) {
      c.didReceiveResponse(head(r, 200), URLCacheStoragePolicy::allowed);
      c.didLoadData(bytes(body));
      c.didFinishLoading();
    };
  };
  // Both classes claim the same port, so the order of registration decides: the one registered
  // last is asked first.
  URLProtocol::registerClass(std::make_shared<ScriptedClass>(server.port(), answer("older registered")));
  URLProtocol::registerClass(std::make_shared<ScriptedClass>(server.port(), answer("registered")));
  auto own = std::make_shared<ScriptedClass>(server.port(), answer("own"));

  auto fetch = [&](const URLSessionPtr& session) {
    // A new probe for each fetch, so first() cannot give back the outcome of the one before.
    CompletionProbe probe;
    session->dataTaskWithRequest(requestFor(server.url("/")), probe.completion())->resume();
    return probe.first().body();
  };
  // Three steps down: the session's own class wins over the registry, then the newest registered
  // class answers, and with the registry left out the request goes to the server.
  EXPECT_EQ(fetch(sessionWith({own})), "own");
  EXPECT_EQ(fetch(sessionWith({})), "registered");
  EXPECT_EQ(fetch(sessionWith({}, false)), "network");
  // This one request is the third fetch's; the two answered by scripts never reached the server.
  EXPECT_EQ(server.requests().size(), 1u);
}

// Passes requests on to the network through the shared session, marking
// them so that it declines its own forwarded copies.
class ForwardingProtocol : public URLProtocol {
 public:
  using URLProtocol::URLProtocol;
  // Static because canInitWithRequest is static and the test never holds the instances. Atomic
  // because loads may start on a thread other than the one that sets and reads these.
  static inline std::atomic<int> port{0};
  static inline std::atomic<int> instancesStarted{0};

  static bool canInitWithRequest(const URLRequest& request) {
    // The mark breaks a loop: the class is in the registry, so the shared session can offer it the
    // forwarded copy, which it would otherwise forward again without end.
    return request.url().port() == port.load() && !URLProtocol::propertyForKey("ForwardingHandled", request);
  }
  void startLoading() override {
    ++instancesStarted;
    URLRequest forwarded = request();
    URLProtocol::setProperty(true, "ForwardingHandled", forwarded);
    // The completion holds the client and not this protocol, so it does not depend on the protocol
    // still being there when it runs.
    auto client = this->client();
    task_ = URLSession::sharedSession()->dataTaskWithRequest(
        forwarded, [client](std::optional<Data> data, HTTPURLResponsePtr response, platform::ErrorPtr error) {
          // A failure ends the load by itself. A success needs the three calls below in this
          // order: head, body, finish.
          if (error) return client->didFailWithError(error);
          client->didReceiveResponse(response, URLCacheStoragePolicy::notAllowed);
          client->didLoadData(*data);
          client->didFinishLoading();
        });
    task_->resume();
  }
  // Relies on startLoading having run, as that is what sets task_. A later test checks that a stop
  // waits for the start to end.
  void stopLoading() override { task_->cancel(); }

 private:
  URLSessionDataTaskPtr task_;
};

TEST_F(URLProtocolTest, MarkedRequestsAreNotTakenTwice) {
  LoopbackServer server([](LoopbackServer::Connection& c) {
    if (!c.readRequest().empty()) c.send(httpAnswer(200, "OK", "", "payload"));
  });
  // Statics keep their values from test to test, so the port and the count are set before any load
  // can read them.
  ForwardingProtocol::port = server.port();
  ForwardingProtocol::instancesStarted = 0;
  URLProtocol::registerClass(URLProtocolClassOf<ForwardingProtocol>::make());
  auto task = sessionWith({})->dataTaskWithRequest(requestFor(server.url("/data")), probe_.completion());
  task->resume();
  auto outcome = probe_.first();
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.body(), "payload");
  // One request and one start together show that the class took the caller's request and declined
  // the marked copy, which then went to the network.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(ForwardingProtocol::instancesStarted.load(), 1);
  // The property was set on a copy, so the caller's own request shows no trace of it.
  EXPECT_FALSE(URLProtocol::propertyForKey("ForwardingHandled", task->originalRequest()));
}

// Records a session's delegate calls and the threads they came on.
class ThreadRecordingDelegate : public URLSessionDelegate {
 public:
  void didReceiveResponse(URLSession&, URLSessionDataTask&, HTTPURLResponsePtr response,
                          std::function<void(URLSessionResponseDisposition)> handler) override {
    note("response " + std::to_string(response->statusCode()));
    handler(URLSessionResponseDisposition::allow);
  }
  // Chunks may come joined, so data heard in a row is one event.
  void didReceiveData(URLSession&, URLSessionDataTask&, const Data& data) override {
    {
      // This scope must end before note() is called, because note() locks the same non-recursive
      // mutex.
      std::lock_guard lock(mutex_);
      // "ab" and "cd" give "data abcd" whether they come in one call or two. The thread is noted
      // for each call all the same, so threads_ can be longer than events_.
      if (!events_.empty() && events_.back().starts_with("data ")) {
        events_.back().append(data.begin(), data.end());
        threads_.push_back(std::this_thread::get_id());
        return;
      }
    }
    note("data " + std::string(data.begin(), data.end()));
  }
  void didCompleteWithError(URLSession&, URLSessionTask&, platform::ErrorPtr error) override {
    note("complete " + std::to_string(error ? error->code() : 0));
  }
  // Looks at the last event, so the completion has to be the latest thing heard. Data joined to an
  // earlier entry needs no wake-up for this.
  bool waitForCompletion() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10),
                        [&] { return !events_.empty() && events_.back().starts_with("complete"); });
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  // Runs inside the callback, so the id it stores is that of the thread the session delivered on.
  void note(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    threads_.push_back(std::this_thread::get_id());
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
  std::vector<std::thread::id> threads_;
};

// Sessions that make their own delegate queue start a protocol on the thread
// that resumes the task (the main thread hands it to the queue) and still
// deliver every callback on the delegate queue, in order.
class URLProtocolOwnQueueTest : public URLProtocolTest, public ::testing::WithParamInterface<bool> {};

// Resumes the same script from the main thread or from a spawned one and compares three threads:
// where the task was resumed, where the protocol started and where the delegate was called.
TEST_P(URLProtocolOwnQueueTest, CallbacksComeOnTheDelegateQueueInOrder) {
  const bool fromMain = GetParam();
  std::mutex mutex;
  std::thread::id startedOn;
  auto protocolClass = std::make_shared<ScriptedClass>(9, [&](URLProtocolClient& c, const URLRequest& r) {
    {
      // Guards startedOn, which the test thread reads later. The lock is let go before the client
      // calls, so none of the session's work runs under it.
      std::lock_guard lock(mutex);
      startedOn = std::this_thread::get_id();
    }
    c.didReceiveResponse(head(r, 200), URLCacheStoragePolicy::notAllowed);
    c.didLoadData(bytes("ab"));
    c.didLoadData(bytes("cd"));
    c.didFinishLoading();
  });
  auto config = URLSessionConfiguration::defaultSessionConfiguration();
  config.protocolClasses = {protocolClass};
  auto delegate = std::make_shared<ThreadRecordingDelegate>();
  // No queue is passed, so the session makes its own. That is the case under test, and sessionWith
  // would pass queue_ instead.
  auto session = URLSession::make(config, delegate);
  auto task = session->dataTaskWithRequest(requestFor("http://127.0.0.1:9/own"));

  // Holds for the main-thread case. In the other the resumer overwrites it, and join() makes that
  // write visible before it is read.
  std::thread::id resumedOn = std::this_thread::get_id();
  if (fromMain) {
    task->resume();
  } else {
    std::thread resumer([&] {
      resumedOn = std::this_thread::get_id();
      task->resume();
    });
    resumer.join();
  }
  ASSERT_TRUE(delegate->waitForCompletion());
  ASSERT_TRUE(protocolClass->waitForStops(1));

  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"response 200", "data abcd", "complete 0"}));
  // When resumed off the main thread, the script runs inside resume(), yet its callbacks still
  // have to move over to the delegate queue.
  for (const auto& thread : delegate->threads()) EXPECT_NE(thread, resumedOn);
  std::lock_guard lock(mutex);
  if (fromMain) {
    EXPECT_NE(startedOn, resumedOn);
  } else {
    EXPECT_EQ(startedOn, resumedOn);
  }
  EXPECT_EQ(protocolClass->stops(), 1);
}

INSTANTIATE_TEST_SUITE_P(Resumers, URLProtocolOwnQueueTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FromTheMainThread" : "FromAnotherThread"; });

// Holds a protocol inside startLoading while its task is cancelled. The steps are: wait for
// started, cancel and take the completion, check that no stop has come, then set go and see the
// stop follow the start. One mutex guards all the flags, and one condition variable announces
// their changes in both directions.
TEST_F(URLProtocolTest, ACancelWhileTheProtocolStartsStopsItOnlyAfterTheStart) {
  std::mutex mutex;
  std::condition_variable cv;
  bool started = false, go = false, startReturned = false, stopSawStartReturned = false;
  // Hands both calls to lambdas of the test, so the flags can stay local to it.
  class Waiting : public URLProtocol {
   public:
    Waiting(const URLRequest& r, std::shared_ptr<URLProtocolClient> c, std::function<void()> start,
            std::function<void()> stop)
        : URLProtocol(r, nullptr, std::move(c)), start_(std::move(start)), stop_(std::move(stop)) {}
    void startLoading() override { start_(); }
    void stopLoading() override { stop_(); }

   private:
    std::function<void()> start_, stop_;
  };
  // Takes any request, which is enough as the session lists no other class. The factory is a
  // field, not an override, so the test can fill it with a lambda that sees its locals.
  struct Class : URLProtocolClass {
    std::function<std::shared_ptr<URLProtocol>(const URLRequest&, std::shared_ptr<URLProtocolClient>)> make;
    bool canInitWithRequest(const URLRequest&) const override { return true; }
    std::shared_ptr<URLProtocol> makeProtocol(const URLRequest& r, std::shared_ptr<const CachedURLResponse>,
                                              std::shared_ptr<URLProtocolClient> c) const override {
      return make(r, std::move(c));
    }
  };
  auto protocolClass = std::make_shared<Class>();
  int stops = 0;
  protocolClass->make = [&](const URLRequest& r, std::shared_ptr<URLProtocolClient> c) {
    // The start lambda copies the client and the request, since this call's parameters are gone
    // when it runs. The flags are captured by reference, so the test must not end before the start
    // has returned and the stop has been seen.
    auto client = c;
    return std::make_shared<Waiting>(
        r, c,
        [&, client, r] {
          std::unique_lock lock(mutex);
          started = true;
          cv.notify_all();
          // Parks the start until the test has dealt with the cancel. The time limit keeps a
          // failed test from hanging here.
          cv.wait_for(lock, std::chrono::seconds(10), [&] { return go; });
          // Released for the client calls: if one of them led to a stop on this thread, the stop
          // lambda would lock the same mutex and deadlock.
          lock.unlock();
          // Too late: the task was cancelled meanwhile.
          client->didReceiveResponse(head(r, 200), URLCacheStoragePolicy::notAllowed);
          client->didFinishLoading();
          lock.lock();
          // The last step of the start. The stop lambda copies this flag when it runs, so a stop
          // made during the start would leave stopSawStartReturned false.
          startReturned = true;
        },
        [&] {
          std::lock_guard lock(mutex);
          ++stops;
          stopSawStartReturned = startReturned;
          cv.notify_all();
        });
  };
  auto config = URLSessionConfiguration::defaultSessionConfiguration();
  config.protocolClasses = {protocolClass};
  auto session = URLSession::make(config);
  CompletionProbe probe;
  auto task = session->dataTaskWithRequest(requestFor("http://127.0.0.1:9/slow"), probe.completion());
  // Off the main thread resume() runs the start itself and so blocks in it; a thread of its own
  // leaves the test free to cancel.
  std::thread resumer([&] { task->resume(); });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return started; }));
  }
  task->cancel();
  // The caller hears of the cancel without waiting for the start to end.
  auto outcome = probe.first();
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), kURLErrorCancelled);
  {
    std::lock_guard lock(mutex);
    // The start is still parked, as go becomes true just below, so a stop counted by now would
    // have overlapped it.
    EXPECT_EQ(stops, 0);
    go = true;
    cv.notify_all();
  }
  resumer.join();
  std::unique_lock lock(mutex);
  // The join shows that the start is over, not that the stop has run: that may happen on another
  // thread.
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return stops > 0; }));
  EXPECT_TRUE(stopSawStartReturned);
  EXPECT_EQ(stops, 1);
  // The head and finish sent after the cancel did not make a second completion.
  EXPECT_EQ(probe.outcomes().size(), 1u);
}

// A protocol that loads through a session of its own, made while it starts
// on a session that made its queue: that session may share the queue, and
// the answer still flows through to the caller.
class OwnSessionProtocol : public URLProtocol {
 public:
  using URLProtocol::URLProtocol;
  static inline std::atomic<int> port{0};
  // Atomic, as the completion may write it on one thread while the test reads it on another.
  static inline std::atomic<std::thread::id> answeredOn;  // the thread its own session's completion ran on
  static bool canInitWithRequest(const URLRequest& request) {
    // Keeps the class from taking its own forwarded request, should the inner session offer it.
    return request.url().port() == port.load() && !URLProtocol::propertyForKey("OwnSessionHandled", request);
  }
  void startLoading() override {
    URLRequest forwarded = request();
    URLProtocol::setProperty(true, "OwnSessionHandled", forwarded);
    auto client = this->client();
    // A session for this one load, kept as a member so that stopLoading can end it.
    session_ = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration());
    session_
        ->dataTaskWithRequest(forwarded,
                              [client](std::optional<Data> data, HTTPURLResponsePtr response, platform::ErrorPtr error) {
                                // Stored before any client call, because those can complete the
                                // caller's load and let the test go on to read it.
                                answeredOn = std::this_thread::get_id();
                                if (error) return client->didFailWithError(error);
                                client->didReceiveResponse(response, URLCacheStoragePolicy::notAllowed);
                                client->didLoadData(*data);
                                client->didFinishLoading();
                              })
        ->resume();
  }
  // The session serves no other load, so it is invalidated along with its task.
  void stopLoading() override { session_->invalidateAndCancel(); }

 private:
  URLSessionPtr session_;
};

TEST_F(URLProtocolTest, AProtocolsOwnSessionAnswersThroughIt) {
  LoopbackServer server([](LoopbackServer::Connection& c) {
    if (!c.readRequest().empty()) c.send(httpAnswer(200, "OK", "", "through"));
  });
  OwnSessionProtocol::port = server.port();
  auto config = URLSessionConfiguration::defaultSessionConfiguration();
  // Listed in the outer session's configuration and not registered, so the inner session, made
  // from the default one, does not get it from there.
  config.protocolClasses = {URLProtocolClassOf<OwnSessionProtocol>::make()};
  auto session = URLSession::make(config);
  // One outer session serves both rounds, so the second also shows that it still works after a
  // protocol has come and gone on it.
  for (bool fromMain : {true, false}) {
    CompletionProbe probe;
    auto task = session->dataTaskWithRequest(requestFor(server.url("/data")), probe.completion());
    if (fromMain) {
      task->resume();
    } else {
      // The join waits for resume() to return, which keeps the captured task valid; the answer
      // itself is waited for in first().
      std::thread([&] { task->resume(); }).join();
    }
    auto outcome = probe.first();
    ASSERT_FALSE(outcome.error) << (fromMain ? "from the main thread" : "from another thread");
    EXPECT_EQ(outcome.body(), "through");
  }
  // One request for each round: the marked copies went to the server and nothing was sent twice.
  EXPECT_EQ(server.requests().size(), 2u);
}

// A caller that waits for its answer runs the whole road itself: the
// protocol's own session and the caller's completion answer on its thread.
TEST_F(URLProtocolTest, AWaitingCallerHearsTheProtocolsOwnSessionOnItsThread) {
  LoopbackServer server([](LoopbackServer::Connection& c) {
    if (!c.readRequest().empty()) c.send(httpAnswer(200, "OK", "", "waited"));
  });
  OwnSessionProtocol::port = server.port();
  // A default id matches no running thread, so a value left by an earlier test cannot pass the
  // check below.
  OwnSessionProtocol::answeredOn = std::thread::id();
  auto config = URLSessionConfiguration::defaultSessionConfiguration();
  config.protocolClasses = {URLProtocolClassOf<OwnSessionProtocol>::make()};
  const auto answer = lumidor_test::fetchWaiting(config, requestFor(server.url("/data")));
  EXPECT_EQ(answer.body, std::optional<std::string>("waited"));
  // The outer completion and the inner one must both name this thread; a hop to a queue in either
  // would show as another id.
  EXPECT_EQ(answer.completedOn, std::this_thread::get_id());
  EXPECT_EQ(OwnSessionProtocol::answeredOn.load(), std::this_thread::get_id());
}

// A protocol that hands its own session's deliveries on as they come, as a
// caching protocol does, to a body of no announced length.
class StreamingProtocol : public URLProtocol {
 public:
  using URLProtocol::URLProtocol;
  static inline std::atomic<int> port{0};
  static bool canInitWithRequest(const URLRequest& request) {
    return request.url().port() == port.load() && !URLProtocol::propertyForKey("StreamingHandled", request);
  }
  void startLoading() override {
    URLRequest forwarded = request();
    URLProtocol::setProperty(true, "StreamingHandled", forwarded);
    // Kept in forward_ for the protocol's life, or the callbacks would have no receiver once this
    // method returns.
    forward_ = std::make_shared<Forward>(client());  // a session holds its delegate weakly
    session_ = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration(), forward_);
    session_->dataTaskWithRequest(forwarded)->resume();
  }
  void stopLoading() override { session_->invalidateAndCancel(); }

 private:
  // Turns each callback into a client call at once and stores no data itself, so any piling up
  // happens in the sessions, which is what the test measures.
  struct Forward : URLSessionDelegate {
    explicit Forward(std::shared_ptr<URLProtocolClient> c) : client(std::move(c)) {}
    void didReceiveResponse(URLSession&, URLSessionDataTask&, HTTPURLResponsePtr response,
                            std::function<void(URLSessionResponseDisposition)> handler) override {
      // The head is passed on before the load is allowed to continue, so the client has the
      // response before any data.
      client->didReceiveResponse(response, URLCacheStoragePolicy::notAllowed);
      handler(URLSessionResponseDisposition::allow);
    }
    void didReceiveData(URLSession&, URLSessionDataTask&, const Data& data) override { client->didLoadData(data); }
    void didCompleteWithError(URLSession&, URLSessionTask&, platform::ErrorPtr error) override {
      if (error)
        client->didFailWithError(error);
      else
        client->didFinishLoading();
    }
    std::shared_ptr<URLProtocolClient> client;
  };
  std::shared_ptr<Forward> forward_;
  URLSessionPtr session_;
};

// The caller's delegate, on the queue its session made: each delivery's size
// and the body they make.
struct CollectingDelegate : URLSessionDelegate {
  void didReceiveData(URLSession&, URLSessionDataTask&, const Data& data) override {
    std::lock_guard lock(mutex);
    // The size of the largest single delivery tells a steady flow from a pile: waiting data merged
    // into one copy would bring it near the size of the whole body.
    largest = std::max(largest, data.size());
    body.insert(body.end(), data.begin(), data.end());
  }
  void didCompleteWithError(URLSession&, URLSessionTask&, platform::ErrorPtr e) override {
    std::lock_guard lock(mutex);
    error = e;
    // Set under the same lock as error, so a waiter that sees done also sees the final error.
    done = true;
    cv.notify_all();
  }
  std::mutex mutex;
  std::condition_variable cv;
  std::size_t largest = 0;
  Data body;
  platform::ErrorPtr error;
  bool done = false;
};

// The protocol's session shares the caller's queue and, fed by a fast
// server, always has a delivery waiting there: the caller's own deliveries
// must still get their turn, not pile up behind it into one copy of the
// whole body. Each stays a few times the bytes a task keeps undelivered
// (2 MB), and the body comes whole and in order.
TEST_F(URLProtocolTest, AProtocolsOwnSessionWaitsForTheCallersDeliveries) {
  // Chunks of a whole number of the pattern's rounds, made once: the server
  // is to be faster than the road it feeds.
  constexpr std::size_t kChunk = 251 * 4096;
  // A chunk is 251 * 4096 = 1,028,096 bytes and the body 49,348,608, far more than the bound on
  // one delivery checked at the end.
  constexpr std::size_t kBody = 48 * kChunk;
  LoopbackServer server([](LoopbackServer::Connection& c) {
    if (c.readRequest().empty()) return;
    // No length: the body ends when the connection closes.
    if (!c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
    std::string chunk(kChunk, '\0');
    // A chunk holds 4096 full rounds of 0 to 250, so the pattern runs on unbroken into the next
    // and byte i of the body is i % 251. A slip by a power of two shows up: 4096 bytes shift the
    // pattern by 4096 % 251 = 80.
    for (std::size_t i = 0; i < kChunk; ++i) chunk[i] = static_cast<char>(i % 251);
    for (std::size_t sent = 0; sent < kBody; sent += kChunk) {
      if (!c.send(chunk)) return;
    }
  });
  StreamingProtocol::port = server.port();
  auto config = URLSessionConfiguration::defaultSessionConfiguration();
  config.protocolClasses = {URLProtocolClassOf<StreamingProtocol>::make()};
  auto delegate = std::make_shared<CollectingDelegate>();
  auto session = URLSession::make(config, delegate);
  session->dataTaskWithRequest(requestFor(server.url("/long")))->resume();
  // Held from here through the checks, since the callbacks write these fields on another thread;
  // wait_for releases it while it waits.
  std::unique_lock lock(delegate->mutex);
  ASSERT_TRUE(delegate->cv.wait_for(lock, std::chrono::seconds(120), [&] { return delegate->done; })) << delegate->body.size();
  ASSERT_FALSE(delegate->error) << delegate->error->localizedDescription();
  ASSERT_EQ(delegate->body.size(), kBody);
  bool inOrder = true;
  // Ends at the first wrong byte, so a changed body gives one failure and not millions.
  for (std::size_t i = 0; i < kBody && inOrder; ++i) inOrder = delegate->body[i] == static_cast<std::uint8_t>(i % 251);
  EXPECT_TRUE(inOrder) << "the body came out changed";
  // 8,388,608 bytes is about eight chunks, or a sixth of the body: room for joined deliveries, but
  // not for the whole in one.
  EXPECT_LE(delegate->largest, std::size_t{8} << 20);
  // The delegate's callbacks lock this mutex, so it is not held while calling into the session.
  lock.unlock();
  session->finishTasksAndInvalidate();
}

}  // namespace
