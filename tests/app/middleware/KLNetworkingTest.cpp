// The request executor against the simulated middleware: one case per
// outcome, the time-out, signatures the middleware accepts, and what goes
// on the wire.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/middleware/MiddlewareTestSupport.h"
#include "middleware/rest/KLNetworking.h"
#include "platform/base/Error.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/CurlTransport.h"
#include "platform/net/URLError.h"
#include "platform/ui/Image.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Error;
using sim::Fault;
using testing::TestRequest;

// Adds nothing of its own: the simulated middleware, the access token and the time-out setting
// that the tests use are inherited.
class KLNetworkingTest : public testing::MiddlewareTest {};

// The three shapes an answer can take in the table below: null, a parsed JSON dictionary, or data
// made of the single byte '/', which stands in for a successful answer without a body.
enum class Answer { Nothing, Dictionary, Placeholder };

// Runs one request per row and checks the answer, the status and the error together, because they
// vary independently. A 503 with two error entries, for instance, gives no answer and yet no
// error, while a 200 without a body gives both a placeholder and error 10009.
TEST_F(KLNetworkingTest, OutcomeOfEachKindOfAnswer) {
  // Used with two statuses to show that the status decides how the entries are treated. Under 503
  // the answer is dropped and no error is recorded; under 200 the dictionary is handed back, and
  // the class's check takes code 1 and the text "x" from the first entry.
  const std::string twoErrors =
      R"({"errors":[{"errorCode":1,"errorMessage":"a","exceptionMessage":"x"},{"errorCode":2,"errorMessage":"b"}]})";
  struct Case {
    const char* name;
    Fault fault;
    Answer answer;
    // Stays 0 when no HTTP answer arrived at all, as in the transport failure.
    long status;
    long errorCode;         // 0: none; -1: the platform's transport error
    const char* errorText;  // nullptr: not checked
    // Set for rows where the executor hands back the dictionary without an error, and the error
    // appears only once processResponse has looked at that answer.
    bool parseRecordsError = false;  // the class's check records the answer's first errors entry
  };
  // A client-error status has two ways to go. With the error object in the body (404, code 6) the
  // dictionary is answered and the class's check finds the error; with any other body here (404
  // with "foo", 429 with a page) the answer is null and the status itself becomes the error code.
  const Case cases[] = {
      {"transport failure", Fault::closedConnection().everyTime(), Answer::Nothing, 0, -1, nullptr},
      {"401", Fault::withStatus(401), Answer::Nothing, 401, 20012, "Http Unauthorized"},
      {"451", Fault::withStatus(451), Answer::Nothing, 451, 451, "This content is not available in your location."},
      {"500 with one error entry", Fault::withErrorBody(500, 77, "Broken", "boom"), Answer::Nothing, 500, 77, "Broken"},
      {"503 with two error entries", Fault::withStatus(503, twoErrors, "application/json"), Answer::Nothing, 503, 0,
       nullptr},
      {"500 with a page", Fault::withStatus(500, "<html><body>down</body></html>", "text/html"), Answer::Nothing, 500,
       0, nullptr},
      {"200 carrying errors", Fault::withStatus(200, twoErrors, "application/json"), Answer::Dictionary, 200, 1, "x",
       true},
      {"404 with the error object", Fault::withErrorBody(404, 6, "Not found", "nothing here"), Answer::Dictionary, 404,
       6, "nothing here", true},
      // A client-error status whose body is neither the error object nor
      // the expected record is a failure, not a success.
      {"404 with another JSON object", Fault::withStatus(404, R"({"foo":1})", "application/json"), Answer::Nothing,
       404, 404, "Invalid response code!"},
      {"429 with a page", Fault::withStatus(429, "<html>slow down</html>", "text/html"), Answer::Nothing, 429, 429,
       "Invalid response code!"},
      {"200 without a body", Fault::withStatus(200), Answer::Placeholder, 200, 10009, "No data available!"},
      {"204", Fault::withStatus(204), Answer::Placeholder, 204, 0, nullptr},
      {"200 with a body that is not JSON", Fault::malformedBody(), Answer::Nothing, 200, 3840, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults are cleared before and after each request, because one marked everyTime, like the
    // closed connection in the first row, would otherwise answer the following rows too.
    sim_.clearFaults();
    sim_.addFault("GET", "/test/echo", c.fault);
    // A new request for each row, so that no status or error is carried over from the row before.
    TestRequest request;
    request.token(accessToken_);
    const Any answer = KLNetworking::performRequestWithResponse(request);
    sim_.clearFaults();
    switch (c.answer) {
      case Answer::Nothing:
        EXPECT_TRUE(answer.isNull());
        break;
      case Answer::Dictionary:
        EXPECT_TRUE(answer.isDictionary());
        break;
      case Answer::Placeholder:
        // Must be an ASSERT, since the next line dereferences the data.
        ASSERT_TRUE(answer.isData());
        EXPECT_EQ(*answer.getData(), Any::Data{'/'});
        break;
    }
    EXPECT_EQ(request.httpStatusCode(), c.status);
    // The order matters: the error has to be absent before processResponse runs and present after
    // it. The checks on errorCode further down then read the error that this call recorded.
    if (c.parseRecordsError) {
      EXPECT_FALSE(request.error());
      EXPECT_TRUE(request.processResponse(answer).isNull());
    }
    if (c.errorCode == 0) {
      EXPECT_FALSE(request.error());
    } else if (c.errorCode == -1) {
      ASSERT_TRUE(request.error());
      EXPECT_EQ(request.error()->domain(), platform::base::kURLErrorDomain);
    } else {
      // The text is compared only where the row gives one. Code 3840, for the body that is not
      // JSON, is checked without its text.
      ASSERT_TRUE(request.error());
      EXPECT_EQ(request.error()->code(), c.errorCode);
      if (c.errorText) {
        EXPECT_EQ(request.error()->localizedDescription(), c.errorText);
      }
    }
  }
}

// The 404 with {"foo":1} that fails in the table above succeeds here, because the request's class
// says it accepts that record. The body and status are the same, so the override alone makes the
// difference.
TEST_F(KLNetworkingTest, ClientErrorAnswerAClassExpectsIsAnswered) {
  class AcceptsRecord : public TestRequest {
   public:
    // Looks at the parsed answer, not at the status, so a class can accept one particular record
    // and leave other client-error bodies to fail.
    bool acceptsAnswerForClientErrorStatus(const Any& answer) const override { return answer["foo"].intValue() == 1; }
  };
  sim_.addFault("GET", "/test/echo", Fault::withStatus(404, R"({"foo":1})", "application/json"));
  AcceptsRecord request;
  request.token(accessToken_);
  EXPECT_TRUE(KLNetworking::performRequestWithResponse(request).isDictionary());
  EXPECT_FALSE(request.error());
}

// The answer is held back for two seconds and the wait ends after one, so the request is given up
// while its answer is still on the way. The test then reuses the same object and checks that the
// late answer does not overwrite the newer outcome.
TEST_F(KLNetworkingTest, TimedOutWaitAnswersTheNetworkingErrorAndLeavesTheRequestReusable) {
  platform::testing::LogCapture log;
  setRequestTimeout(1);
  sim_.addFault("GET", "/test/echo", Fault::delayed(std::chrono::seconds(2)));
  TestRequest request;
  request.token(accessToken_);

  const Any answer = KLNetworking::performRequestWithResponse(request);
  // The time-out comes back as the answer itself, an Error object, while the request's own error
  // stays unset and its status stays 0. A caller that looks only at request.error() sees nothing
  // until processResponse has run.
  auto error = answer.getObject<const Error>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), "Networking");
  EXPECT_EQ(error->code(), 522);
  EXPECT_EQ(error->localizedDescription(), "The server connection timed out.");
  EXPECT_FALSE(request.error());
  EXPECT_EQ(request.httpStatusCode(), 0);
  EXPECT_TRUE(log.contains("Request timed out (dispatch_semaphore_wait): /test/echo"));
  // The class's check turns the time-out object into 10003.
  EXPECT_TRUE(request.processResponse(answer).isNull());
  ASSERT_TRUE(request.error());
  EXPECT_EQ(request.error()->code(), 10003);
  // Both requests go to the same path, so the Authorization header of the first is kept to
  // recognise it later in the middleware's records.
  const auto first = sim_.requestsTo("/test/echo");
  ASSERT_EQ(first.size(), 1u);
  const std::string lateSignature = first[0].header("Authorization");

  // The same object, used again at once for the next request.
  request.setError(nullptr);
  // Answering 204 makes the two outcomes distinguishable: had the late 200 reached the object, the
  // status checked at the end would read 200.
  sim_.addFault("GET", "/test/echo", Fault::withStatus(204));
  EXPECT_TRUE(KLNetworking::performRequestWithResponse(request).isData());
  EXPECT_EQ(request.httpStatusCode(), 204);
  EXPECT_FALSE(request.error());

  // The abandoned request's answer (200) comes later; it must not reach
  // the object.
  ASSERT_TRUE(sim_.waitForRequest(
      [&](const sim::RecordedRequest& r) { return r.header("Authorization") == lateSignature && r.status == 200; },
      std::chrono::seconds(10)));
  // Checked only after the middleware has recorded the first request as answered with 200. Any
  // earlier, the check would pass simply because the late answer had not yet been sent.
  EXPECT_EQ(request.httpStatusCode(), 204);
  EXPECT_FALSE(request.error());
}

