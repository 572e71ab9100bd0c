// The platform's URL session against the simulated middleware: a request
// signed here with liboauth is served; the same request with one byte of its
// signature changed is refused.
#include <gtest/gtest.h>

#include <atomic>

#include "SimTestSupport.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"

namespace lumidor::sim::testing {
namespace {

namespace net = platform::net;

struct Answer {
  int status = -1;
  std::string body;
  platform::ErrorPtr error;
};

class URLSessionRoundTrip : public SimFixture {
 protected:
  Answer fetch(const std::string& pathAndQuery, const std::string& authorizationHeader,
               std::optional<double> timeout = std::nullopt) {
    net::URLRequest request(net::URL::parse(url(pathAndQuery)).value());
    if (timeout) request.setTimeoutInterval(*timeout);
    request.setValue(authorizationHeader, "Authorization");
    request.setValue(sim_.mediaType(), "Accept");
    platform::dispatch::Semaphore done;
    Answer answer;
    auto task = net::URLSession::sharedSession()->dataTaskWithRequest(
        request, [&](std::optional<net::Data> data, net::HTTPURLResponsePtr response, platform::ErrorPtr error) {
          if (response) answer.status = response->statusCode();
          if (data) answer.body.assign(data->begin(), data->end());
          answer.error = error;
          done.signal();
        });
    task->resume();
    EXPECT_TRUE(done.wait(30));
    return answer;
  }
};

TEST_F(URLSessionRoundTrip, SignedRequestIsServedAndATamperedSignatureIsRefused) {
  const auto token = sim_.signIn(1001);
  const std::string profiles = path("local.PROFILES_URL", 1, 1001) + "?language=en";
  const std::string header = authorization("GET", url(profiles), "", as(token));

  Answer served = fetch(profiles, header);
  ASSERT_EQ(served.error, nullptr);
  EXPECT_EQ(served.status, 200);
  auto list = nlohmann::json::parse(served.body).at("list");
  EXPECT_FALSE(list.empty());

  // Change one byte of the signature value.
  std::string tampered = header;
  auto at = tampered.find("oauth_signature=\"") + std::string("oauth_signature=\"").size();
  tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
  Answer refused = fetch(profiles, tampered);
  ASSERT_EQ(refused.error, nullptr);
  EXPECT_EQ(refused.status, 401);
  EXPECT_TRUE(nlohmann::json::parse(refused.body).contains("errors"));

  ASSERT_EQ(sim_.requests().size(), 2u);
  EXPECT_NE(sim_.requests()[0].header("Authorization").find(token.key), std::string::npos);
  EXPECT_EQ(sim_.requests()[1].status, 401);
}

// A request's time-out bounds the whole load, not only its silences: an
// answer dripped a byte at a time, never idle for as long as the time-out,
// fails with the time-out once that has passed; one that ends within it is
// served whole.
TEST_F(URLSessionRoundTrip, ADripLongerThanTheTimeOutFailsWithTheTimeOut) {
  using namespace std::chrono_literals;
  const auto token = sim_.signIn(1001);
  const std::string profiles = path("local.PROFILES_URL", 1, 1001) + "?language=en";
  auto header = [&] { return authorization("GET", url(profiles), "", as(token)); };
  const Answer whole = fetch(profiles, header());
  ASSERT_EQ(whole.error, nullptr);
  ASSERT_GT(whole.body.size(), 40u);

  sim_.addFault("GET", "PROFILES_URL", Fault::drip(1, 50ms));
  const Answer dripped = fetch(profiles, header(), 0.8);
  ASSERT_NE(dripped.error, nullptr) << dripped.body;
  EXPECT_EQ(dripped.error->domain(), "NSURLErrorDomain");
  EXPECT_EQ(dripped.error->code(), net::kURLErrorTimedOut);
  EXPECT_LT(dripped.body.size(), whole.body.size());

  sim_.addFault("GET", "PROFILES_URL", Fault::drip(whole.body.size() / 3 + 1, 20ms));
  const Answer quick = fetch(profiles, header(), 10);
  ASSERT_EQ(quick.error, nullptr);
  EXPECT_EQ(quick.status, 200);
  EXPECT_EQ(quick.body, whole.body);
}

}  // namespace
}  // namespace lumidor::sim::testing
