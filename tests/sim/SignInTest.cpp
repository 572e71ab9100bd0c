// The OAuth PIN sign-in against the simulated middleware, driven by an
// independent liboauth client.
#include "tests/sim/SimTestSupport.h"

#include <map>
#include <regex>

namespace lumidor::sim::testing {
namespace {

// Signs in as user 1001 of region 1, as the first test shows. Used with kPetrasSetTopBox below,
// the same PIN is refused with page code 211.
constexpr const char* kMarkoPin = "482915";
constexpr const char* kPetraPin = "604418";
constexpr const char* kPetrasSetTopBox = "00:1a:79:52:0d:9c";

// When a name is repeated, the last value wins. A lookup with [] on the result gives "" for a
// missing name, so a missing token turns up as an empty string in the checks instead of throwing.
std::map<std::string, std::string> formPairs(const std::string& body) {
  std::map<std::string, std::string> out;
  for (auto& [name, value] : parseFormPairs(body)) out[name] = value;
  return out;
}

// The code of the sign-in page's error element, -1 without one.
int pageError(const std::string& page) {
  std::smatch m;
  // The delimiter `re` is needed because the pattern itself contains )" and would end a plain raw
  // string early. \s takes exactly one whitespace character, so id="error" value="64" gives 64.
  static const std::regex element(R"re(id="error"\svalue="(\d+)")re");
  return std::regex_search(page, m, element) ? std::stoi(m[1]) : -1;
}

// The three helpers are the steps of one sign-in and run in this order: requestToken, authorise,
// exchange. The credentials that the first returns are handed to the other two. The consumer alone
// signs the first two steps, the request token signs the last.
class SignInTest : public SimFixture {
 protected:
  // The uid is escaped because a set-top box id contains colons: 00:1a becomes 00%3A1a. The checks
  // here are EXPECT, since ASSERT needs a function that returns void; callers notice a failure
  // through empty token fields.
  Credentials requestToken(const std::string& deviceUid) {
    const auto result = send("GET",
                             *sim_.pathTemplate("OAUTH_REQUEST_TOKEN_PATH") + "?device_uid=" + escaped(deviceUid) +
                                 "&oauth_callback=oob",
                             consumer_, "");
    EXPECT_EQ(result->status, 200) << result->body;
    auto pairs = formPairs(result->body);
    EXPECT_EQ(pairs["token_ttl"], "300");
    return {consumer_.consumerKey, consumer_.consumerSecret, pairs["oauth_token"], pairs["oauth_token_secret"]};
  }

  // The request token travels as a plain query parameter and does not sign, so the header has no
  // oauth_token. Token and PIN go into the query unescaped and must therefore hold URL-safe
  // characters.
  httplib::Result authorise(const Credentials& requestToken, const std::string& pin) {
    return send("GET",
                *sim_.pathTemplate("OAUTH_AUTHORIZE_PATH") + "?oauth_token=" + requestToken.tokenKey +
                    "&consumer_key=" + consumer_.consumerKey + "&auth_pin=" + pin,
                consumer_, "");
  }

  httplib::Result exchange(const Credentials& requestToken) {
    return send("POST", *sim_.pathTemplate("OAUTH_ACCESS_TOKEN_PATH"), requestToken, "");
  }
};

TEST_F(SignInTest, PinSignInGivesAnAccessTokenThatReadsTheHousehold) {
  // Sent in capitals on purpose: the device list further down is searched for the same id in lower
  // case.
  const std::string deviceUid = "3F2A9C1E-7B4D-4E8A-9C21-6D5F0B8E4A17";
  const Credentials request = requestToken(deviceUid);
  ASSERT_FALSE(request.tokenKey.empty());

  const auto page = authorise(request, kMarkoPin);
  ASSERT_EQ(page->status, 200);
  EXPECT_EQ(pageError(page->body), -1) << page->body;

  const auto access = exchange(request);
  ASSERT_EQ(access->status, 200) << access->body;
  auto pairs = formPairs(access->body);
  EXPECT_EQ(pairs["region_id"], "1");
  EXPECT_EQ(pairs["user_id"], "1001");
  // The consumer stays the same; the exchange replaces just the token pair. From here on requests
  // are signed with the access token.
  const Credentials marko{consumer_.consumerKey, consumer_.consumerSecret, pairs["oauth_token"],
                          pairs["oauth_token_secret"]};

  // An exchanged request token is spent.
  EXPECT_EQ(exchange(request)->status, 401);
  // Both stay listed among the tokens issued, with their secrets.
  EXPECT_EQ(sim_.catalogue().issuedTokens(),
            (std::vector<std::pair<std::string, std::string>>{{request.tokenKey, request.tokenSecret},
                                                              {marko.tokenKey, marko.tokenSecret}}));

  const auto profiles = get(path("PROFILES_URL", 1, 1001), marko);
  ASSERT_EQ(profiles->status, 200) << profiles->body;
  const auto list = body(profiles)["list"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], "Marko");
  EXPECT_EQ(list[0]["isDefault"], true);
  EXPECT_EQ(list[1]["name"], "Lana");
  EXPECT_EQ(list[1]["ageRating"], 12);
  EXPECT_FALSE(list[1].contains("_systemPin"));
  EXPECT_EQ(list[1]["avatarResourceLink"], sim_.baseUrl() + "/images/avatars/owl.png");

