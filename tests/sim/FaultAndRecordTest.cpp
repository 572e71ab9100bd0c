// Faults played by the simulated middleware, and its record of requests.
#include "tests/sim/SimTestSupport.h"

#include <chrono>
#include <functional>

namespace lumidor::sim::testing {
namespace {

using namespace std::chrono_literals;

class FaultTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    marko_ = sim_.signIn(1001);
    profiles_ = path("PROFILES_URL", 1, 1001);
  }
  httplib::Result getProfiles() { return get(profiles_, as(marko_)); }

  AccessToken marko_;
  std::string profiles_;
};

TEST_F(FaultTest, AnsweredFaultsReplaceTheAnswerOnce) {
  struct Case {
    const char* name;
    Fault fault;
    int status;
    std::function<void(const std::string&)> checkBody;
  };
  const Case cases[] = {
      {"status", Fault::withStatus(503), 503,
       [](const std::string& b) { EXPECT_EQ(nlohmann::json::parse(b)["errors"].size(), 1u); }},
      {"status with a page", Fault::withStatus(500, "<html><body>Proxy error</body></html>", "text/html"), 500,
       [](const std::string& b) { EXPECT_EQ(b, "<html><body>Proxy error</body></html>"); }},
      {"error body", Fault::withErrorBody(404, 17, "Profile removed", "No such profile"), 404,
       [](const std::string& b) {
         const auto e = nlohmann::json::parse(b)["errors"][0];
         EXPECT_EQ(e["errorCode"], 17);
         EXPECT_EQ(e["errorMessage"], "Profile removed");
         EXPECT_EQ(e["exceptionMessage"], "No such profile");
       }},
      {"malformed body", Fault::malformedBody(), 200,
       [](const std::string& b) { EXPECT_FALSE(nlohmann::json::accept(b)); }},
      {"oversized body", Fault::oversizedBody(std::size_t{4} << 20), 200,
       [](const std::string& b) {
         EXPECT_EQ(b.size(), std::size_t{4} << 20);
         EXPECT_TRUE(nlohmann::json::accept(b));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.addFault("GET", "PROFILES_URL", c.fault);
    const auto faulty = getProfiles();
    ASSERT_TRUE(faulty);
    EXPECT_EQ(faulty->status, c.status);
    c.checkBody(faulty->body);
    EXPECT_EQ(getProfiles()->status, 200);
  }
}

TEST_F(FaultTest, FaultsTargetRouteNameTemplateOrPath) {
  for (const std::string& target : {std::string("PROFILES_URL"), *sim_.pathTemplate("PROFILES_URL"), profiles_}) {
    SCOPED_TRACE(target);
    sim_.addFault("*", target, Fault::withStatus(500).everyTime());
    EXPECT_EQ(getProfiles()->status, 500);
    EXPECT_EQ(getProfiles()->status, 500);
    sim_.clearFaults();
    EXPECT_EQ(getProfiles()->status, 200);
  }
  // Another route is untouched.
  sim_.addFault("GET", "PROFILES_URL", Fault::withStatus(500));
  EXPECT_EQ(get(path("DEVICE_LIST_URL", 1, 1001), as(marko_))->status, 200);
}

TEST_F(FaultTest, ClosedConnectionGivesNoAnswer) {
  sim_.addFault("GET", "PROFILES_URL", Fault::closedConnection());
  const auto dropped = getProfiles();
  EXPECT_FALSE(dropped);
  EXPECT_EQ(getProfiles()->status, 200);
  const auto seen = sim_.requestsTo("PROFILES_URL");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].status, 0);
}

TEST_F(FaultTest, TruncatedBodyEndsTheConnectionEarly) {
  sim_.addFault("GET", "PROFILES_URL", Fault::truncatedBody());
  EXPECT_EQ(getProfiles().error(), httplib::Error::Read);
  EXPECT_EQ(getProfiles()->status, 200);
}

TEST_F(FaultTest, DelayHoldsTheAnswerBack) {
  // Longer than the client waits: the client gives up; stopping cuts the delay short.
  sim_.addFault("GET", "PROFILES_URL", Fault::delayed(60s));
  client_->set_read_timeout(0, 200'000);
  EXPECT_EQ(getProfiles().error(), httplib::Error::Read);

  // A short delay still ends in the normal answer.
  client_->set_read_timeout(30, 0);
  sim_.addFault("GET", "PROFILES_URL", Fault::delayed(20ms));
  EXPECT_EQ(getProfiles()->status, 200);
}

TEST_F(FaultTest, RequestsAreRecordedAsSent) {
  sim_.addRoute("POST", "/test/upload", [](const Request&) { return Response::empty(204); });
  const std::string query = "language=sl&page=1";
  httplib::Headers headers{{"Authorization", authorization("GET", url(profiles_ + "?" + query), "", as(marko_))},
                           {"Accept", sim_.mediaType()},
                           {"X-Lumidor-Trace", "t-42"}};
  ASSERT_EQ(client_->Get((profiles_ + "?" + query).c_str(), headers)->status, 200);
  ASSERT_EQ(send("POST", "/test/upload", as(marko_), sim_.mediaType(), "data=%5B1%2C2%5D")->status, 204);

  const auto seen = sim_.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, profiles_);
  EXPECT_EQ(seen[0].query, query);
  EXPECT_EQ(seen[0].route, "PROFILES_URL");
  EXPECT_EQ(seen[0].status, 200);
  EXPECT_EQ(seen[0].queryParams().find("language")->second, "sl");
  EXPECT_EQ(seen[0].header("accept"), sim_.mediaType());
  const bool caseKept = std::any_of(seen[0].headers.begin(), seen[0].headers.end(),
                                    [](const auto& h) { return h.first == "X-Lumidor-Trace" && h.second == "t-42"; });
  EXPECT_TRUE(caseKept);
  EXPECT_EQ(seen[1].body, "data=%5B1%2C2%5D");
  EXPECT_EQ(seen[1].formParams().find("data")->second, "[1,2]");
  EXPECT_EQ(seen[1].status, 204);

  EXPECT_TRUE(sim_.waitForRequest([](const RecordedRequest& r) { return r.method == "POST"; }, 10s));
  sim_.clearRequests();
  EXPECT_TRUE(sim_.requests().empty());
}

}  // namespace
}  // namespace lumidor::sim::testing