// The middleware verifies the signature, so a 200 shows that both sides built the same signed
// text. The rows cover parameters sent in the query and in a form, with and without an access
// token.
TEST_F(KLNetworkingTest, SignaturesTheMiddlewareAccepts) {
  struct Case {
    const char* name;
    const char* method;
    const char* path;  // /test/echo needs the access token, /test/consumer the consumer alone
    bool withToken;
    // nullopt means that no parameters were given at all, and the request is then expected to
    // carry none.
    std::optional<KLOAuthParameters> parameters;
  };
  // Values that are easily encoded one way for the signature and another way on the wire: a space,
  // the separators & and =, a slash and question mark, a non-ASCII letter, a plus sign, which form
  // decoding may turn into a space, a tilde, which stays unescaped in OAuth, and an empty value.
  const KLOAuthParameters tricky{{"name", "Ana Novak"}, {"q", "a&b=c/d?é+~"}, {"empty", ""}};
  const Case cases[] = {
      {"GET with a query, token", "GET", "/test/echo?old=1", true, tricky},
      {"GET without parameters, token", "GET", "/test/echo", true, std::nullopt},
      {"POST with a form, token", "POST", "/test/echo", true, tricky},
      {"DELETE with a query, token", "DELETE", "/test/echo", true, KLOAuthParameters{{"id", "7"}}},
      {"PUT with a form, token", "PUT", "/test/echo", true, KLOAuthParameters{{"id", "7"}}},
      {"GET with a query, consumer only", "GET", "/test/consumer", false, tricky},
      {"POST with a form, consumer only", "POST", "/test/consumer", false, tricky},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The records are emptied for each row, so that exactly one request is expected below.
    sim_.clearRequests();
    TestRequest request(c.path);
    // A null token leaves the signature to the consumer's key alone, which is what /test/consumer
    // asks for.
    request.method(c.method).parameters(c.parameters).token(c.withToken ? accessToken_ : nullptr);
    const Any answer = KLNetworking::performRequestWithResponse(request);
    ASSERT_EQ(request.httpStatusCode(), 200) << (request.error() ? request.error()->localizedDescription() : "");
    ASSERT_TRUE(answer.isDictionary());
    EXPECT_EQ(answer["method"].stringValue(), c.method);
    // Every value arrives as it was given; a given query is replaced.
    const auto& params = *answer["params"].getDictionary();
    // The count catches a parameter too many. For the first row the path already carries old=1,
    // yet three parameters must arrive, not four, because the given ones replace that query.
    EXPECT_EQ(params.size(), c.parameters ? c.parameters->size() : 0u);
    if (c.parameters) {
      for (const auto& p : *c.parameters) EXPECT_EQ(params[p.name].stringValue(), p.value) << p.name;
    }
    const auto seen = sim_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Accept"), "application/vnd.kolvane+json;version=7");
    // rfind with position 0 matches only at the very start, so this is a prefix test. The rest of
    // the header differs from one request to the next.
    EXPECT_EQ(seen[0].header("Authorization").rfind("OAuth realm=\"api.lumidor.tv\", oauth_consumer_key=", 0), 0u);
    const bool form = std::string(c.method) == "POST" || std::string(c.method) == "PUT";
    // The form type is expected only when a form is really sent: for POST or PUT with parameters.
    // In the other rows the header has to read as empty, also where a GET or DELETE has
    // parameters, since those travel in the query.
    EXPECT_EQ(seen[0].header("Content-Type"), form && c.parameters ? "application/x-www-form-urlencoded" : "");
  }
}

