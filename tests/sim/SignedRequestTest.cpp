// What the simulated middleware checks on every signed request: signature,
// consumer, token, media type and the placeholders of the path.
#include "tests/sim/SimTestSupport.h"

#include <chrono>
#include <fstream>
#include <functional>
#include "support/SourceTree.h"

namespace lumidor::sim::testing {
namespace {

// Signs user 1001 in directly through the middleware, without the PIN steps, so that the tests
// start with a working access token.
class SignedRequestTest : public SimFixture {
 protected:
  void SetUp() override {
    // Goes first: it starts the middleware and fills client_ and consumer_, without which no test
    // here could sign or send.
    SimFixture::SetUp();
    marko_ = sim_.signIn(1001);
  }
  // Kept as the bare token, since tests mix its key and secret with wrong partners and expire it
  // by key; as() turns it into full credentials.
  AccessToken marko_;
};

TEST_F(SignedRequestTest, BadCredentialsAreRefusedWithAnErrorBody) {
  const std::string profiles = path("PROFILES_URL", 1, 1001);
  // Each call signs afresh, with a new nonce and timestamp, so two results do not count as a
  // replay of each other.
  auto headerFor = [&](const Credentials& c) {
    return httplib::Headers{{"Authorization", authorization("GET", url(profiles), "", c)},
                            {"Accept", sim_.mediaType()}};
  };
  // Signed at the real time moved by `seconds`.
  auto signedAtOffset = [&](long long seconds) {
    const long long now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // liboauth keeps an oauth_timestamp it finds among the parameters instead of adding its own,
    // and authorization() copies it into the header. The request itself goes to the path without
    // this query, so the timestamp is sent once, in the header.
    const std::string at = url(profiles) + "?oauth_timestamp=" + std::to_string(now + seconds);
    return httplib::Headers{{"Authorization", authorization("GET", at, "", as(marko_))}, {"Accept", sim_.mediaType()}};
  };
  struct Case {
    const char* name;
    // A function rather than ready headers, so that signing happens right before sending and the
    // offsets count from that moment.
    std::function<httplib::Headers()> headers;
    // The status is 401 in all cases, so this code is what tells an unknown consumer from the
    // other refusals.
    int errorCode;
  };
  const Case cases[] = {
      {"one byte of the signature changed",
       [&] {
         auto headers = headerFor(as(marko_));
         auto& value = headers.find("Authorization")->second;
         // The text searched for is 17 characters long, so this is the first character of the
         // signature. Including =" in the search skips oauth_signature_method, which stands
         // earlier in the header.
         const size_t at = value.find("oauth_signature=\"") + 17;
         // Picks a replacement that differs from what is there: an A becomes B, anything else
         // becomes A.
         value[at] = value[at] == 'A' ? 'B' : 'A';
         return headers;
       },
       ErrorCode::NotAuthorized},
      {"wrong token secret", [&] { return headerFor({consumer_.consumerKey, consumer_.consumerSecret, marko_.key, "x"}); },
       ErrorCode::NotAuthorized},
      {"unknown consumer", [&] { return headerFor({"nobody", consumer_.consumerSecret, marko_.key, marko_.secret}); },
       ErrorCode::UnknownConsumer},
      {"unknown token", [&] { return headerFor({consumer_.consumerKey, consumer_.consumerSecret, "feed", "beef"}); },
       ErrorCode::NotAuthorized},
      {"no token", [&] { return headerFor(consumer_); }, ErrorCode::NotAuthorized},
      {"no Authorization header", [&] { return httplib::Headers{{"Accept", sim_.mediaType()}}; },
       ErrorCode::NotAuthorized},
      // A real middleware's window: five minutes either way of its clock.
      {"a timestamp 10 minutes ahead", [&] { return signedAtOffset(600); }, ErrorCode::NotAuthorized},
      {"a timestamp 10 minutes behind", [&] { return signedAtOffset(-600); }, ErrorCode::NotAuthorized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Uses the client directly, because send() would make its own header.
    const auto result = client_->Get(profiles.c_str(), c.headers());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 401);
    EXPECT_EQ(body(result)["errors"][0]["errorCode"], c.errorCode);
  }

  // Within the window, a clock a little off is no reason to refuse.
  EXPECT_EQ(client_->Get(profiles.c_str(), signedAtOffset(240))->status, 200);
  // 240 seconds are four minutes, inside the five-minute window on both sides.
  EXPECT_EQ(client_->Get(profiles.c_str(), signedAtOffset(-240))->status, 200);

  // A replayed request (same nonce and timestamp) is refused too.
  const auto headers = headerFor(as(marko_));
  // This first use has to succeed; otherwise the refusal of the second, identical header would not
  // prove that the replay was noticed.
  EXPECT_EQ(client_->Get(profiles.c_str(), headers)->status, 200);
  EXPECT_EQ(client_->Get(profiles.c_str(), headers)->status, 401);

  // Comes last because the token is of no use afterwards. The get() below signs anew, so the
  // refusal is due to expiry and not to a replay, and it has a code of its own.
  sim_.expireAccessToken(marko_.key);
  const auto expired = get(profiles, as(marko_));
  EXPECT_EQ(expired->status, 401);
  EXPECT_EQ(body(expired)["errors"][0]["errorCode"], ErrorCode::TokenExpired);
}

// Every request here is properly signed with Marko's token, so a refusal comes from the media
// type, the path or the method and not from the credentials.
TEST_F(SignedRequestTest, MediaTypeAndPathPlaceholdersAreChecked) {
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    std::string accept;
    int status;
    int errorCode;  // 0: a normal answer
  };
  const std::string v = sim_.mediaType();
  // Region 2 exists but is not Marko's and gives 403, while region 9 does not exist and gives 404.
  // Likewise user 2001 as the owner in the path is forbidden, but as a profile looked up inside
  // Marko's own household is not found.
  const Case cases[] = {
      {"versioned media type", "GET", path("PROFILES_URL", 1, 1001), v, 200, 0},
      {"another version", "GET", path("PROFILES_URL", 1, 1001), "application/vnd.kolvane+json;version=6", 406,
       ErrorCode::NotAcceptable},
      {"plain JSON", "GET", path("PROFILES_URL", 1, 1001), "application/json", 406, ErrorCode::NotAcceptable},
      {"no Accept header", "GET", path("PROFILES_URL", 1, 1001), "", 406, ErrorCode::NotAcceptable},
      {"profile of another subscriber", "GET", path("PROFILES_URL", 1, 2001), v, 403, ErrorCode::Forbidden},
      {"region of another subscriber", "GET", path("PROFILES_URL", 2, 1001), v, 403, ErrorCode::Forbidden},
      {"unknown region", "GET", path("PROFILES_URL", 9, 1001), v, 404, ErrorCode::NotFound},
      {"profile not in the household", "GET", path("PROFILES_URL", 1, 1001) + "/2001", v, 404, ErrorCode::NotFound},
      {"unknown path", "GET", "/restapi/rest/1/nothing-here", v, 404, ErrorCode::NotFound},
      {"unsupported method", "DELETE", path("DEVICE_LIST_URL", 1, 1001), v, 405, ErrorCode::BadRequest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = send(c.method, c.path, as(marko_), c.accept);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
    if (c.errorCode != 0) {
      EXPECT_EQ(body(result)["errors"][0]["errorCode"], c.errorCode);
    }
  }
}

// An echo route returns the parameters as the middleware decoded them. A 200 shows that both sides
// signed the same parameters, and the comparison shows that they were decoded correctly.
TEST_F(SignedRequestTest, ParametersAreSignedFromQueryOrFormBody) {
  for (const char* method : {"GET", "PUT", "POST", "DELETE"}) {
    sim_.addRoute(method, "/test/echo/{id}.json", [](const Request& r) {
      // Starts as an object, so that a request without parameters would echo {} and not null.
      nlohmann::json params = nlohmann::json::object();
      for (const auto& [name, value] : r.params) params[name] = value;
      return Response::json({{"id", r.pathParams.at("id")}, {"params", params}});
    });
  }
  struct Case {
    std::string method;
    std::string pathAndQuery;
    std::string body;
    nlohmann::json params;
  };
  // Queries use %20 for a space and form bodies may use +, so both spellings of Ana Novak must
  // decode alike, while %2B stays a real plus. The last case has parameters in both places, which
  // are signed and echoed as one set.
  const Case cases[] = {
      {"GET", "/test/echo/7.json?query=a%26b%20c%2Bd&page=2", "", {{"query", "a&b c+d"}, {"page", "2"}}},
      {"DELETE", "/test/echo/7.json?device_uid=AB%3ACD", "", {{"device_uid", "AB:CD"}}},
      {"PUT", "/test/echo/7.json?name=Ana%20Novak&id_avatar=3", "", {{"name", "Ana Novak"}, {"id_avatar", "3"}}},
      {"POST", "/test/echo/7.json", "name=Ana+Novak&list=1%2C2%2C3", {{"name", "Ana Novak"}, {"list", "1,2,3"}}},
      {"POST", "/test/echo/7.json?from=query", "to=body", {{"from", "query"}, {"to", "body"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.pathAndQuery);
    const auto result = send(c.method, c.pathAndQuery, as(marko_), sim_.mediaType(), c.body);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    // The comparison is exact, so the oauth_ values of the header must not show up among the
    // parameters.
    EXPECT_EQ(body(result)["params"], c.params);
    EXPECT_EQ(body(result)["id"], "7");
  }
}

// Reads the catalogue of a middleware that is not started, so no fixture or port is needed. It
// ties the simulated consumer to the app's configuration file: if the two drifted apart, the app's
// signed requests would be refused.
TEST(SimCatalogue, ConsumerAndMediaTypeMatchTheAppConfiguration) {
  std::ifstream in(lumidor_test::sourcePath("resources/ConfigurationKeys.json"));
  const auto config = nlohmann::json::parse(in);
  Middleware sim;
  const auto consumer = sim.catalogue().consumer(config["local.OAUTH_CONSUMER_KEY"]);
  // Fatal, because the next line dereferences the consumer.
  ASSERT_TRUE(consumer);
  EXPECT_EQ(consumer->secret, config["local.OAUTH_CONSUMER_SECRET"].get<std::string>());
  EXPECT_EQ(sim.catalogue().platformVersion(), config["local.PLATFORM_VERSION"].get<int>());
}

}  // namespace
}  // namespace lumidor::sim::testing
