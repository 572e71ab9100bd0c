/*
 * Runs a URL session against scripted HTTP servers on the loopback interface and compares both
 * ends: the bytes the server read and what the caller was told. A test gives the server a handler,
 * makes a session, resumes tasks and then waits with a deadline for results that arrive on another
 * thread or on the main loop. Results come through completion blocks gathered by a probe, or
 * through delegates that record their callbacks. What crosses threads sits under a mutex, in an
 * atomic or in a promise, and objects a handler refers to are declared before the server so that
 * they outlive it.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/WaiterQueue.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "tests/platform/net/CompletionProbe.h"
#include "tests/platform/net/LoopbackServer.h"

using namespace platform::net;
using lumidor_test::CompletionProbe;
using lumidor_test::httpAnswer;
using lumidor_test::requestFor;
using lumidor_test::LoopbackServer;
using lumidor_test::Outcome;
namespace dispatch = platform::dispatch;

namespace {

// The answer is captured by value because the handler runs after this call has returned. An empty
// read means no request came, so nothing is sent. The handler serves one request and returns,
// which ends the connection; the case of a body cut short relies on that.
LoopbackServer::Handler answering(std::string answer) {
  return [answer](LoopbackServer::Connection& c) {
    if (!c.readRequest().empty()) c.send(answer);
  };
}

// Reads the request and then holds the connection open until the peer closes it. Returning right
// after the read would end the connection, and the client would report a lost connection instead
// of a time-out or its own cancel.
LoopbackServer::Handler neverAnswering() {
  return [](LoopbackServer::Connection& c) {
    c.readRequest();
    c.waitUntilClosed();
  };
}

// The members are initialised in the order they are declared, and both the session and the probe
// need the queue, so queue_ must stay first. Session and probe share this one serial queue: that
// lets the probe tell whether a completion ran where it should, and lets a later block on the
// queue prove that earlier ones are done.
class URLSessionTest : public ::testing::Test {
 protected:
  dispatch::QueuePtr queue_ = dispatch::makeSerial("test.delegate");
  URLSessionPtr session_ = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration(), nullptr, queue_);
  CompletionProbe probe_{queue_};
};

TEST_F(URLSessionTest, SendsExactlyTheRequestFieldsAndReadsTheAnswer) {
  // The mixed case, the quotes and the repeated cookie feed the checks at the end: field names
  // keep their case, lookups ignore it, the type and charset come out lower-cased and unquoted,
  // and the two cookies are joined with a comma.
  LoopbackServer server(answering(httpAnswer(201, "Created",
                                             "X-Answer-Case: Yes\r\nContent-Type: Text/Plain; charset=\"UTF-8\"\r\n"
                                             "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n",
                                             "hello")));
  URLRequest get = requestFor(server.url("/items?q=1"));
  get.setValue("Value1", "X-Custom-Case");
  // The lower-case name must go out as written; the expected request below has "accept", not
  // "Accept".
  get.setValue("application/vnd.kolvane+json;version=2", "accept");
  // Adding to a field that is already set extends its value in place: "Value1" becomes "Value1,
  // second", still ahead of accept, which was set in between.
  get.addValue("second", "X-Custom-Case");
  session_->dataTaskWithRequest(get, probe_.completion())->resume();

  URLRequest post = requestFor(server.url("/form"));
  post.setHTTPMethod("POST");
  post.setHTTPBody("a=1&b=2");
  // The POST starts only once the GET has completed, so that index 0 is the GET in both the
  // server's requests and the probe's outcomes.
  ASSERT_TRUE(probe_.waitFor(1));
  session_->dataTaskWithRequest(post, probe_.completion())->resume();
  ASSERT_TRUE(probe_.waitFor(2));

  auto requests = server.requests();
  // Stops the test here on a wrong count, before the requests are indexed.
  ASSERT_EQ(requests.size(), 2u);
  // Only what the caller set, plus Host (and Content-Length for a body):
  // no Accept, Expect, User-Agent or form Content-Type of the transport's own.
  EXPECT_EQ(requests[0], "GET /items?q=1 HTTP/1.1\r\nHost: " + server.hostField() +
                             "\r\nX-Custom-Case: Value1, second\r\naccept: application/vnd.kolvane+json;version=2\r\n\r\n");
  // Content-Length is 7, the byte count of "a=1&b=2".
  EXPECT_EQ(requests[1], "POST /form HTTP/1.1\r\nHost: " + server.hostField() + "\r\nContent-Length: 7\r\n\r\na=1&b=2");

  auto outcome = probe_.outcomes()[0];
  EXPECT_TRUE(outcome.onExpectedQueue);
  ASSERT_FALSE(outcome.error);
  ASSERT_TRUE(outcome.response);
  EXPECT_EQ(outcome.body(), "hello");
  EXPECT_EQ(outcome.response->statusCode(), 201);
  EXPECT_EQ(outcome.response->url().absoluteString(), server.url("/items?q=1"));
  EXPECT_EQ(outcome.response->allHeaderFields().fields().front().first, "X-Answer-Case");
  EXPECT_EQ(outcome.response->valueForHTTPHeaderField("x-answer-case"), "Yes");
  EXPECT_EQ(outcome.response->valueForHTTPHeaderField("set-cookie"), "a=1, b=2");
  EXPECT_EQ(outcome.response->MIMEType(), "text/plain");
  EXPECT_EQ(outcome.response->textEncodingName(), "utf-8");
  // The five bytes of "hello".
  EXPECT_EQ(outcome.response->expectedContentLength(), 5);
}

TEST_F(URLSessionTest, FollowsRedirectsForReadsOnly) {
  LoopbackServer server([](LoopbackServer::Connection& c) {
    std::string request = c.readRequest();
    // The spaces on both sides match the whole target in the request line, so "/new" or a longer
    // path does not count as "/old". A POST to /old gets the same 302 as a GET; only the client's
    // treatment differs.
    if (request.find(" /old ") != std::string::npos)
      c.send(httpAnswer(302, "Found", "Location: /new\r\n", ""));
    else
      c.send(httpAnswer(200, "OK", "", "done"));
  });
  session_->dataTaskWithRequest(requestFor(server.url("/old")), probe_.completion())->resume();
  ASSERT_TRUE(probe_.waitFor(1));
  URLRequest post = requestFor(server.url("/old"));
  post.setHTTPMethod("POST");
  session_->dataTaskWithRequest(post, probe_.completion())->resume();
  ASSERT_TRUE(probe_.waitFor(2));

  auto outcomes = probe_.outcomes();
  ASSERT_TRUE(outcomes[0].response && outcomes[1].response);
  EXPECT_EQ(outcomes[0].response->statusCode(), 200);
  EXPECT_EQ(outcomes[0].body(), "done");
  // The response carries the address that finally answered: the relative Location "/new" resolved
  // against the server's own address, not the address first asked for.
  EXPECT_EQ(outcomes[0].response->url().absoluteString(), server.url("/new"));
  EXPECT_EQ(outcomes[1].response->statusCode(), 302);
  // GET /old, GET /new and POST /old make three. Had the POST been followed too, there would be a
  // fourth.
  EXPECT_EQ(server.requests().size(), 3u);
}

// One way for a load to fail below HTTP, with the code it must map to. The server is given as a
// factory so that it starts only when its own case runs. A null factory means the case needs no
// server; url is then called with a null pointer and must not use it.
struct TransportFailure {
  const char* name;
  std::function<std::unique_ptr<LoopbackServer>()> server;
  std::function<std::string(LoopbackServer*)> url;
  long code;
};

// googletest finds this through argument-dependent lookup, so it has to stay in the namespace of
// the type. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const TransportFailure& f, std::ostream* os) { *os << f.name; }

class URLSessionFailureTest : public URLSessionTest, public ::testing::WithParamInterface<TransportFailure> {};

TEST_P(URLSessionFailureTest, MapsToThePlatformCode) {
  const auto& param = GetParam();
  // Kept in a local to the end of the test, so the server is still there while the load runs and
  // fails.
  auto server = param.server ? param.server() : nullptr;
  std::string url = param.url(server.get());
  URLRequest request = requestFor(url);
  // Only the time-out case waits for its deadline; the others get one that
  // only a loaded machine's fault would reach.
  request.setTimeoutInterval(param.code == kURLErrorTimedOut ? 0.3 : 10);
  session_->dataTaskWithRequest(request, probe_.completion())->resume();
  auto outcome = probe_.first();
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->domain(), "NSURLErrorDomain");
  EXPECT_EQ(outcome.error->code(), param.code);
  EXPECT_EQ(outcome.error->localizedDescription(), urlErrorDescription(param.code));
  // The error names the address as the caller wrote it, which is why url is kept as a string and
  // not read back from the request.
  EXPECT_EQ(outcome.error->userInfo()["NSErrorFailingURLStringKey"].stringValue(), url);
  EXPECT_FALSE(outcome.data);
  EXPECT_TRUE(outcome.onExpectedQueue);
}

// Gives a port on the loopback interface that refuses connections. The socket is made on the first
// call and kept open for the rest of the process, so the port stays taken and no other program can
// start listening on it between two tests.
int closedPort() {
  // A bound socket that does not listen: connecting to it is refused.
  static int fd = [] {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero, which makes bind pick a free one; getsockname below finds out
    // which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return s;
  }();
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // The address holds the port in network byte order, so it is swapped for the host before it is
  // printed into a URL.
  return ntohs(addr.sin_port);
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and free of spaces and punctuation. The two cases with a null factory and no listener reach
// their error without any server.
INSTANTIATE_TEST_SUITE_P(
    Transport, URLSessionFailureTest,
    ::testing::Values(
        TransportFailure{"TimedOut", [] { return std::make_unique<LoopbackServer>(neverAnswering()); },
                         [](LoopbackServer* s) { return s->url("/slow"); }, kURLErrorTimedOut},
        TransportFailure{"Refused", nullptr,
                         [](LoopbackServer*) { return "http://127.0.0.1:" + std::to_string(closedPort()) + "/"; },
                         kURLErrorCannotConnectToHost},
        TransportFailure{"DroppedMidAnswer",
                         [] {
                           // The head promises 100 bytes and only the 7 of "partial" follow before
                           // the handler returns and the connection ends. The load must fail as a
                           // lost connection and hand over no data.
                           return std::make_unique<LoopbackServer>(
                               answering("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"));
                         },
                         [](LoopbackServer* s) { return s->url("/cut"); }, kURLErrorNetworkConnectionLost},
        TransportFailure{"NotTLS",
                         [] { return std::make_unique<LoopbackServer>([](LoopbackServer::Connection& c) {
                             // Plain text is sent where the client expects a TLS handshake. The
                             // connection is then held open, so the failure has to come from these
                             // bytes and not from a close.
                             c.send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                             c.waitUntilClosed();
                           }); },
                         [](LoopbackServer* s) { return "https://127.0.0.1:" + std::to_string(s->port()) + "/"; },
                         kURLErrorSecureConnectionFailed},
        TransportFailure{"Unsupported", nullptr, [](LoopbackServer*) { return std::string("ftp://127.0.0.1/file"); },
                         kURLErrorUnsupportedURL}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a kept-alive connection that closes before it answers ----

// libcurl sends a request again on a new connection when the kept-alive one
// it rode closes before any byte of the answer. Harmless for a read; a write
// the server may already have acted on must reach it once, and the caller
// hears the loss instead.
struct LostConnectionCase {
  // Also used as the test's name, so it must be unique among the cases.
  const char* method;
  // An empty string means that no body is set on the request at all.
  const char* body;
  bool sentAgain;  // the transport's own second copy reaches the server and is answered
};

void PrintTo(const LostConnectionCase& c, std::ostream* os) { *os << c.method; }

class URLSessionLostConnectionTest : public URLSessionTest, public ::testing::WithParamInterface<LostConnectionCase> {};

TEST_P(URLSessionLostConnectionTest, OnlyAReadIsSentAgain) {
  const auto& param = GetParam();
  // The first request is answered on a kept-alive connection; the second,
  // whichever connection it comes on, is read and that connection closed
  // without a byte of answer; any later one is answered.
  std::mutex mutex;
  // Numbers the connections in the order their handlers start. The mutex guards this counter and
  // the vector below, because connections may be served at the same time.
  int connections = 0;
  // Indexed by the order in which requests arrive over all connections. For a write it must end up
  // with two entries that differ: the read on one connection, the write on another.
  std::vector<int> connectionOfRequest;
  // Declared after the mutex, the counter and the vector its handler refers to, so these are
  // destroyed after it.
  LoopbackServer server([&](LoopbackServer::Connection& c) {
    int connection;
    {
      std::lock_guard lock(mutex);
      // Taken once per connection, outside the request loop, so that requests sharing a kept-alive
      // connection get the same number.
      connection = connections++;
    }
    for (;;) {
      // An empty read ends the loop: the client has closed the connection and no further request
      // will come on it.
      if (c.readRequest().empty()) return;
      std::size_t index;
      {
        std::lock_guard lock(mutex);
        // The index is read and the entry added under one lock; otherwise two connections could
        // both take the same index, and the wrong request might be dropped.
        index = connectionOfRequest.size();
        connectionOfRequest.push_back(connection);
      }
      // Index 1 is the request under test. For GET the copy sent afterwards has index 2 and is
      // answered with "again"; for the writes there must be no index 2.
      if (index == 1) return;
      if (!c.send(httpAnswer(200, "OK", "", index == 0 ? "first" : "again"))) return;
    }
  });

  session_->dataTaskWithRequest(requestFor(server.url("/first")), probe_.completion())->resume();
  ASSERT_TRUE(probe_.waitFor(1));
  // If the first load failed there would be no idle connection for the second to ride, and the
  // rest of the test would prove nothing.
  ASSERT_FALSE(probe_.outcomes()[0].error);

  URLRequest request = requestFor(server.url("/second"));
  request.setHTTPMethod(param.method);
  if (*param.body) request.setHTTPBody(param.body);
  // Long enough that a time-out does not take the place of the lost connection the test looks for.
  request.setTimeoutInterval(30);
  session_->dataTaskWithRequest(request, probe_.completion())->resume();
  ASSERT_TRUE(probe_.waitFor(2));
  queue_->sync([] {});  // a second completion, were there one, has run by now

  // Any copy the transport sends goes out before the task completes.
  const auto requests = server.requests();
  const auto outcomes = probe_.outcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  const std::string sent = std::string(param.method) + " /second HTTP/1.1\r\n";
  ASSERT_GE(requests.size(), 2u);
  EXPECT_TRUE(requests[1].starts_with(sent)) << requests[1];
  // The body must follow the blank line directly. With an empty body this checks that the request
  // ends at its head.
  EXPECT_TRUE(requests[1].ends_with(std::string("\r\n\r\n") + param.body)) << requests[1];
  const Outcome& second = outcomes[1];
  if (param.sentAgain) {
    ASSERT_EQ(requests.size(), 3u);
    // The copy must match the first sending byte for byte.
    EXPECT_EQ(requests[2], requests[1]);
    ASSERT_FALSE(second.error) << second.error->localizedDescription();
    EXPECT_EQ(second.body(), "again");
    return;
  }
  // One read and one write: the lost write was not sent a second time.
  EXPECT_EQ(requests.size(), 2u);
  {
    // The write never rode the connection the read left open.
    std::lock_guard lock(mutex);
    // The size is checked first because both entries are read next.
    ASSERT_EQ(connectionOfRequest.size(), 2u);
    EXPECT_NE(connectionOfRequest[1], connectionOfRequest[0]);
  }
  ASSERT_TRUE(second.error);
  EXPECT_EQ(second.error->domain(), "NSURLErrorDomain");
  EXPECT_EQ(second.error->code(), kURLErrorNetworkConnectionLost);
  EXPECT_FALSE(second.data);
  EXPECT_TRUE(second.onExpectedQueue);
}

// DELETE is here without a body to show that the method, not the presence of a body, decides. PUT
// and DELETE may be repeated under HTTP's rules, yet they are held to one sending like POST.
INSTANTIATE_TEST_SUITE_P(Methods, URLSessionLostConnectionTest,
                         ::testing::Values(LostConnectionCase{"GET", "", true},
                                           LostConnectionCase{"POST", "a=1&b=2", false},
                                           LostConnectionCase{"PUT", "{\"name\":\"x\"}", false},
                                           LostConnectionCase{"DELETE", "", false}),
                         [](const auto& info) { return std::string(info.param.method); });

TEST_F(URLSessionTest, CancelCompletesOnceAsCancelled) {
  LoopbackServer server(neverAnswering());
  auto task = session_->dataTaskWithRequest(requestFor(server.url("/hang")), probe_.completion());
  // A new task does nothing until it is resumed.
  EXPECT_EQ(task->state(), URLSessionTask::State::suspended);
  task->resume();
  // Waits until the request has reached the server, so the cancel meets a load in progress and not
  // one that has yet to start.
  ASSERT_TRUE(server.waitForRequests(1));
  task->cancel();
  // The second cancel must add nothing; the count of two outcomes at the end covers it.
  task->cancel();
  auto outcome = probe_.first();
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), kURLErrorCancelled);
  EXPECT_EQ(outcome.error->localizedDescription(), "cancelled");

  // A later task on the same serial queue completes after anything the
  // cancelled one could still have sent.
  LoopbackServer quick(answering(httpAnswer(200, "OK", "", "x")));
  session_->dataTaskWithRequest(requestFor(quick.url("/")), probe_.completion())->resume();
  ASSERT_TRUE(probe_.waitFor(2));
  auto outcomes = probe_.outcomes();
  // One outcome for the cancelled task and one for the quick one. A third would mean the cancelled
  // task completed twice.
  EXPECT_EQ(outcomes.size(), 2u);
  EXPECT_FALSE(outcomes[1].error);
  EXPECT_EQ(task->state(), URLSessionTask::State::completed);
  // The task keeps its error after completing, so it can be read from the task as well as from the
  // completion.
  EXPECT_EQ(task->error()->code(), kURLErrorCancelled);
}

// Starts and cancels from several threads at once: the network thread is
// woken once for whatever joined its lists meanwhile, and none is left behind.
TEST_F(URLSessionTest, LoadsStartedAndCancelledFromSeveralThreadsEachCompleteOnce) {
  LoopbackServer server(answering(httpAnswer(200, "OK", "", "x")));
  // 4 threads of 8 loads make 32. Each thread cancels the odd ones, 1, 3, 5 and 7, so 16 loads may
  // end as cancelled and at least 16 must be answered.
  constexpr int kThreads = 4, kEach = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread's number is captured by value, since the loop goes on changing t while earlier
    // threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto task = session_->dataTaskWithRequest(requestFor(server.url("/" + std::to_string(t) + "/" + std::to_string(i))),
                                                  probe_.completion());
        task->resume();
        if (i % 2) task->cancel();
      }
    });
  }
  // After the joins no thread still uses the session or the probe, and every load has been
  // resumed, so the wait below is for completions alone.
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(probe_.waitFor(kThreads * kEach));
  int answered = 0, cancelled = 0;
  for (const auto& outcome : probe_.outcomes()) {
    if (!outcome.error) {
      ++answered;
      EXPECT_EQ(outcome.response->statusCode(), 200);
    } else {
      // Being cancelled is the one failure accepted here; a lost or refused connection would be an
      // error of the test's subject.
      EXPECT_EQ(outcome.error->code(), kURLErrorCancelled);
      ++cancelled;
    }
  }
  EXPECT_GE(answered, kThreads * kEach / 2);  // a cancel may come after the answer
  EXPECT_EQ(answered + cancelled, kThreads * kEach);
}

// A worker that resumes a task sends its request itself, and a refusal can
// come at once, on that thread: each load still completes once, on the
// session's queue, and the worker goes on.
TEST_F(URLSessionTest, LoadsRefusedAsTheyAreSentFromWorkersEachCompleteOnce) {
  const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
  constexpr int kLoads = 8;
  // Counts the workers whose resume has returned. Their blocks refer to locals of this test, so
  // the test must not end normally before all eight have counted.
  std::atomic<int> resumed{0};
  for (int i = 0; i < kLoads; ++i) {
    dispatch::global()->async([&] {
      session_->dataTaskWithRequest(requestFor(url), probe_.completion())->resume();
      ++resumed;
    });
  }
  ASSERT_TRUE(probe_.waitFor(kLoads));
  // A completion can come before its worker has counted the resume.
  ASSERT_TRUE(platform::runMainUntil([&] { return resumed.load() == kLoads; }));
  for (const auto& outcome : probe_.outcomes()) {
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), kURLErrorCannotConnectToHost);
    EXPECT_TRUE(outcome.onExpectedQueue);
  }
}

// A completion may wait for another load before it returns (a request that
// needs a second one): the thread that brought its answer may be running
// it, and the next answer still comes.
TEST_F(URLSessionTest, ACompletionThatWaitsForAnotherLoadHearsIt) {
  LoopbackServer server(answering(httpAnswer(200, "OK", "", "x")));
  // The second load completes on a queue of its own. The first completion blocks the fixture's
  // serial queue while it waits, so a second completion sent there could not run.
  auto other = dispatch::makeSerial("test.other");
  auto otherSession = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration(), nullptr, other);
  std::promise<bool> heard;
  auto outcome = heard.get_future();
  session_
      ->dataTaskWithRequest(requestFor(server.url("/first")),
                            [&](std::optional<Data>, HTTPURLResponsePtr, platform::ErrorPtr) {
                              // The promise lives on the stack of the outer completion, which
                              // waits for it before returning.
                              std::promise<void> second;
                              auto answered = second.get_future();
                              otherSession
                                  ->dataTaskWithRequest(requestFor(server.url("/second")),
                                                        [&](std::optional<Data>, HTTPURLResponsePtr,
                                                            platform::ErrorPtr) { second.set_value(); })
                                  ->resume();
                              // The inner wait of 10 seconds is shorter than the outer one of 20,
                              // so a second load that is not heard shows up as a false result and
                              // not as an outer time-out.
                              heard.set_value(answered.wait_for(std::chrono::seconds(10)) ==
                                              std::future_status::ready);
                            })
      ->resume();
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(outcome.get());
}

// The test runs on the main thread, so it must keep running the main queue while it waits; a plain
// blocking wait would keep the completion from ever being run.
TEST(URLSessionMainQueue, CompletesOnTheMainThreadWhenAskedTo) {
  LoopbackServer server(answering(httpAnswer(200, "OK", "", "main")));
  auto session = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration(), nullptr, dispatch::main());
  // Plain bools are enough, since the completion is meant to run on the same thread that checks
  // them.
  bool done = false, onMain = false;
  session
      ->dataTaskWithRequest(requestFor(server.url("/")),
                            [&](std::optional<Data>, HTTPURLResponsePtr, platform::ErrorPtr) {
                              onMain = dispatch::isMainThread();
                              done = true;
                            })
      ->resume();
  ASSERT_TRUE(platform::runMainUntil([&] { return done; }));
  EXPECT_TRUE(onMain);
}

TEST(URLSessionWaiter, TheWaitingThreadHearsTheAnswerAndAGivenUpTaskStillCompletes) {
  LoopbackServer server([](LoopbackServer::Connection& c) {
    // One server plays both parts: /slow is held open without an answer, and other paths are
    // answered at once.
    if (c.readRequest().find("GET /slow") != std::string::npos) {
      c.waitUntilClosed();
      return;
    }
    c.send(httpAnswer(200, "OK", "", "answer"));
  });
  const auto answer = lumidor_test::fetchWaiting(URLSessionConfiguration::defaultSessionConfiguration(),
                                                 requestFor(server.url("/quick")));
  EXPECT_EQ(answer.body, std::optional<std::string>("answer"));
  // The completion ran on the thread that called fetchWaiting, not on one belonging to a queue.
  EXPECT_EQ(answer.completedOn, std::this_thread::get_id());
  {
    // The caller stops waiting and cancels: the cancel's completion still
    // comes, on the queue's thread of afterwards.
    auto waiter = dispatch::WaiterQueue::make("test.waiter");
    auto session = URLSession::makeForWaiter(URLSessionConfiguration::defaultSessionConfiguration(), waiter);
    CompletionProbe probe(waiter);
    auto task = session->dataTaskWithRequest(requestFor(server.url("/slow")), probe.completion());
    task->resume();
    // The predicate is false each time, so this serves the queue for 0.05 seconds and then gives
    // up. It returns false because the slow load has not ended and nothing else can satisfy it.
    EXPECT_FALSE(waiter->runUntil([] { return false; }, 0.05));
    task->cancel();
    session->invalidateAndCancel();
    auto outcome = probe.first();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), kURLErrorCancelled);
    EXPECT_TRUE(outcome.onExpectedQueue);
  }
}

// Records a delegate's callbacks in order, checking each runs on the queue.
class RecordingDelegate : public URLSessionDelegate {
 public:
  // The queue may be null; the check of where callbacks run is then switched off, which suits
  // queues that have no single current thread.
  explicit RecordingDelegate(dispatch::QueuePtr queue, URLSessionResponseDisposition disposition)
      : queue_(std::move(queue)), disposition_(disposition) {}

  void didReceiveResponse(URLSession&, URLSessionDataTask&, HTTPURLResponsePtr response,
                          std::function<void(URLSessionResponseDisposition)> handler) override {
    // Noted before the decision is handed to another thread, so "response" is in the list before
    // allowing the load can bring any data.
    note("response " + std::to_string(response->statusCode()));
    // Decided later, from elsewhere: no data may arrive before.
    dispatch::global()->async([handler, d = disposition_] { handler(d); });
  }
  // Neighbouring deliveries are folded into one "data" event, because how many there are depends
  // on how the network splits the body. Tests that care about the number use dataCalls_. No waiter
  // is woken here, so waitFor is meant for the events that go through note.
  void didReceiveData(URLSession&, URLSessionDataTask&, const Data& data) override {
    std::lock_guard lock(mutex_);
    body_.append(data.begin(), data.end());
    ++dataCalls_;
    if (events_.empty() || events_.back() != "data") events_.push_back("data");
    offQueue_ |= queue_ && !queue_->isCurrent();
  }
  void didCompleteWithError(URLSession&, URLSessionTask&, platform::ErrorPtr error) override {
    // Success is written as code 0, which gives "complete 0"; a cancelled task gives "complete
    // -999".
    note("complete " + std::to_string(error ? error->code() : 0));
  }
  void didBecomeInvalidWithError(URLSession&, platform::ErrorPtr) override { note("invalid"); }

  void note(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    // Once set, the flag stays set, so a single callback on the wrong queue is still visible at
    // the end of the test.
    offQueue_ |= queue_ && !queue_->isCurrent();
    cv_.notify_all();
  }
  // Searches the whole history and not just the newest event, so it also succeeds when the event
  // came before the call. Returns false after 10 seconds without it.
  bool waitFor(const std::string& event) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10),
                        [&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); });
  }
  std::vector<std::string> events() {
    // The copy is made under the lock, so the test can look at it while callbacks still add
    // events.
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::string body() {
    std::lock_guard lock(mutex_);
    return body_;
  }
  int dataCalls() {
    std::lock_guard lock(mutex_);
    return dataCalls_;
  }
  bool offQueue() {
    std::lock_guard lock(mutex_);
    return offQueue_;
  }

 private:
  dispatch::QueuePtr queue_;
  URLSessionResponseDisposition disposition_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
  std::string body_;
  int dataCalls_ = 0;
  bool offQueue_ = false;
};

TEST(URLSessionDelegateTest, DeliversResponseDataAndCompletionInOrderThenInvalidates) {
  std::string big(200000, 'z');
  LoopbackServer server(answering(httpAnswer(200, "OK", "", big)));
  auto queue = dispatch::makeSerial("test.delegate");
  auto delegate = std::make_shared<RecordingDelegate>(queue, URLSessionResponseDisposition::allow);
  auto session = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration(), delegate, queue);
  session->dataTaskWithRequest(requestFor(server.url("/big")))->resume();
  // Called straight after the resume, while the task may still be running. The task must be
  // allowed to finish, and "invalid" must come after its completion.
  session->finishTasksAndInvalidate();
  ASSERT_TRUE(delegate->waitFor("invalid"));
  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"response 200", "data", "complete 0", "invalid"}));
  EXPECT_EQ(delegate->body(), big);
  EXPECT_FALSE(delegate->offQueue());
  // An invalidated session lets go of its delegate.
  EXPECT_EQ(session->delegate(), nullptr);

  // After invalidation new tasks fail as cancelled.
  CompletionProbe probe;
  session->dataTaskWithRequest(requestFor(server.url("/late")), probe.completion())->resume();
  ASSERT_TRUE(probe.first().error);
  EXPECT_EQ(probe.first().error->code(), kURLErrorCancelled);
}

TEST(URLSessionDelegateTest, KeepsOrderOnAnOperationQueueThatRunsManyAtOnce) {
  std::string big(300000, 'q');
  LoopbackServer server(answering(httpAnswer(200, "OK", "", big)));
  dispatch::OperationQueue operations;  // default width: several blocks at once
  // No queue is given, because the callbacks may run on different threads of the operation queue;
  // only their order is checked.
  auto delegate = std::make_shared<RecordingDelegate>(nullptr, URLSessionResponseDisposition::allow);
  // The operation queue is passed by address, so it is declared before the session and outlives
  // it.
  auto session = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration(), delegate, &operations);
  session->dataTaskWithRequest(requestFor(server.url("/big")))->resume();
  ASSERT_TRUE(delegate->waitFor("complete 0"));
  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"response 200", "data", "complete 0"}));
  EXPECT_EQ(delegate->body(), big);
  // Lets the blocks still running finish before the queue and the delegate go out of scope.
  operations.waitUntilAllOperationsAreFinished();
}

TEST(URLSessionDelegateTest, CancelDispositionCancelsTheTask) {
  LoopbackServer server(answering(httpAnswer(200, "OK", "", "unwanted")));
  auto queue = dispatch::makeSerial("test.delegate");
  auto delegate = std::make_shared<RecordingDelegate>(queue, URLSessionResponseDisposition::cancel);
  auto session = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration(), delegate, queue);
  session->dataTaskWithRequest(requestFor(server.url("/")))->resume();
  ASSERT_TRUE(delegate->waitFor("complete -999"));
  // The answer's body is on its way or already received when the delegate refuses it, and still no
  // "data" event may appear.
  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"response 200", "complete -999"}));
  EXPECT_EQ(delegate->body(), "");
}

TEST(URLSessionDelegateTest, InvalidateAndCancelStopsRunningTasks) {
  LoopbackServer server(neverAnswering());
  auto queue = dispatch::makeSerial("test.delegate");
  auto delegate = std::make_shared<RecordingDelegate>(queue, URLSessionResponseDisposition::allow);
  auto session = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration(), delegate, queue);
  session->dataTaskWithRequest(requestFor(server.url("/hang")))->resume();
  // The request has to be at the server first, so that a running task is what gets cancelled.
  ASSERT_TRUE(server.waitForRequests(1));
  session->invalidateAndCancel();
  ASSERT_TRUE(delegate->waitFor("invalid"));
  // The server sent nothing, so there is no "response". The task's completion comes before the
  // session's own farewell.
  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"complete -999", "invalid"}));
}

// A body of unknown length reaches the delegate as it comes. Chunks that
// come while a delivery waits for the delegate queue join it: the rest of
// the body comes whole and in order in one more call, or, after a cancel,
// not at all.
class GatedDelegate : public URLSessionDelegate {
 public:
  void didReceiveData(URLSession&, URLSessionDataTask&, const Data& data) override {
    std::unique_lock lock(mutex_);
    body_.append(data.begin(), data.end());
    // Only the first delivery is held back. It runs on the session's serial queue, so later
    // callbacks wait behind it.
    if (++calls_ == 1) {
      inFirstCall_ = true;
      cv_.notify_all();
      // Waiting on the condition releases the mutex, which release needs to set the flag. The
      // limit of 10 seconds keeps a failed test from hanging here.
      cv_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    }
  }
  void didCompleteWithError(URLSession&, URLSessionTask&, platform::ErrorPtr error) override {
    std::lock_guard lock(mutex_);
    completion_ = error ? error->code() : 0;
    cv_.notify_all();
  }
  bool waitInFirstCall() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return inFirstCall_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    // One condition variable serves three different waits, so all waiters are woken and each
    // checks its own predicate.
    cv_.notify_all();
  }
  // The completion's code, with the data calls and body heard before it.
  std::optional<long> waitForCompletion(int& calls, std::string& body) {
    std::unique_lock lock(mutex_);
    // After 10 seconds without a completion the result is an empty optional, which matches neither
    // expected code.
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return completion_.has_value(); });
    calls = calls_;
    body = body_;
    return completion_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::string body_;
  int calls_ = 0;
  bool inFirstCall_ = false, released_ = false;
  std::optional<long> completion_;
};

TEST(URLSessionDelegateTest, ChunksThatComeWhileADeliveryWaitsJoinItUnlessCancelled) {
  // Numbers in a row, so a lost, doubled or misplaced chunk shows.
  std::string whole;
  // Gives "0,1,2,3," and so on, up to the first length of at least 600000 bytes.
  for (int i = 0; whole.size() < 600000; ++i) whole += std::to_string(i) + ",";
  const std::string first = whole.substr(0, 20000), rest = whole.substr(20000);
  for (const bool cancels : {false, true}) {
    SCOPED_TRACE(cancels ? "cancelled between chunks" : "allowed");
    std::promise<void> sendRest;
    // The handler is stored in a copyable function object, and a plain future cannot be copied; a
    // shared one can.
    auto restAllowed = sendRest.get_future().share();
    LoopbackServer server([&, cancels, restAllowed](LoopbackServer::Connection& c) {
      if (c.readRequest().empty()) return;
      auto chunk = [](const std::string& part) {
        char size[32];
        // A chunk begins with its size in hexadecimal: 20000 bytes are announced as "4e20".
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        return size + part + "\r\n";
      };
      if (!c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(first))) return;
      // Holds the rest back until the delegate is known to be inside its first call.
      restAllowed.wait();
      if (!c.send(chunk(rest))) return;
      // Cancelled, the load must still be under way: the body's end never comes.
      if (cancels) {
        c.waitUntilClosed();
      } else {
        c.send("0\r\n\r\n");
      }
    });
    auto delegate = std::make_shared<GatedDelegate>();
    auto session = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration(), delegate,
                                    dispatch::makeSerial("test.delegate"));
    auto task = session->dataTaskWithRequest(requestFor(server.url("/numbers")));
    task->resume();
    // Kept in a variable and asserted only after the promise is set. Leaving the test at this
    // point would leave the server's handler waiting for a permission that does not come.
    const bool inFirstCall = delegate->waitInFirstCall();
    // The rest comes in while the first call holds the queue.
    sendRest.set_value();
    ASSERT_TRUE(inFirstCall);
    // The count covers the body alone, without the chunk sizes and line ends around it.
    const auto sent = static_cast<std::int64_t>(whole.size());
    ASSERT_TRUE(platform::runMainUntil([&] { return task->countOfBytesReceived() == sent; }));
    // Cancelled while the rest is received but not yet delivered, and before the first call is let
    // go. The waiting part must then be dropped.
    if (cancels) task->cancel();
    delegate->release();
    int calls = 0;
    std::string body;
    EXPECT_EQ(delegate->waitForCompletion(calls, body), cancels ? static_cast<long>(kURLErrorCancelled) : 0L);
    if (cancels) {
      EXPECT_EQ(calls, 1);
      // The first chunk may itself arrive in several reads, so the first call can hold less than
      // 20000 bytes. What it holds must still be the beginning of the body.
      EXPECT_LE(body.size(), first.size());
      EXPECT_EQ(body, whole.substr(0, body.size()));
    } else {
      // One call for what came first and one for everything that gathered while it was held.
      EXPECT_EQ(calls, 2);
      EXPECT_EQ(body, whole);
    }
  }
}

// A body whose length the head announced (and not a large one) reaches the
// delegate in one call when its last byte came: each delivery wakes the
// delegate queue. The part that came first is not lost or doubled, and a
// failure before the end still hands over what came.
TEST(URLSessionDelegateTest, AnAnnouncedBodyReachesTheDelegateInOneCallWithItsEnd) {
  std::string whole;
  for (int i = 0; whole.size() < 600000; ++i) whole += std::to_string(i) + ",";
  const std::string answer = httpAnswer(200, "OK", "", whole);
  const std::size_t firstBytes = 20000;
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "the connection lost before the end" : "whole");
    std::promise<void> sendRest;
    auto restAllowed = sendRest.get_future().share();
    LoopbackServer server([&, cut, restAllowed](LoopbackServer::Connection& c) {
      if (c.readRequest().empty()) return;
      // What the answer has beyond the body is its head, so the first sending is the whole head
      // and 20000 bytes of the body.
      const std::size_t head = answer.size() - whole.size();
      if (!c.send(answer.substr(0, head + firstBytes))) return;
      restAllowed.wait();
      // In the cut case 1000 more bytes follow and the handler returns, which ends the connection
      // at 21000 bytes, far short of the announced length.
      c.send(answer.substr(head + firstBytes, cut ? 1000 : std::string::npos));
    });
    auto queue = dispatch::makeSerial("test.delegate");
    auto delegate = std::make_shared<RecordingDelegate>(queue, URLSessionResponseDisposition::allow);
    auto session = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration(), delegate, queue);
    auto task = session->dataTaskWithRequest(requestFor(server.url("/numbers")));
    task->resume();
    // The first part is in, and the delegate queue free to take it, before the rest is sent.
    ASSERT_TRUE(platform::runMainUntil([&] { return task->countOfBytesReceived() == firstBytes; }));
    ASSERT_TRUE(delegate->waitFor("response 200"));
    // An empty block run in turn on the serial queue: had the first part been posted for delivery,
    // it would have been delivered by the time this returns.
    queue->sync([] {});
    sendRest.set_value();
    ASSERT_TRUE(delegate->waitFor(cut ? "complete " + std::to_string(kURLErrorNetworkConnectionLost) : "complete 0"))
        << ::testing::PrintToString(delegate->events());
    EXPECT_EQ(delegate->events(), (std::vector<std::string>{"response 200", "data", "complete " +
                                                            std::to_string(cut ? static_cast<long>(kURLErrorNetworkConnectionLost) : 0L)}));
    // A lost connection still yields the 21000 bytes that came, both the held first part and the
    // later 1000.
    EXPECT_EQ(delegate->body(), cut ? whole.substr(0, firstBytes + 1000) : whole);
    // The events fold several deliveries into one, so the number of calls has to be checked by
    // itself.
    EXPECT_EQ(delegate->dataCalls(), 1);
  }
}

// A delegate that decides on the head later, from elsewhere, while a fast
// server goes on sending: what the task takes from the network meanwhile
// stays near the 2 MB a task keeps undelivered rather than piling up, and
// once allowed the whole body comes, in order, in deliveries of that size.
TEST(URLSessionDelegateTest, ABodyWaitsForTheDelegatesDecisionOnItsHead) {
  struct Case {
    const char* name;
    std::size_t body;
    bool announced;  // an announced body of at most 4 MB comes in one delivery
  };
  // The first body is sixteen times what a task keeps undelivered. The second is larger than that
  // amount too, but below the size up to which an announced body is delivered whole.
  const Case cases[] = {
      {"unannounced, far past what is kept", 32u << 20, false},
      {"announced, held whole", 3u << 20, true},
  };
  constexpr std::size_t kKept = 2u << 20;
  constexpr std::size_t kRead = 64u << 10;  // one read of the transport
  struct Delegate : URLSessionDelegate {
    void didReceiveResponse(URLSession&, URLSessionDataTask&, HTTPURLResponsePtr,
                            std::function<void(URLSessionResponseDisposition)> h) override {
      std::lock_guard lock(mutex);
      // The handler is stored and not called, so the load stays undecided until the test itself
      // allows it.
      handler = std::move(h);
      cv.notify_all();
    }
    void didReceiveData(URLSession&, URLSessionDataTask&, const Data& data) override {
      std::lock_guard lock(mutex);
      ++calls;
      largest = std::max(largest, data.size());
      body.insert(body.end(), data.begin(), data.end());
    }
    void didCompleteWithError(URLSession&, URLSessionTask&, platform::ErrorPtr e) override {
      std::lock_guard lock(mutex);
      error = e;
      done = true;
      cv.notify_all();
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::function<void(URLSessionResponseDisposition)> handler;
    int calls = 0;
    std::size_t largest = 0;
    Data body;
    platform::ErrorPtr error;
    bool done = false;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string whole(c.body, '\0');
    // The pattern repeats every 251 bytes, a prime, so it does not line up with the 64 KB reads:
    // 65536 leaves 25 over, and a block lost, doubled or swapped shows as wrong bytes.
    for (std::size_t i = 0; i < c.body; ++i) whole[i] = static_cast<char>(i % 251);
    std::atomic<std::size_t> sent{0};
    LoopbackServer server([&](LoopbackServer::Connection& conn) {
      if (conn.readRequest().empty()) return;
      // Without a length the body ends where the connection closes, which happens when the handler
      // returns.
      const std::string head = c.announced
                                   ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.body) + "\r\n\r\n"
                                   : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
      if (!conn.send(head)) return;
      for (std::size_t at = 0; at < c.body; at += kRead) {
        if (!conn.send(whole.substr(at, kRead))) return;
        // Updated only after send has returned. Both bodies are whole multiples of 64 KB, so the
        // last step brings it exactly to the body's size.
        sent = at + kRead;
      }
    });
    auto delegate = std::make_shared<Delegate>();
    auto session = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration(), delegate);
    auto task = session->dataTaskWithRequest(requestFor(server.url("/long")));
    task->resume();
    std::function<void(URLSessionResponseDisposition)> handler;
    {
      std::unique_lock lock(delegate->mutex);
      ASSERT_TRUE(delegate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return bool(delegate->handler); }));
      // Copied out so that it can be called after the lock is released; the delegate's callbacks
      // take the same mutex.
      handler = delegate->handler;
    }
    // The server sends what the connection takes. Kept within bounds, the
    // task stops the connection well before the whole of a large body.
    platform::runMainUntil([&] { return sent.load() >= c.body; }, 1.0);
    const auto taken = static_cast<std::size_t>(task->countOfBytesReceived());
    // Both bodies exceed 2 MB plus one read, so the bound is 2162688 bytes in either case. The
    // extra read allows for one that was already under way when the task reached its limit.
    EXPECT_LE(taken, std::min(c.body, kKept + kRead));
    handler(URLSessionResponseDisposition::allow);
    std::unique_lock lock(delegate->mutex);
    ASSERT_TRUE(delegate->cv.wait_for(lock, std::chrono::seconds(60), [&] { return delegate->done; }))
        << delegate->body.size();
    ASSERT_FALSE(delegate->error) << delegate->error->localizedDescription();
    EXPECT_EQ(delegate->body, Data(whole.begin(), whole.end()));
    if (c.announced) {
      EXPECT_EQ(delegate->calls, 1);
    } else {
      // A generous ceiling of 8 MB, a quarter of this body: deliveries may be larger than what is
      // kept, but the body must not come in one piece.
      EXPECT_LE(delegate->largest, std::size_t{8} << 20);
    }
    // Released before the session is invalidated, so that a callback still to come can take the
    // mutex.
    lock.unlock();
    session->finishTasksAndInvalidate();
  }
}

// A serial queue that counts the blocks it is handed: each one is a wake-up
// of a thread.
class CountingQueue final : public dispatch::Queue {
 public:
  void async(dispatch::Block block) override {
    // Counted before the block is handed on, so a block that is already running has been counted.
    ++posts;
    inner_->async(std::move(block));
  }
  // Not counted, so the test can wait for the queue to drain without changing the number it is
  // about to check.
  void sync(dispatch::Block block) override { inner_->sync(std::move(block)); }
  bool isSerial() const override { return true; }
  const std::string& label() const override { return inner_->label(); }
  // Blocks run on the inner queue, so only that one can say whether the caller is on it.
  bool isCurrent() const override { return inner_->isCurrent(); }
  std::atomic<int> posts{0};

 private:
  dispatch::QueuePtr inner_ = dispatch::makeSerial("test.counting");
};

// A small answer that arrives whole, head and body in one read, reaches the
// delegate (which allows it at once) with one wake-up of its queue: head,
// data and end together, in order.
TEST(URLSessionDelegateTest, AWholeSmallAnswerWakesTheDelegateQueueOnce) {
  struct Delegate : URLSessionDelegate {
    std::mutex mutex;
    std::vector<std::string> events;
    std::promise<void> done;
    void didReceiveResponse(URLSession&, URLSessionDataTask&, HTTPURLResponsePtr response,
                            std::function<void(URLSessionResponseDisposition)> handler) override {
      {
        std::lock_guard lock(mutex);
        events.push_back("response " + std::to_string(response->statusCode()));
      }
      // Called after the lock is released: allowing the load may lead straight to further
      // callbacks, and these take the same mutex.
      handler(URLSessionResponseDisposition::allow);
    }
    void didReceiveData(URLSession&, URLSessionDataTask&, const Data& data) override {
      std::lock_guard lock(mutex);
      events.push_back("data " + std::string(data.begin(), data.end()));
    }
    void didCompleteWithError(URLSession&, URLSessionTask&, platform::ErrorPtr error) override {
      {
        std::lock_guard lock(mutex);
        events.push_back("complete " + std::to_string(error ? error->code() : 0));
      }
      // A promise can be set only once and throws the second time, so a repeated completion would
      // not pass unnoticed.
      done.set_value();
    }
  };
  LoopbackServer server(answering(httpAnswer(200, "OK", "", "{\"ok\":true}")));
  auto queue = std::make_shared<CountingQueue>();
  auto delegate = std::make_shared<Delegate>();
  // Taken before the load starts; a future can be fetched from the promise just once.
  auto finished = delegate->done.get_future();
  auto session = URLSession::make(URLSessionConfiguration::defaultSessionConfiguration(), delegate, queue);
  session->dataTaskWithRequest(requestFor(server.url("/small")))->resume();
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Waits for the block in progress to return and for others posted before this point, so a second
  // wake-up would be in the count by now.
  queue->sync([] {});
  std::lock_guard lock(delegate->mutex);
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"response 200", "data {\"ok\":true}", "complete 0"}));
  EXPECT_EQ(queue->posts.load(), 1);
}

TEST_F(URLSessionTest, ConfigurationSuppliesHeadersAndTimeout) {
  LoopbackServer server(neverAnswering());
  auto config = URLSessionConfiguration::defaultSessionConfiguration();
  config.httpAdditionalHeaders.set("X-Session", "s");
  config.httpAdditionalHeaders.set("X-Both", "session");
  // The request sets no time-out of its own in this test, so this value from the session is what
  // ends the load.
  config.timeoutIntervalForRequest = 0.2;
  auto session = URLSession::make(config, nullptr, queue_);
  URLRequest request = requestFor(server.url("/"));
  request.setValue("request", "X-Both");
  auto task = session->dataTaskWithRequest(request, probe_.completion());
  task->resume();
  auto outcome = probe_.first();
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), kURLErrorTimedOut);
  ASSERT_TRUE(server.waitForRequests(1));
  // The request's own field comes first and keeps its value; the session adds only what the
  // request lacks. X-Both therefore goes out once, as "request", followed by X-Session.
  EXPECT_EQ(server.requests().at(0), "GET / HTTP/1.1\r\nHost: " + server.hostField() +
                                         "\r\nX-Both: request\r\nX-Session: s\r\n\r\n");
  // The original request stays as the caller made it. The fields added by the session appear only
  // in the current request.
  EXPECT_FALSE(task->originalRequest().valueForHTTPHeaderField("X-Session"));
  EXPECT_EQ(task->currentRequest().valueForHTTPHeaderField("X-Session"), "s");
}

// ---- the body limit ----

constexpr std::int64_t kLimit = 64 * 1024;

// With no delegate given, results go to completion blocks. The limit is 65536 bytes.
URLSessionPtr limitedSession(const dispatch::QueuePtr& queue, std::shared_ptr<URLSessionDelegate> delegate = nullptr) {
  auto config = URLSessionConfiguration::defaultSessionConfiguration();
  config.maximumResponseBodySize = kLimit;
  return URLSession::make(config, std::move(delegate), queue);
}

// Sends chunks of a body that never ends until the peer drops the
// connection (answers true) or, should it never do so, a bound far past the
// limit is reached and the body is ended (answers false).
bool sendEndlessChunkedBody(LoopbackServer::Connection& c) {
  // A failed send counts as the peer having dropped the connection, here as in the loop.
  if (!c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return true;
  // The size line is hexadecimal and has to agree with the data: 4000 is 16384 bytes, so four
  // chunks reach the limit exactly and the fifth passes it.
  const std::string chunk = "4000\r\n" + std::string(0x4000, 'c') + "\r\n";
  // Stops after 4096 chunks, 64 MB in all, so that a client that goes on reading cannot keep the
  // server busy for ever.
  for (std::int64_t sent = 0; sent < 1024 * kLimit; sent += 0x4000) {
    if (!c.send(chunk)) return true;
  }
  c.send("0\r\n\r\n");
  return false;
}

struct BodyLimitCase {
  const char* name;
  const char* method;
  // Answers the request; sets `dropped` once it sees the client drop the connection.
  std::function<void(LoopbackServer::Connection&, std::atomic<bool>& dropped)> answer;
  long errorCode;        // 0: the load succeeds
  std::size_t bodySize;  // of a load that succeeds
  bool dropsConnection;  // the client must close the connection itself
};

void PrintTo(const BodyLimitCase& c, std::ostream* os) { *os << c.name; }

class URLSessionBodyLimitTest : public URLSessionTest, public ::testing::WithParamInterface<BodyLimitCase> {};

TEST_P(URLSessionBodyLimitTest, ABodyPastTheLimitFailsAndDropsTheConnection) {
  const auto& param = GetParam();
  std::atomic<bool> dropped{false};
  LoopbackServer server([&](LoopbackServer::Connection& c) {
    if (!c.readRequest().empty()) param.answer(c, dropped);
  });
  URLRequest request = requestFor(server.url("/big"));
  request.setHTTPMethod(param.method);
  request.setTimeoutInterval(30);
  // The session pointer is not kept beyond this statement, so the task has to run to its
  // completion without the test holding the session.
  auto task = limitedSession(queue_)->dataTaskWithRequest(request, probe_.completion());
  task->resume();
  auto outcome = probe_.first();
  // Holds for the failing cases too: bytes past the limit must not be counted as received.
  EXPECT_LE(task->countOfBytesReceived(), kLimit);
  if (param.errorCode == 0) {
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
    ASSERT_TRUE(outcome.data);
    EXPECT_EQ(outcome.data->size(), param.bodySize);
    // The cases that succeed end here; the rest is about the failure.
    return;
  }
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->domain(), "NSURLErrorDomain");
  EXPECT_EQ(outcome.error->code(), kURLErrorDataLengthExceedsMaximum);
  EXPECT_EQ(outcome.error->localizedDescription(), "resource exceeds maximum size");
  // The number is written out in the expected text, so a change of kLimit has to be made here as
  // well.
  EXPECT_EQ(outcome.error->userInfo()["NSDebugDescription"].stringValue(),
            "the response body exceeds the limit of 65536 bytes");
  EXPECT_EQ(outcome.error->userInfo()["NSErrorFailingURLStringKey"].stringValue(), server.url("/big"));
  EXPECT_FALSE(outcome.data);
  if (param.dropsConnection) {
    // Only asked of the cases where the server waits for the client. Where the handler returns by
    // itself, the server ends the connection and there is nothing to observe.
    EXPECT_TRUE(platform::runMainUntil([&] { return dropped.load(); }, 30));
  }
  // A second completion already posted to the serial queue would have run before this returns, so
  // the count below would show it.
  queue_->sync([] {});
  EXPECT_EQ(probe_.outcomes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, URLSessionBodyLimitTest,
    ::testing::Values(
        BodyLimitCase{"ExactlyTheLimitLoads", "GET",
                      [](LoopbackServer::Connection& c, std::atomic<bool>&) {
                        // The limit is inclusive: a body of exactly 65536 bytes loads whole.
                        c.send(httpAnswer(200, "OK", "", std::string(kLimit, 'a')));
                      },
                      0, static_cast<std::size_t>(kLimit), false},
        BodyLimitCase{"AnnouncedLengthPastTheLimitFailsBeforeTheBody", "GET",
                      [](LoopbackServer::Connection& c, std::atomic<bool>& dropped) {
                        // One byte too many is announced, but only three are sent and the
                        // connection stays open. The load has to fail on the announcement, without
                        // waiting for the body.
                        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kLimit + 1) + "\r\n\r\nabc");
                        c.waitUntilClosed();
                        dropped = true;
                      },
                      kURLErrorDataLengthExceedsMaximum, 0, true},
        BodyLimitCase{"HugeAnnouncedLengthOverflowingAnyNumber", "GET",
                      [](LoopbackServer::Connection& c, std::atomic<bool>& dropped) {
                        // The length is too large for a 64-bit integer. It must be reported as too
                        // long, and not be taken as unknown or as a small number.
                        c.send("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n");
                        c.waitUntilClosed();
                        dropped = true;
                      },
                      kURLErrorDataLengthExceedsMaximum, 0, true},
        BodyLimitCase{"ChunkedBodyThatNeverEnds", "GET",
                      [](LoopbackServer::Connection& c, std::atomic<bool>& dropped) {
                        dropped = sendEndlessChunkedBody(c);
                      },
                      kURLErrorDataLengthExceedsMaximum, 0, true},
        BodyLimitCase{"BodyUpToTheClosePastTheLimit", "GET",
                      [](LoopbackServer::Connection& c, std::atomic<bool>&) {
                        // No length is announced, so the client can find out only by counting:
                        // 65537 bytes are one more than allowed.
                        c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(kLimit + 1, 'b'));
                      },
                      kURLErrorDataLengthExceedsMaximum, 0, false},
        BodyLimitCase{"AnAnswerToHeadAnnouncesWithoutABody", "HEAD",
                      [](LoopbackServer::Connection& c, std::atomic<bool>&) {
                        // An answer to HEAD gives the length of a body that it does not carry. A
                        // hundred times the limit is therefore no failure, and the data is present
                        // but empty.
                        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kLimit * 100) + "\r\n\r\n");
                      },
                      0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(URLSessionBodyLimit, ADelegateHearsAtMostTheLimitThenTheFailure) {
  std::atomic<bool> dropped{false};
  LoopbackServer server([&](LoopbackServer::Connection& c) {
    if (!c.readRequest().empty()) dropped = sendEndlessChunkedBody(c);
  });
  auto queue = dispatch::makeSerial("test.delegate");
  auto delegate = std::make_shared<RecordingDelegate>(queue, URLSessionResponseDisposition::allow);
  auto session = limitedSession(queue, delegate);
  session->dataTaskWithRequest(requestFor(server.url("/endless")))->resume();
  session->finishTasksAndInvalidate();
  ASSERT_TRUE(delegate->waitFor("invalid"));
  const auto events = delegate->events();
  // The check below looks at the last event but one, so there must be at least two.
  ASSERT_GE(events.size(), 2u);
  // The last event is "invalid", so the completion is the one before it. How much data was heard
  // earlier is left open, since the load may fail before or after a delivery.
  EXPECT_EQ(events[events.size() - 2], "complete -1103");
  // Parts may reach the delegate before the limit is passed, but together they must not exceed it.
  EXPECT_LE(static_cast<std::int64_t>(delegate->body().size()), kLimit);
  EXPECT_TRUE(platform::runMainUntil([&] { return dropped.load(); }, 30));
}

}  // namespace