TEST_F(KLNetworkingTest, ParametersAreLoggedWithSecretsMasked) {
  // Has to exist before the request is made, or the lines checked below would not be captured.
  platform::testing::LogCapture log;
  TestRequest request;
    request.token(accessToken_);
  request.method("POST").parameters(
      KLOAuthParameters{{"genre", "drama"}, {"pin", "482915"}, {"name", "Ana"}, {"email", "ana@example.si"}});
  KLNetworking::performRequestWithResponse(request);
  EXPECT_TRUE(log.contains("Body param: genre=drama"));
  EXPECT_TRUE(log.contains("Body param: pin=****"));
  // Searches the whole captured log, not just the parameter's line, so the value must not slip out
  // through another line either.
  EXPECT_FALSE(log.contains("482915"));
  // A person's data is masked as a secret is.
  EXPECT_TRUE(log.contains("Body param: name=****"));
  EXPECT_TRUE(log.contains("Body param: email=****"));
  EXPECT_FALSE(log.contains("ana@example.si"));
  // The heading carries the full address, the base and the path together, followed by the time.
  EXPECT_TRUE(log.contains("\n\n======\nRequest " + baseUrl() + "/test/echo\nTime: "));
}

TEST_F(KLNetworkingTest, ImagesAndOAuthRequestsCarryNoMediaType) {
  {
    SCOPED_TRACE("image");
    // A whole address, so fullURL() is needed to keep the base from being put in front of it
    // again.
    TestRequest request(baseUrl() + "/images/avatars/a.png");
    request.fullURL().image().token(accessToken_);
    const Any answer = KLNetworking::performRequestWithResponse(request);
    // An image request is answered with a decoded Image object rather than with data or a
    // dictionary.
    auto image = answer.getObject<platform::ui::Image>();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 8u);
    const auto seen = sim_.requestsTo("/images/avatars/a.png");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].hasHeader("Accept"));
    EXPECT_TRUE(seen[0].hasHeader("Authorization"));
  }
  {
    SCOPED_TRACE("an image answer that does not decode");
    // The content type claims a PNG but the bytes are plain text, so it is the decoding that has
    // to fail. The status is 200, and the answer is still null.
    sim_.addFault("GET", "/images/avatars/b.png", Fault::withStatus(200, "not a picture", "image/png"));
    TestRequest request(baseUrl() + "/images/avatars/b.png");
    request.fullURL().image().token(accessToken_);
    EXPECT_TRUE(KLNetworking::performRequestWithResponse(request).isNull());
  }
  {
    SCOPED_TRACE("OAuth flow: the raw body, the signed request and the response kept");
    // The route accepts a signature made with the consumer alone, which matches the request below
    // that has no token.
    sim_.addRoute(
        "GET", "/test/oauth", [](const sim::Request&) { return sim::Response::text("oauth_token=a&oauth_token_secret=b"); },
        sim::RouteOptions{sim::Auth::Consumer, false});
    TestRequest request("/test/oauth");
    request.oauth().token(nullptr);
    const Any answer = KLNetworking::performRequestWithResponse(request);
    // The body comes back as raw bytes: it is form-encoded text, and parsing it as JSON would
    // fail.
    ASSERT_TRUE(answer.isData());
    EXPECT_EQ(std::string(answer.getData()->begin(), answer.getData()->end()), "oauth_token=a&oauth_token_secret=b");
    // For this flow the signed request and the response stay on the object, so a caller can look
    // at them after the call returns.
    ASSERT_TRUE(request.urlRequest());
    EXPECT_TRUE(request.urlRequest()->valueForHTTPHeaderField("Authorization"));
    ASSERT_TRUE(request.urlResponse());
    EXPECT_EQ(request.urlResponse()->statusCode(), 200);
    EXPECT_FALSE(sim_.requestsTo("/test/oauth").at(0).hasHeader("Accept"));
  }
  {
    SCOPED_TRACE("OAuth flow without a body: no answer (10009 unless 204), the exchange still kept");
    for (int status : {200, 204}) {
      SCOPED_TRACE(status);
      // The fault takes the place of the route's usual answer for the one request that follows, so
      // each status needs its own.
      sim_.addFault("GET", "/test/oauth", Fault::withStatus(status));
      TestRequest request("/test/oauth");
      request.oauth().token(nullptr);
      // Unlike an ordinary request, which gets the '/' placeholder for an empty 200 or 204, this
      // flow answers null for both. Only the error tells them apart: 10009 for 200, none for 204.
      EXPECT_TRUE(KLNetworking::performRequestWithResponse(request).isNull());
      EXPECT_EQ(request.httpStatusCode(), status);
      if (status == 204) {
        EXPECT_FALSE(request.error());
      } else {
        ASSERT_TRUE(request.error());
        EXPECT_EQ(request.error()->code(), 10009);
      }
      ASSERT_TRUE(request.urlResponse());
      EXPECT_EQ(request.urlResponse()->statusCode(), status);
    }
  }
}

