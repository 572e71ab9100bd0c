/*
 * Checks how one request operation runs from start to end: a resource becomes a URL request, the
 * operation wraps it, the controller's queue runs it, and a single Result reaches onFinished. The
 * tests cover which answers count as failures, what follows a lost connection, the order between
 * dependent operations and the thread a load starts on. Faults are set on the simulated middleware
 * before the operation is added, since it may start at once. The last test needs neither queue nor
 * middleware and reads the cache lifetime from a response's headers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "PipelineTestSupport.h"
#include "pipeline/NetworkController.h"
#include "pipeline/NetworkRequest.h"
#include "pipeline/RequestOperation.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/URLProtocol.h"
#include "sim/Fault.h"

namespace lumidor {
namespace {

using testing::MiddlewareTest;
using R = NetworkRequest::Resource;
namespace net = platform::net;

// Shared by the test and the completion, which may run on different threads, so both fields are
// touched under the mutex.
struct Outcome {
  std::mutex mutex;
  bool done = false;
  std::optional<Result<Response>> result;
};

class RequestOperationTest : public MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
  }

  // Prepares the operation without starting it. The completion holds its own share of the outcome,
  // which thus stays alive even if the test stops waiting first.
  RequestOperationPtr operation(const R& resource, std::shared_ptr<Outcome> outcome) {
    auto request = NetworkRequest(resource).urlRequest();
    EXPECT_TRUE(request);
    auto op = RequestOperation::initWithRequest(*request);
    op->setOnFinished([outcome](Result<Response> result) {
      std::lock_guard lock(outcome->mutex);
      outcome->result = std::move(result);
      outcome->done = true;
    });
    return op;
  }

  Result<Response> run(const R& resource) {
    auto outcome = std::make_shared<Outcome>();
    auto op = operation(resource, outcome);
    controller_.addOperations({op});
    // Waits for the operation and not for the outcome's flag, so the check of done below also
    // proves that the completion has run by the time the operation counts as finished.
    platform::dispatch::runMainUntil([&] { return op->isFinished(); }, 20);
    std::lock_guard lock(outcome->mutex);
    EXPECT_TRUE(outcome->done);
    // If no result came, a failure without an error is returned, which the callers' checks on
    // success or on the error then catch.
    return outcome->result.value_or(Result<Response>::failure(nullptr));
  }

  NetworkController controller_;
};

TEST_F(RequestOperationTest, StatusDecidesSuccessOrFailure) {
  struct Case {
    int status;  // 0: no fault
    bool success;
  };
  // The line runs between 399 and 400: a redirect status or an empty 204 still succeeds. The case
  // without a fault stands first because the faults are not cleared between rounds.
  const std::vector<Case> cases = {{0, true}, {204, true}, {399, true}, {400, false}, {401, false}, {503, false}};
  for (const auto& c : cases) {
    if (c.status) sim_.addFault("GET", "PROMOTIONS_LIST_URL", sim::Fault::withStatus(c.status));
    auto result = run(R::promotions());
    EXPECT_EQ(result.isSuccess(), c.success) << c.status;
    if (!c.success) {
      ASSERT_TRUE(result.error()) << c.status;
      EXPECT_EQ(result.error()->domain(), "kolvane");
      EXPECT_EQ(result.error()->code(), -1);
      EXPECT_EQ(result.error()->localizedDescription(), "Unexpected status code: " + std::to_string(c.status));
    } else if (c.status == 204) {
      EXPECT_TRUE(result.value().data.empty());
    } else if (c.status == 0) {
      auto body = nlohmann::json::parse(result.value().data);
      EXPECT_EQ(body["list"].size(), 4u);
      EXPECT_EQ(result.value().httpResponse->statusCode(), 200);
    }
  }
}

TEST_F(RequestOperationTest, TransportErrorIsAFailureAndTheQueueMovesOn) {
  // Every time: the client may retry a dropped kept-alive connection once.
  auto drop = sim::Fault::closedConnection();
  drop.sticky = true;
  sim_.addFault("GET", "ADS_URL", drop);
  auto failed = run(R::ads());
  ASSERT_TRUE(failed.isFailure());
  // A lost connection keeps the platform's URL error domain, which tells it apart from a refused
  // status with its "kolvane" domain.
  EXPECT_EQ(failed.error()->domain(), platform::base::kURLErrorDomain);
  // The sticky fault would otherwise drop the next request too.
  sim_.clearFaults();

  // A completion set to nothing: the operation still finishes.
  auto request = NetworkRequest(R::ads()).urlRequest();
  auto op = RequestOperation::initWithRequest(*request);
  controller_.addOperations({op});
  EXPECT_TRUE(platform::dispatch::runMainUntil([&] { return op->isFinished(); }, 20));
}

TEST_F(RequestOperationTest, DependentStartsAfterTheFirstCompletionReturned) {
  // The first one fails; its completion is still over before the second is sent.
  sim_.addFault("GET", "ADS_BLOCKS_URL", sim::Fault::withStatus(500));
  std::mutex mutex;
  std::vector<std::string> events;
  auto first = RequestOperation::initWithRequest(*NetworkRequest(R::adBlocks()).urlRequest());
  auto second = RequestOperation::initWithRequest(*NetworkRequest(R::ads()).urlRequest());
  first->setOnFinished([&](Result<Response> r) {
    std::lock_guard lock(mutex);
    // Nothing of the second request may have reached the middleware yet.
    events.push_back(std::string("first ") + (r.isSuccess() ? "ok" : "failed") + " seen=" +
                     std::to_string(sim_.hitCount("ADS_URL")));
  });
  second->setOnFinished([&](Result<Response> r) {
    std::lock_guard lock(mutex);
    events.push_back(std::string("second ") + (r.isSuccess() ? "ok" : "failed"));
  });
  second->addDependency(first);
  // Added in reverse, so that the expected order can come only from the dependency, which has to
  // be set before the queue may start either of them.
  controller_.addOperations({second, first});
  platform::dispatch::runMainUntil([&] { return second->isFinished(); }, 20);
  std::lock_guard lock(mutex);
  // The dependent request is still sent and succeeds, so a dependency orders operations but does
  // not cancel one when the other fails.
  EXPECT_EQ(events, (std::vector<std::string>{"first failed seen=0", "second ok"}));
}

// A protocol that answers requests to its own host itself, as a caching one
// answers from its store, noting the threads it is asked and started on.
class AnsweringProtocol : public net::URLProtocol {
 public:
  using net::URLProtocol::URLProtocol;
  static bool canInitWithRequest(const net::URLRequest& request) {
    // A registered class is offered requests to other hosts too, so it must turn those down or it
    // would answer for the middleware as well.
    if (request.url().host() != "answering.test") return false;
    std::lock_guard lock(mutex);
    askedOn = std::this_thread::get_id();
    return true;
  }
  void startLoading() override {
    {
      // The lock ends before the client is called, so nothing that runs as a result of those calls
      // can block on it.
      std::lock_guard lock(mutex);
      startedOn = std::this_thread::get_id();
    }
    auto response = std::make_shared<net::HTTPURLResponse>(request().url(), 200);
    client()->didReceiveResponse(response, net::URLCacheStoragePolicy::notAllowed);
    const std::string body = "{\"ok\":true}";
    client()->didLoadData(net::Data(body.begin(), body.end()));
    client()->didFinishLoading();
  }
  // startLoading delivers the whole answer before it returns, so there is nothing left to cancel.
  void stopLoading() override {}
  // Static, because the loading system creates the protocol objects itself and the test has no
  // instance to ask.
  static inline std::mutex mutex;
  static inline std::thread::id askedOn, startedOn;
};

// Added from a thread of the caller's (not the main one), a read starts
// there: the session is made and the load resumed on it, and a protocol's
// start, which may read a store, goes to the session's queue. A write
// starts on the queue's worker, since it first clears cached answers in the
// store. Either way the answer reaches onFinished.
TEST_F(RequestOperationTest, AReadStartsOnTheAddingThreadAndAProtocolsStartGoesElsewhere) {
  struct Case {
    const char* method;
    bool askedOnAdder;
  };
  const Case cases[] = {{"GET", true}, {"POST", false}};
  auto protocolClass = net::URLProtocolClassOf<AnsweringProtocol>::make();
  // The same class object is needed again at the end to unregister it, so it is kept in a
  // variable.
  net::URLProtocol::registerClass(protocolClass);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    {
      std::lock_guard lock(AnsweringProtocol::mutex);
      // A default id stands for no thread, so the later check that startedOn differs from it
      // proves the protocol was started in this round.
      AnsweringProtocol::askedOn = AnsweringProtocol::startedOn = std::thread::id();
    }
    net::URLRequest request(*net::URL::parse("http://answering.test/answer"));
    request.setHTTPMethod(c.method);
    auto op = RequestOperation::initWithRequest(request);
    auto outcome = std::make_shared<Outcome>();
    op->setOnFinished([outcome](Result<Response> result) {
      std::lock_guard lock(outcome->mutex);
      outcome->result = std::move(result);
      outcome->done = true;
    });
    // Written by the adding thread and read only after the join, so it needs no lock.
    std::thread::id adder;
    // The adding thread lives until the operation ended, so no other thread
    // has its id meanwhile.
    std::thread adding([&] {
      adder = std::this_thread::get_id();
      controller_.addOperations({op});
      op->waitUntilFinished(20);
    });
    adding.join();
    ASSERT_TRUE(op->isFinished());
    {
      std::lock_guard lock(outcome->mutex);
      ASSERT_TRUE(outcome->done);
      ASSERT_TRUE(outcome->result && outcome->result->isSuccess());
      EXPECT_EQ(std::string(outcome->result->value().data.begin(), outcome->result->value().data.end()),
                "{\"ok\":true}");
    }
    std::lock_guard lock(AnsweringProtocol::mutex);
    EXPECT_EQ(AnsweringProtocol::askedOn == adder, c.askedOnAdder);
    EXPECT_NE(AnsweringProtocol::startedOn, std::thread::id());
    EXPECT_NE(AnsweringProtocol::startedOn, adder);
  }
  net::URLProtocol::unregisterClass(protocolClass);
}

// The header name is matched by its exact spelling, so the lower-case one gives nothing. From
// "max-age=60, s-maxage=30" the 60 is taken, and a header without max-age yields no lifetime
// rather than 0.
TEST(ResponseMaxAge, ReadsTheExactCacheControlHeader) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<double> maxAge;
  };
  const std::vector<Case> cases = {
      {{{"Cache-Control", "public, max-age=600"}}, 600},
      {{{"Cache-Control", "no-cache"}}, std::nullopt},
      {{{"Cache-Control", "max-age=60, s-maxage=30"}}, 60},
      {{{"cache-control", "max-age=60"}}, std::nullopt},
      {{}, std::nullopt},
  };
  auto url = *net::URL::parse("http://127.0.0.1/x");
  for (const auto& c : cases) {
    net::HTTPHeaderFields fields;
    for (const auto& [n, v] : c.headers) fields.add(n, v);
    Response response{{}, std::make_shared<const net::HTTPURLResponse>(url, 200, "HTTP/1.1", fields)};
    EXPECT_EQ(response.maxAge(), c.maxAge);
  }
  // A response that carries no HTTP part at all has no lifetime either, and asking for it must not
  // fail.
  EXPECT_EQ(Response{}.maxAge(), std::nullopt);
}

}  // namespace
}  // namespace lumidor
