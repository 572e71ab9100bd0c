// A work budget bounds the network work done for one purpose: the bytes of
// all its answers and the time they take, whatever each answer's own cap.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CompletionProbe.h"
#include "LoopbackServer.h"
#include "platform/base/Clock.h"
#include "platform/net/URLError.h"
#include "platform/net/URLProtocol.h"
#include "platform/net/URLSession.h"
#include "platform/net/WorkBudget.h"

namespace platform::net {
namespace {

using lumidor_test::CompletionProbe;
using lumidor_test::httpAnswer;
using lumidor_test::LoopbackServer;
using lumidor_test::requestFor;

LoopbackServer::Handler budgetAnsweringWith(std::size_t bytes) {
  return [bytes](LoopbackServer::Connection& c) {
    while (!c.readRequest().empty()) {
      if (!c.send(httpAnswer(200, "OK", "Content-Type: text/plain\r\n", std::string(bytes, 'x')))) return;
    }
  };
}

LoopbackServer::Handler budgetNeverAnswering() {
  return [](LoopbackServer::Connection& c) {
    c.readRequest();
    c.waitUntilClosed();
  };
}

ErrorPtr budgetErrorWith(long code, const std::string& text) { return base::Error::make(base::kURLErrorDomain, code, text); }

class WorkBudgetTest : public ::testing::Test {
 protected:
  void TearDown() override {
    WorkBudget::setCurrent(nullptr);
    base::Clock::setCurrent(nullptr);
  }
  static std::shared_ptr<WorkBudget> budget(std::int64_t bytes, double seconds) {
    return WorkBudget::start(bytes, seconds, budgetErrorWith(kURLErrorDataLengthExceedsMaximum, "too many bytes"),
                             budgetErrorWith(kURLErrorTimedOut, "too long"));
  }
  // Loads `url` in a session of its own and waits for the answer.
  static lumidor_test::Outcome load(const std::string& url) {
    CompletionProbe probe;
    auto session = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration());
    session->dataTaskWithRequest(requestFor(url), probe.completion())->resume();
    return probe.first();
  }
};

TEST_F(WorkBudgetTest, AnswersEachUnderTheCapAreBoundInTheirSum) {
  LoopbackServer server(budgetAnsweringWith(40 * 1024));
  auto step = budget(100 * 1024, 0);
  WorkBudget::setCurrent(step);
  EXPECT_FALSE(load(server.url("/1")).error);
  EXPECT_FALSE(load(server.url("/2")).error);
  EXPECT_EQ(step->bytesTaken(), 80 * 1024);
  // The third passes the bound while it arrives: it fails, and so does
  // every later load under the budget, at once, without a request.
  auto third = load(server.url("/3"));
  ASSERT_TRUE(third.error);
  EXPECT_EQ(third.error->localizedDescription(), "too many bytes");
  const auto sent = server.requests().size();
  auto fourth = load(server.url("/4"));
  ASSERT_TRUE(fourth.error);
  EXPECT_EQ(fourth.error->code(), kURLErrorDataLengthExceedsMaximum);
  EXPECT_EQ(server.requests().size(), sent);
  ASSERT_TRUE(step->spent());

  // Work under another budget (or none) is not touched.
  WorkBudget::setCurrent(nullptr);
  EXPECT_FALSE(load(server.url("/5")).error);
  WorkBudget::setCurrent(budget(100 * 1024, 0));
  EXPECT_FALSE(load(server.url("/6")).error);
}

TEST_F(WorkBudgetTest, PastItsTimeEveryLoadFailsAtOnceAlsoOneUnderWay) {
  auto clock = std::make_shared<base::ManualClock>();
  base::Clock::setCurrent(clock);
  LoopbackServer server(budgetNeverAnswering());
  auto step = budget(0, 30);
  WorkBudget::setCurrent(step);
  CompletionProbe probe;
  auto session = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration());
  auto task = session->dataTaskWithRequest(requestFor(server.url("/slow")), probe.completion());
  task->resume();
  ASSERT_TRUE(server.waitForRequests(1));
  clock->advance(29);
  EXPECT_FALSE(step->spent());
  clock->advance(2);
  auto outcome = probe.first();
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->localizedDescription(), "too long");
  EXPECT_EQ(task->state(), URLSessionTask::State::completed);
}

TEST_F(WorkBudgetTest, StopAllEndsEveryLoadAndEveryLaterOne) {
  LoopbackServer server(budgetNeverAnswering());
  // One load under a step's budget, one under none.
  WorkBudget::setCurrent(budget(0, 0));
  CompletionProbe probe;
  auto session = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration());
  session->dataTaskWithRequest(requestFor(server.url("/a")), probe.completion())->resume();
  WorkBudget::setCurrent(nullptr);
  session->dataTaskWithRequest(requestFor(server.url("/b")), probe.completion())->resume();
  ASSERT_TRUE(server.waitForRequests(2));
  EXPECT_FALSE(WorkBudget::allStopped());
  WorkBudget::stopAll(nullptr);
  ASSERT_TRUE(probe.waitFor(2));
  for (const auto& outcome : probe.outcomes()) {
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), kURLErrorCancelled);
  }
  EXPECT_TRUE(WorkBudget::allStopped());
  // A budget made afterwards is spent from the start.
  WorkBudget::setCurrent(budget(0, 0));
  EXPECT_EQ(load(server.url("/c")).error->code(), kURLErrorCancelled);
  EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace platform::net