TEST_F(KLNetworkingTest, URLsAreBuiltFromTheBaseOrTakenWhole) {
  {
    SCOPED_TRACE("path appended to the base without a separator");
    TestRequest request("/test/echo");
    request.token(accessToken_);
    KLNetworking::performRequestWithResponse(request);
    EXPECT_EQ(request.httpStatusCode(), 200);
    // The base and the path are joined as they stand, so a path given without its leading slash
    // runs straight into the end of the base.
    EXPECT_EQ(KLNetworking::fullURLPath("/x"), baseUrl() + "/x");
    EXPECT_EQ(KLNetworking::fullURLPath("x"), baseUrl() + "x");
  }
  {
    SCOPED_TRACE("a malformed URL: 10001 and nothing sent");
    // Emptied first, so that the check for no requests below speaks of this request alone.
    sim_.clearRequests();
    TestRequest request("/test/ bad {path}");
    request.token(accessToken_);
    EXPECT_TRUE(KLNetworking::performRequestWithResponse(request).isNull());
    ASSERT_TRUE(request.error());
    EXPECT_EQ(request.error()->code(), 10001);
    EXPECT_EQ(request.error()->localizedDescription(), "Malformed URL!");
    EXPECT_EQ(request.httpStatusCode(), 0);
    EXPECT_TRUE(sim_.requests().empty());
  }
  // The first address has neither scheme nor host, the second a scheme but no host. Both are
  // refused with the platform's own code for an unsupported URL, not with 10001 as the malformed
  // path above.
  for (const char* whole : {"restapi/rest/1/channels", "mailto:someone@example.com"}) {
    SCOPED_TRACE(std::string("a URL without a scheme or host fails as the platform fails it: ") + whole);
    sim_.clearRequests();
    TestRequest request;
    request.url(whole).fullURL();
    request.token(accessToken_);
    EXPECT_TRUE(KLNetworking::performRequestWithResponse(request).isNull());
    ASSERT_TRUE(request.error());
    EXPECT_EQ(request.error()->code(), platform::net::kURLErrorUnsupportedURL);
    EXPECT_EQ(request.httpStatusCode(), 0);
    EXPECT_TRUE(sim_.requests().empty());
  }
}

