/*
 * Checks the MD5 helper, the encoding of form posts and the JSON GET with its callback. The first
 * two are compared with fixed text and need no server. The GET tests run against a simulated
 * server on a local port, and fetch() turns the callback into a returned outcome by running the
 * main loop until it arrives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Networking.h"
#include "core/String+MD5.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/PercentEncoding.h"
#include "sim/Middleware.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Array;
using platform::base::Dictionary;
using platform::net::URL;

std::string bodyText(const platform::net::URLRequest& r) { return std::string(r.httpBody().begin(), r.httpBody().end()); }

TEST(StringMD5, LowerCaseHexOfUtf8Bytes) {
  EXPECT_EQ(md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(md5("č").size(), 32u);
  // The two bytes are the UTF-8 form of the letter, so equal digests show that the hash is taken
  // over UTF-8 bytes.
  EXPECT_EQ(md5("\xc4\x8d"), md5("č"));
}

TEST(NetworkingForm, KeysSortedAndValuesSurviveDecoding) {
  struct Case {
    const char* name;
    Dictionary parameters;
    std::string body;
  };
  // Keys are ordered by byte value, so "B" (0x42) comes before "b" (0x62). A space is written as
  // %20, which leaves a plus sign to be sent as %2B. Booleans become 1 and 0, and nested values
  // get bracketed keys: d[x] for a dictionary, l[] repeated for an array.
  const std::vector<Case> cases = {
      {"sorted", Dictionary{{"type", "t"}, {"name", "n"}, {"id", "1"}}, "id=1&name=n&type=t"},
      {"upper case first", Dictionary{{"b", "1"}, {"B", "2"}}, "B=2&b=1"},
      {"space", Dictionary{{"a key", "a value"}}, "a%20key=a%20value"},
      {"reserved", Dictionary{{"q", "a&b=c+d"}}, "q=a%26b%3Dc%2Bd"},
      {"line break", Dictionary{{"log", "one\ntwo"}}, "log=one%0Atwo"},
      {"empty", Dictionary{}, ""},
      {"numbers", Dictionary{{"n", 7}, {"t", true}, {"f", false}}, "f=0&n=7&t=1"},
      {"nested", Dictionary{{"d", Dictionary{{"x", "1"}}}, {"l", Array{Any("a"), Any("b")}}},
       "d%5Bx%5D=1&l%5B%5D=a&l%5B%5D=b"},
  };
  auto url = *URL::parse("http://127.0.0.1/upload");
  for (const auto& c : cases) {
    auto request = Networking::formPostRequest(url, c.parameters);
    EXPECT_EQ(bodyText(request), c.body) << c.name;
    EXPECT_EQ(request.httpMethod(), "POST") << c.name;
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded") << c.name;
  }
  // Every value decodes back to what was given.
  auto request = Networking::formPostRequest(url, std::vector<std::pair<std::string, std::string>>{{"log", "a&b=c+d \n%"}, {"token", "x"}});
  auto pairs = platform::net::parseQuery(bodyText(request), true);
  // An ampersand left unescaped in the log text would split it into further pairs, so the count is
  // checked before the value.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].second, "a&b=c+d \n%");
}

class NetworkingGetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.addRoute("GET", "/plain/list",
                  [](const sim::Request& r) {
                    seenContentType() = r.header("Content-Type");
                    return sim::Response::json(nlohmann::json::array({1, 2, 3}));
                  },
                  sim::RouteOptions{sim::Auth::None, false});
    // The body is valid JSON but an object, so the decoder refuses it. This separates a failed
    // decoding from a failed connection.
    sim_.addRoute("GET", "/plain/missing",
                  [](const sim::Request&) { return sim::Response::json({{"errors", nlohmann::json::array()}}, 404); },
                  sim::RouteOptions{sim::Auth::None, false});
    port_ = sim_.start();
  }
  // A static, so that the route's handler can write to it without capturing the fixture. It keeps
  // its value between tests.
  static std::string& seenContentType() {
    static std::string value;
    return value;
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  struct Outcome {
    std::optional<std::vector<int>> list;
    int status = 0;
    std::optional<std::string> error;
  };
  Outcome fetch(const std::string& address) {
    std::mutex m;
    std::optional<Outcome> outcome;
    std::function<std::optional<std::vector<int>>(const platform::net::Data&)> decode =
        [](const platform::net::Data& data) -> std::optional<std::vector<int>> {
      // With exceptions switched off, text that is not JSON gives a discarded value. That is not
      // an array either, so both cases end in nullopt.
      auto j = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
      if (!j.is_array()) return std::nullopt;
      std::vector<int> out;
      for (auto& v : j) out.push_back(v.get<int>());
      return out;
    };
    Networking().getJSON<int>(address, decode, platform::net::URLRequest::CachePolicy::reloadIgnoringLocalCacheData,
                              [&](std::optional<std::vector<int>> list, int status, std::optional<std::string> error) {
                                std::lock_guard lock(m);
                                outcome = Outcome{std::move(list), status, std::move(error)};
                              });
    // Keeps the main loop running while it waits, for at most 10 seconds. The lock is needed in
    // the condition because the callback may write the outcome from another thread.
    platform::dispatch::runMainUntil(
        [&] {
          std::lock_guard lock(m);
          return outcome.has_value();
        },
        10);
    std::lock_guard lock(m);
    // Status 12345 means that no callback came in time. It differs from the -1 of a failed
    // request, so the two cannot be confused.
    return outcome.value_or(Outcome{std::nullopt, 12345, std::nullopt});
  }

  sim::Middleware sim_;
  int port_ = 0;
};

TEST_F(NetworkingGetTest, DecodesBodyWithStatus) {
  auto ok = fetch(url("/plain/list"));
  ASSERT_TRUE(ok.list);
  EXPECT_EQ(*ok.list, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ok.status, 200);
  EXPECT_FALSE(ok.error);
  EXPECT_EQ(seenContentType(), "application/json");

  // A body that does not decode: no list, the status, no error text.
  auto bad = fetch(url("/plain/missing"));
  EXPECT_FALSE(bad.list);
  EXPECT_EQ(bad.status, 404);
  EXPECT_FALSE(bad.error);
}

TEST_F(NetworkingGetTest, NoAnswerGivesMinusOneAndErrorText) {
  // The port number is kept after the stop, so the next fetch goes to an address where nothing
  // listens any more.
  sim_.stop();
  auto refused = fetch(url("/plain/list"));
  EXPECT_FALSE(refused.list);
  EXPECT_EQ(refused.status, -1);
  ASSERT_TRUE(refused.error);
  EXPECT_FALSE(refused.error->empty());

  // Text that is no URL must still reach the callback, with the same -1 and an error text, so
  // callers have one failure path to handle.
  auto malformed = fetch("not a url");
  EXPECT_EQ(malformed.status, -1);
  EXPECT_TRUE(malformed.error);
}

}  // namespace
}  // namespace lumidor
