// The request pipeline against answers cut short (the whole body announced,
// half of it sent) and answers past the body limit: every path ends in one
// clear failure, never a hang or a success, and nothing of the answer is
// stored.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PipelineTestSupport.h"
#include "core/KOLCoreDataStack.h"
#include "middleware/rest/CachedURLResponse.h"
#include "pipeline/NetworkController.h"
#include "pipeline/NetworkRequest.h"
#include "core/Networking.h"
#include "pipeline/RequestOperation.h"
#include "core/String+MD5.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/URLError.h"
#include "sim/Fault.h"
#include "support/BodyFaults.h"

namespace lumidor {
namespace {

namespace net = platform::net;
using R = NetworkRequest::Resource;

constexpr const char* kCachedAnswer = "/restapi/rest/test/cached";
constexpr const char* kPlain = "/plain/list";

using testing::BodyFault;

// Each test runs once for every BodyFault, which brings both the fault to plant and the URL error
// code it has to end in.
class CutAndOversizedAnswersTest : public testing::MiddlewareTest, public ::testing::WithParamInterface<BodyFault> {
 protected:
  void SetUp() override {
    // An answer the caching protocol would store for a minute.
    sim_.addRoute("GET", kCachedAnswer, [](const sim::Request&) { return sim::Response::json({{"list", {1, 2}}}); },
                  sim::RouteOptions{sim::Auth::None, false, 60});
    sim_.addRoute("GET", kPlain, [](const sim::Request&) { return sim::Response::json(nlohmann::json::array({1, 2, 3})); },
                  sim::RouteOptions{sim::Auth::None, false});
    MiddlewareTest::SetUp();
    signInProfile();
  }

  // The records the caching protocol stored for a path, read through a stack of our own.
  std::size_t recordsFor(const std::string& path) {
    KOLCoreDataStack stack;
    // Records are found by the md5 of the whole URL, so the path has to be joined to the base
    // exactly as in the request. A fetch that gives nothing counts as 0 records.
    auto records = CachedURLResponse::fetch(CachedURLResponse::urlHashPredicate(md5(baseUrl() + path)), std::nullopt,
                                            *stack.context());
    return records ? records->size() : 0;
  }

  void expectTheFault(const platform::ErrorPtr& error) {
    // The assertion leaves only this helper, not the calling test, but it keeps the two lines
    // below from dereferencing a missing error.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::base::kURLErrorDomain);
    EXPECT_EQ(error->code(), GetParam().errorCode);
  }
};

TEST_P(CutAndOversizedAnswersTest, ARequestOperationFailsOnceAndTheQueueMovesOn) {
  sim_.addFault("GET", "PROMOTIONS_LIST_URL", GetParam().fault);
  NetworkController controller;
  auto op = RequestOperation::initWithRequest(*NetworkRequest(R::promotions()).urlRequest());
  std::mutex mutex;
  std::vector<Result<Response>> results;
  // The callback may come on another thread, hence the lock. Collecting the results in a list lets
  // a second report show instead of overwriting the first.
  op->setOnFinished([&](Result<Response> result) {
    std::lock_guard lock(mutex);
    results.push_back(std::move(result));
  });
  controller.addOperations({op});
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return op->isFinished(); }, 30));
  {
    // Held only for this block, so a late second report could still get in and would be seen by
    // the count at the end of the test.
    std::lock_guard lock(mutex);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].isFailure());
    expectTheFault(results[0].error());
  }

  // The next operation is not held up and gets the whole answer.
  auto next = RequestOperation::initWithRequest(*NetworkRequest(R::promotions()).urlRequest());
  std::atomic<bool> succeeded{false};
  next->setOnFinished([&](Result<Response> result) { succeeded = result.isSuccess(); });
  // Goes through the same controller on purpose: a queue still occupied by the failed operation
  // would never finish this one. The fault was used up by the first request.
  controller.addOperations({next});
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return next->isFinished(); }, 30));
  EXPECT_TRUE(succeeded);
  std::lock_guard lock(mutex);
  EXPECT_EQ(results.size(), 1u);
}

TEST_P(CutAndOversizedAnswersTest, TheCachingProtocolStoresNothingOfIt) {
  sim_.addFault("GET", kCachedAnswer, GetParam().fault);
  auto session = testing::cachingSession();
  net::URLRequest request(*net::URL::parse(baseUrl() + kCachedAnswer));
  const auto failed = testing::load(session, request);
  ASSERT_TRUE(failed.done);
  expectTheFault(failed.error);
  // The half that did arrive must not be handed on beside the error.
  EXPECT_TRUE(failed.body.empty());
  EXPECT_EQ(recordsFor(kCachedAnswer), 0u);

  // The whole answer next time is stored as usual.
  const auto loaded = testing::load(session, request);
  EXPECT_FALSE(loaded.error);
  EXPECT_EQ(loaded.status, 200);
  // Polled because the record may be written only after the load has reported its end.
  EXPECT_TRUE(platform::dispatch::runMainUntil([&] { return recordsFor(kCachedAnswer) == 1; }, 30));
  // Both loads reached the server, so the second was not answered from anything the failed one
  // left behind.
  EXPECT_EQ(sim_.hitCount(kCachedAnswer), 2u);
}

TEST_P(CutAndOversizedAnswersTest, AnUnsignedReadGivesNoListButTheErrorOnce) {
  sim_.addFault("GET", kPlain, GetParam().fault);
  struct Outcome {
    std::optional<std::vector<int>> list;
    int status = 0;
    std::optional<std::string> errorText;
  };
  std::mutex mutex;
  std::vector<Outcome> outcomes;
  std::function<std::optional<std::vector<int>>(const Networking::Data&)> decode = [](const Networking::Data& body) {
    // The last argument turns exceptions off: a body cut in the middle gives a discarded value,
    // which is no array, and so ends as an empty optional instead of a throw.
    auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!json.is_array()) return std::optional<std::vector<int>>();
    return std::optional<std::vector<int>>(json.get<std::vector<int>>());
  };
  auto read = [&] {
    // The local cache is bypassed, so the second read has to fetch the list from the server.
    Networking().getJSON<int>(baseUrl() + kPlain, decode, net::URLRequest::CachePolicy::reloadIgnoringLocalCacheData,
                              [&](std::optional<std::vector<int>> list, int status, std::optional<std::string> text) {
                                std::lock_guard lock(mutex);
                                outcomes.push_back({std::move(list), status, std::move(text)});
                              });
  };
  auto heard = [&](std::size_t count) {
    return platform::dispatch::runMainUntil(
        [&] {
          std::lock_guard lock(mutex);
          // Asks for at least the count, so an extra report does not make the wait run out. The
          // exact number is asserted at the end.
          return outcomes.size() >= count;
        },
        30);
  };
  read();
  ASSERT_TRUE(heard(1));
  // A second read, whose completion comes after anything more of the first.
  read();
  ASSERT_TRUE(heard(2));
  std::lock_guard lock(mutex);
  // The fault serves one request. A first read reporting twice would therefore show as a third
  // outcome or push the good list from second place.
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_FALSE(outcomes[0].list);
  EXPECT_EQ(outcomes[0].errorText, net::urlErrorDescription(GetParam().errorCode));
  EXPECT_EQ(outcomes[1].list, (std::vector<int>{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CutAndOversizedAnswersTest,
    testing::bodyFaults(), testing::bodyFaultName);

}  // namespace
}  // namespace lumidor