TEST_F(KLNetworkingTest, UnsignedDownloadCompletesOnceOnTheMainQueue) {
  class Download : public TestRequest {
   public:
    using TestRequest::TestRequest;
    // Supplies a header of the class's own, which lets the test see that the unsigned path sends
    // such headers even though it adds no Authorization.
    std::optional<platform::base::Dictionary> requestHeaders() const override {
      return platform::base::Dictionary{{"X-Extra", "1"}};
    }
  };
  {
    SCOPED_TRACE("answer");
    auto request = std::make_shared<Download>(baseUrl() + "/images/a.png");
    // A count rather than a flag, so that a second completion would be noticed.
    int calls = 0;
    bool onMain = false;
    std::optional<Any::Data> body;
    KLNetworking::performBasicRequestWithResponse(
        request, [&](std::optional<Any::Data> data, platform::base::ErrorPtr error, std::shared_ptr<KLServerResponse>) {
          ++calls;
          onMain = platform::dispatch::isMainThread();
          body = data;
          EXPECT_FALSE(error);
        });
    // The completion is delivered on the main queue, which runs only when this thread drives it.
    // Blocking here in any other way would keep the completion from arriving.
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return calls > 0; }, 10));
    // Runs whatever is still queued, so a second completion already waiting is counted before the
    // check that there was just one.
    platform::dispatch::drainMain();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(body);
    EXPECT_FALSE(body->empty());
    EXPECT_EQ(request->httpStatusCode(), 200);
    const auto seen = sim_.requestsTo("/images/a.png");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("X-Extra"), "1");
    EXPECT_FALSE(seen[0].hasHeader("Authorization"));
  }
  {
    SCOPED_TRACE("transport failure");
    // Every time: a client may retry once on a fresh connection.
    sim_.addFault("GET", "/images/c.png", Fault::closedConnection().everyTime());
    auto request = std::make_shared<Download>(baseUrl() + "/images/c.png");
    int calls = 0;
    platform::base::ErrorPtr seenError;
    KLNetworking::performBasicRequestWithResponse(
        request, [&](std::optional<Any::Data>, platform::base::ErrorPtr error, std::shared_ptr<KLServerResponse>) {
          ++calls;
          seenError = error;
        });
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return calls > 0; }, 10));
    // As above, gives a second completion the chance to show itself; a failure must be reported
    // once, just as an answer is.
    platform::dispatch::drainMain();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(seenError);
  }
}