  // The device that signed in joined the household's devices, its id in lower case.
  const auto devices = body(get(path("DEVICE_LIST_URL", 1, 1001), marko));
  const auto ours = std::find_if(devices.begin(), devices.end(), [](const nlohmann::json& d) {
    return d["deviceUid"] == "3f2a9c1e-7b4d-4e8a-9c21-6d5f0b8e4a17";
  });
  // Must stay fatal and ahead of the two checks below, which dereference the iterator.
  ASSERT_NE(ours, devices.end()) << devices.dump(2);
  EXPECT_EQ((*ours)["consumerType"], "IPHONE");
  EXPECT_EQ((*ours)["userId"], 1001);

  const auto configuration = body(get(path("CONFIGURATION_URL", 1, 1001), marko));
  EXPECT_EQ(configuration["core.client.PARENTAL_UNLOCK_DURATION"], "15");
  // rfind from position 0 can match at the very start alone, so a result of 0 means the URL begins
  // with the middleware's own base URL.
  EXPECT_EQ(configuration["local.THEME_URL"].get<std::string>().rfind(sim_.baseUrl() + "/", 0), 0u);
}

// Each case runs the whole sign-in with its own request token and expects it to fail at the
// authorise step, for a different reason or in a different answer style.
TEST_F(SignInTest, RefusedAuthorisationsAnswerThePageCodeOrTheErrorBody) {
  struct Case {
    const char* name;
    const char* pin;
    const char* deviceUid;
    Middleware::PinErrorStyle style;
    int pageCode;   // -1: no error element expected
    int errorCode;  // 0: no error body expected
  };
  const Case cases[] = {
      {"wrong PIN, page", "000000", "A1B2C3D4-0000-4000-8000-000000000001", Middleware::PinErrorStyle::HtmlPage, 64, 0},
      {"wrong PIN, errors", "000000", "A1B2C3D4-0000-4000-8000-000000000002", Middleware::PinErrorStyle::JsonErrors, -1,
       ErrorCode::InvalidPin},
      {"no free device place", kPetraPin, "A1B2C3D4-0000-4000-8000-000000000003", Middleware::PinErrorStyle::HtmlPage,
       210, 0},
      {"device of another subscriber", kMarkoPin, kPetrasSetTopBox, Middleware::PinErrorStyle::HtmlPage, 211, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The style stays set in the middleware from one round to the next, so each case sets its own.
    sim_.setPinErrorStyle(c.style);
    const Credentials request = requestToken(c.deviceUid);
    const auto answer = authorise(request, c.pin);
    // A refused PIN still answers 200; the refusal is told by the body alone.
    ASSERT_EQ(answer->status, 200);
    EXPECT_EQ(pageError(answer->body), c.pageCode);
    // An HTML page is no JSON and would make body() throw, so the answer is parsed just for the
    // case that expects an error body.
    if (c.errorCode != 0) {
      EXPECT_EQ(body(answer)["errors"][0]["errorCode"], c.errorCode);
    }
    // A refused authorisation must leave the request token without the right to be exchanged.
    EXPECT_EQ(exchange(request)->status, 401);
  }
}

// The token has to be issued before the expiry call, and the PIN is a good one, so age is the sole
// reason to refuse. Unlike a wrong PIN, this gives status 401 and an error body without any style
// being set.
TEST_F(SignInTest, ExpiredRequestTokenIsRefused) {
  const Credentials request = requestToken("A1B2C3D4-0000-4000-8000-000000000009");
  sim_.catalogue().expireRequestTokens();
  const auto answer = authorise(request, kMarkoPin);
  EXPECT_EQ(answer->status, 401);
  EXPECT_EQ(body(answer)["errors"][0]["errorCode"], ErrorCode::NotAuthorized);
}

}  // namespace
}  // namespace lumidor::sim::testing
