// Faults played by the simulated middleware, and its record of requests.
#include "tests/sim/SimTestSupport.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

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
  // On a busy machine the client may give up before the middleware has read
  // the request: the next fault is added once the long one is taken.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (sim_.hitCount("PROFILES_URL") == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(sim_.hitCount("PROFILES_URL"), 1u);

  // A short delay still ends in the normal answer.
  client_->set_read_timeout(30, 0);
  sim_.addFault("GET", "PROFILES_URL", Fault::delayed(20ms));
  auto answer = getProfiles();
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
}

// A drip sends the route's own answer, announced in full, a few bytes at a
// time: each piece comes apart, and together they are the answer undripped.
TEST_F(FaultTest, DripSendsTheWholeAnswerAFewBytesAtATime) {
  const auto whole = getProfiles();
  ASSERT_TRUE(whole);
  const std::size_t step = whole->body.size() / 4 + 1;
  sim_.addFault("GET", "PROFILES_URL", Fault::drip(step, 20ms));
  httplib::Headers headers{{"Authorization", authorization("GET", url(profiles_), "", as(marko_))},
                           {"Accept", sim_.mediaType()}};
  std::string body;
  std::size_t pieces = 0;
  const auto dripped = client_->Get(profiles_.c_str(), headers, [&](const char* data, size_t length) {
    EXPECT_LE(length, step);
    body.append(data, length);
    ++pieces;
    return true;
  });
  ASSERT_TRUE(dripped) << httplib::to_string(dripped.error());
  EXPECT_EQ(dripped->status, 200);
  EXPECT_EQ(dripped->get_header_value("Content-Length"), std::to_string(whole->body.size()));
  EXPECT_EQ(body, whole->body);
  EXPECT_GE(pieces, 4u);
  // Once only, as any fault.
  EXPECT_EQ(getProfiles()->body, whole->body);
}

// A connection of its own to the middleware, kept alive between requests.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  bool connected() const { return connected_; }

  // False when the middleware has closed the connection already.
  bool sendGet(const std::string& path) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    return ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  }
  // What arrives until one whole answer is in or the connection ends.
  std::string readAnswer() {
    std::string text;
    for (;;) {
      if (const auto head = text.find("\r\n\r\n"); head != std::string::npos) {
        const auto field = text.find("Content-Length: ");
        const size_t length = field < head ? std::stoul(text.substr(field + 16)) : 0;
        if (text.size() >= head + 4 + length) return text;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 30'000) <= 0) return text;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return text;
      text.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  bool connected_ = false;
};

// A client whose held request is dropped may send it again at once on
// another connection it keeps alive (HTTP clients do so on their own): a
// middleware that is stopping answers nothing more, or the copy would be
// answered as though the fault still held.
TEST_F(FaultTest, StoppingAnswersNothingMoreNotEvenOnAConnectionKeptAlive) {
  RawConnection kept(port_), held(port_);
  ASSERT_TRUE(kept.connected() && held.connected());
  ASSERT_TRUE(kept.sendGet("/before"));
  ASSERT_EQ(kept.readAnswer().rfind("HTTP/1.1 404", 0), 0u) << "answered while running, and kept alive";

  sim_.addFault("GET", "/held", Fault::delayed(5min));
  ASSERT_TRUE(held.sendGet("/held"));
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (sim_.requestsTo("/held").empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(sim_.requestsTo("/held").size(), 1u);

  std::thread stopping([this] { sim_.stop(); });
  EXPECT_EQ(held.readAnswer(), "") << "the held request is dropped";
  kept.sendGet("/held");
  EXPECT_EQ(kept.readAnswer(), "") << "its copy is not answered";
  stopping.join();
  for (const auto& request : sim_.requestsTo("/held")) EXPECT_EQ(request.status, 0);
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