// Answers that never end and carry no length, asked for at once (the pages
// of a list): each is refused at the size limit, and together they never
// hold more than one answer of that size.
TEST_F(KLNetworkingTest, EndlessAnswersAskedForAtOnceHoldNoMoreThanOneLimitTogether) {
  // Repeated each time, because all five requests need the endless answer, not only the first.
  sim_.addFault("GET", "/test/echo", Fault::endlessBody().everyTime());
  // The answers are read to the limit one after another; under a sanitizer
  // on a busy machine that outlasts the usual wait, whose time-out is an
  // answer of its own.
  setRequestTimeout(600);
  // The value is dropped: taking it here keeps the peak of earlier tests out of the reading taken
  // at the end.
  platform::net::detail::CurlTransport::takePeakBodyBytesTogether();
  constexpr int kAtOnce = 5;
  // Sized before the threads start. Each thread writes only its own slot and the vector does not
  // grow, so no lock is needed.
  std::vector<platform::base::ErrorPtr> errors(kAtOnce);
  std::vector<std::thread> pages;
  for (int i = 0; i < kAtOnce; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run. errors is
    // shared by reference and must outlive them, which the joins below ensure.
    pages.emplace_back([this, i, &errors] {
      TestRequest request;
      request.token(accessToken_);
      const Any answer = KLNetworking::performRequestWithResponse(request);
      // The slot is filled only when the answer is null. Had an endless answer been taken, the
      // slot would stay empty and the ASSERT on it below would fail.
      if (answer.isNull()) errors[static_cast<std::size_t>(i)] = request.error();
    });
  }
  // Joining comes before the errors are read, so that the writes of the threads are finished and
  // visible here.
  for (auto& page : pages) page.join();
  // No page is taken: each is refused as too large, however slowly it was
  // read (the middleware waits for a slow reader rather than dropping it).
  for (const auto& error : errors) {
    ASSERT_TRUE(error) << "an endless answer was taken";
    EXPECT_EQ(error->code(), platform::net::kURLErrorDataLengthExceedsMaximum) << error->localizedDescription();
  }
  const auto peak = platform::net::detail::CurlTransport::takePeakBodyBytesTogether();
  EXPECT_LE(peak, platform::net::detail::CurlTransport::kMaxBodyBytesTogether);
  // Shows that the bytes were really counted: a peak of 0 would satisfy the upper limit without
  // proving anything.
  EXPECT_GT(peak, 0);
}

}  // namespace
}  // namespace lumidor
