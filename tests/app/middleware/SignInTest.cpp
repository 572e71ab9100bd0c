/*
 * Runs the PIN sign-in from end to end against a simulated middleware and checks what it leaves
 * behind: the current user, the kept PIN, the posted events, the error handed out and the requests
 * each route received. A test plants faults or an error style in the simulator first, then signs
 * in, then reads the managers and the simulator's record. The flow goes from request token to
 * authorisation to access token to profile, so a count of zero on a later route shows where it
 * stopped. The managers are reached through shared instances, while the simulator and the manual
 * clock belong to the fixture of one test. The test of the transport error texts needs none of
 * this.
 */
#include "core/KLConfigurationManager.h"
#include "core/KLError.h"
#include "core/KLLocalizationManager.h"
#include "core/KLPersistentStorage.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/signin/KLKeychain.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/signin/KLUsersPersistedData.h"
#include "SignInTestSupport.h"
#include "platform/net/URLError.h"
#include "support/LogCapture.h"

namespace lumidor::testing {
namespace {

using platform::base::ErrorPtr;

class SignInTest : public SignInFixture {};

TEST_F(SignInTest, PinSignInActivatesTheProfileAndPersistsTheServerConfiguration) {
  // The clock is a manual one that the flow's pauses advance, so the difference taken below
  // measures the pauses and not how fast the test ran.
  const double start = clock_->now().timeIntervalSince1970();
  ErrorPtr error;
  ASSERT_TRUE(signIn("482915", &error));
  EXPECT_FALSE(error);

  auto user = manager().getCurrentUser();
  // Ends the test on a null user, because the lines below dereference it.
  ASSERT_TRUE(user);
  EXPECT_EQ(user->id().intValue(), 1001);
  EXPECT_TRUE(user->isLoggedIn());
  EXPECT_TRUE(user->getAccessToken());
  EXPECT_EQ(manager().getAuthPin(), std::optional<std::string>("482915"));
  // The two pauses of the flow ran on the app clock.
  EXPECT_GE(clock_->now().timeIntervalSince1970() - start, 2.0);

  // Each step reached the middleware once, in order, and the activation
  // fetched the server configuration and applied it.
  EXPECT_EQ(requestsTo("OAUTH_REQUEST_TOKEN_PATH"), 1u);
  EXPECT_EQ(requestsTo("OAUTH_AUTHORIZE_PATH"), 1u);
  EXPECT_EQ(requestsTo("OAUTH_ACCESS_TOKEN_PATH"), 1u);
  EXPECT_EQ(requestsTo("PROFILES_URL/{profileId}"), 1u);
  EXPECT_EQ(requestsTo("CONFIGURATION_URL"), 1u);
  EXPECT_EQ(KLConfigurationManager::sharedInstance().PARENTAL_UNLOCK_DURATION(), 15);
  EXPECT_EQ(countOf(KLEventUserLoggedIn), 1);

  // The PIN travels query-encoded and never as another parameter.
  auto authorise = sim_.requestsTo("OAUTH_AUTHORIZE_PATH");
  ASSERT_EQ(authorise.size(), 1u);
  EXPECT_EQ(authorise[0].queryParams().count("auth_pin"), 1u);

  // The store is on disk with the profile active.
  KLPersistentStorage::waitForPendingWrites();
  // The pending write is waited for first. The key is the user manager's own and names the
  // simulator's address, so the record read back belongs to this sign-in.
  auto stored = KLPersistentStorage::getRecordForKey<KLUsersPersistedData>(manager().accessTokenKey());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->activeUserId().intValue(), 1001);
}

// A PIN the middleware turns down, the form in which it says so, and the error the sign-in has to
// hand out.
struct FailureCase {
  // Becomes part of the test's name, so it must be unique in the table and a plain identifier.
  const char* name;
  const char* pin;
  bool jsonPinErrors;
  long code;
  const char* textKey;  // nullptr: the code's own text
};

// GoogleTest finds this overload through the type's namespace and prints a failing case by its
// name instead of as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SignInFailureTest : public SignInFixture, public ::testing::WithParamInterface<FailureCase> {};

// Each PIN here is refused at the authorisation step. The zero count on the access token route
// shows that the flow ended there, and the user, the PIN and the event are checked separately
// since each could be left behind by itself.
TEST_P(SignInFailureTest, FailsWithTheErrorOfTheAnswerAndLeavesNothingBehind) {
  const FailureCase& c = GetParam();
  // Has to come before the sign-in, so that the refusal is already given in this style; the other
  // rows keep the simulator's default.
  if (c.jsonPinErrors) sim_.setPinErrorStyle(sim::Middleware::PinErrorStyle::JsonErrors);
  ErrorPtr error;
  EXPECT_FALSE(signIn(c.pin, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), c.code);
  // The expected text is looked up by key, so the check does not depend on the wording. Rows
  // without a key compare the code alone.
  if (c.textKey) {
    EXPECT_EQ(error->localizedDescription(),
              KLLocalizationManager::sharedInstance().getLocalisationForKey(c.textKey, std::nullopt));
  }
  EXPECT_FALSE(manager().getCurrentUser());
  EXPECT_FALSE(manager().getAuthPin());
  EXPECT_EQ(requestsTo("OAUTH_ACCESS_TOKEN_PATH"), 0u);
  EXPECT_EQ(countOf(KLEventUserLoggedIn), 0);
}

// The same wrong PIN ends in 10000 when refused by a page and in 20009 when refused in JSON. A
// full household also ends in 10000, so the text is what tells it from a wrong PIN.
INSTANTIATE_TEST_SUITE_P(
    Answers, SignInFailureTest,
    ::testing::Values(FailureCase{"WrongPinPage", "000000", false, 10000, "RAZIV_PIN_VALIDATION_FAILED"},
                      FailureCase{"WrongPinJson", "000000", true, 20009, nullptr},
                      FailureCase{"HouseholdFull", "604418", false, 10000, "RAZIV_DEVICE_LIMIT_REACHED_ERROR"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInTest, ASecondSignInAsksForANewRequestTokenOnceTheFirstWasExchanged) {
  ASSERT_TRUE(signIn("482915"));
  // Exchanging the request token for an access token uses it up, which is why the second sign-in
  // below has to fetch another and the total becomes 2.
  EXPECT_FALSE(KLRestAPIManager::sharedInstance().validOauthTokenResponse());
  ErrorPtr error;
  // A failed sign-in can hand out no error at all, so the message tests the pointer before using
  // it.
  ASSERT_TRUE(signIn("735204", &error)) << (error ? error->localizedDescription() : "");
  EXPECT_EQ(requestsTo("OAUTH_REQUEST_TOKEN_PATH"), 2u);
  EXPECT_EQ(manager().getCurrentUser()->id().intValue(), 1002);
  EXPECT_EQ(manager().getAuthPin(), std::optional<std::string>("735204"));
}

TEST_F(SignInTest, ARejectedPinReusesTheCachedRequestTokenAndStillPauses) {
  sim_.setPinErrorStyle(sim::Middleware::PinErrorStyle::JsonErrors);
  EXPECT_FALSE(signIn("000000"));
  const double before = clock_->now().timeIntervalSince1970();
  EXPECT_FALSE(signIn("000001"));
  // One request serves both attempts: a refused PIN leaves the request token unspent and still
  // valid.
  EXPECT_EQ(requestsTo("OAUTH_REQUEST_TOKEN_PATH"), 1u);
  EXPECT_GE(clock_->now().timeIntervalSince1970() - before, 1.0);

  // The cache is the shared manager's own: an independent manager neither
  // sees it nor forgets it.
  ASSERT_TRUE(KLRestAPIManager::sharedInstance().validOauthTokenResponse());
  auto independent = KLRestAPIManager::initWithUserManager(manager());
  EXPECT_FALSE(independent->oauthTokenResponseData());
  independent->resetOAuthToken();
  ASSERT_TRUE(KLRestAPIManager::sharedInstance().validOauthTokenResponse());

  // A reset through the REST manager (sign-out does it) forgets the token.
  KLRestAPIManager::sharedInstance().resetOAuthToken();
  EXPECT_FALSE(KLRestAPIManager::sharedInstance().validOauthTokenResponse());
  EXPECT_FALSE(signIn("000002"));
  // One request for the first two attempts and one after the reset.
  EXPECT_EQ(requestsTo("OAUTH_REQUEST_TOKEN_PATH"), 2u);
}

// The cached request token is the middleware's that issued it: pointed at
// another one, the app asks that one for a token of its own.
TEST_F(SignInTest, ARequestTokenIsNeverTakenToAnotherMiddleware) {
  // A refused PIN is used on purpose, as it leaves a valid request token in the cache. A
  // successful sign-in would have used the token up and left nothing to test.
  EXPECT_FALSE(signIn("000000"));
  ASSERT_TRUE(KLRestAPIManager::sharedInstance().validOauthTokenResponse());

  sim::Middleware other;
  const int port = other.start();
  // The address needs no restoring afterwards, since SetUp points the app at its own simulator
  // before each test of the fixture.
  KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port), "");
  // No reset was called: the change of address alone makes the cached token invalid.
  EXPECT_FALSE(KLRestAPIManager::sharedInstance().validOauthTokenResponse());
  ErrorPtr error;
  EXPECT_TRUE(signIn("482915", &error)) << (error ? error->localizedDescription() : "");
  EXPECT_EQ(other.requestsTo("OAUTH_REQUEST_TOKEN_PATH").size(), 1u);
  EXPECT_EQ(other.requestsTo("OAUTH_AUTHORIZE_PATH").size(), 1u);
  // The cases after this one begin with no profile.
  ASSERT_TRUE(manager().getCurrentUser());
  EXPECT_TRUE(manager().removeUserWithId(manager().getCurrentUser()->id(), nullptr));
}

TEST_F(SignInTest, AClientErrorAnswerThatIsNotTextIsAFailureNotASignIn) {
  // These bytes are not valid UTF-8, so the body cannot be read as text. The length is passed
  // along so that exactly three bytes are sent.
  sim_.addFault("GET", "OAUTH_AUTHORIZE_PATH", sim::Fault::withStatus(400, std::string("\xff\xfe\xfd", 3), "text/html"));
  ErrorPtr error;
  EXPECT_FALSE(signIn("482915", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20010);
  EXPECT_FALSE(manager().getCurrentUser());
}

TEST_F(SignInTest, AClientErrorAnswerHandsOutTheMiddlewaresFirstError) {
  sim_.addFault("GET", "OAUTH_AUTHORIZE_PATH", sim::Fault::withErrorBody(403, 77, "Forbidden here"));
  ErrorPtr error;
  EXPECT_FALSE(signIn("482915", &error));
  ASSERT_TRUE(error);
  // Code and message are handed out as the middleware sent them; neither is replaced by one of the
  // app's own, unlike the unreadable answer in the test above.
  EXPECT_EQ(error->code(), 77);
  EXPECT_EQ(error->localizedDescription(), "Forbidden here");
}

// What the middleware answers in place of the authorisation page or the
// access token, and what the sign-in hands out for it (0: no error).
struct StepAnswer {
  const char* name;
  const char* route;
  int status;
  // Owned by the row because some bodies are built at run time by pageWithError; the other texts
  // are literals and can stay pointers.
  std::string body;
  const char* contentType;
  long code;
  const char* textKey;  // the localised text the error carries, when it is one
};

void PrintTo(const StepAnswer& a, std::ostream* os) { *os << a.name; }

// Builds an error page in which the code is the value of a hidden input with the id error, so 211
// is found there as the text 211.
std::string pageWithError(int code) {
  return "<html><body><input type=\"hidden\" id=\"error\" value=\"" + std::to_string(code) + "\"></body></html>";
}

class SignInStepTest : public SignInFixture, public ::testing::WithParamInterface<StepAnswer> {};

TEST_P(SignInStepTest, EndsWithTheErrorOfItsAnswer) {
  const StepAnswer& a = GetParam();
  // Faults are filed under method and route together. The access token is requested by POST and
  // the authorisation by GET, so the method has to follow the route.
  const bool accessStep = std::string(a.route) == "OAUTH_ACCESS_TOKEN_PATH";
  sim_.addFault(accessStep ? "POST" : "GET", a.route, sim::Fault::withStatus(a.status, a.body, a.contentType));
  ErrorPtr error;
  EXPECT_FALSE(signIn("482915", &error));
  EXPECT_FALSE(manager().getCurrentUser());
  EXPECT_FALSE(manager().getAuthPin());
  // Code 0 means that the sign-in fails but hands out no error. That nobody was signed in has been
  // checked above.
  if (a.code == 0) {
    // The streamed text is evaluated when the check fails, which means error is set, so a null
    // pointer is not dereferenced.
    EXPECT_FALSE(error) << error->localizedDescription();
    return;
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), a.code);
  if (a.textKey) {
    std::string text = KLLocalizationManager::sharedInstance().getLocalisationForKey(a.textKey, std::nullopt);
    // A key without a text would make the comparison below prove nothing, as two empty strings are
    // equal.
    ASSERT_FALSE(text.empty());
    // The device-limit text of another subscriber names this device.
    if (text.find("%@") != std::string::npos) {
      // Replaces the two characters of the placeholder, at its first occurrence, with the device's
      // UID.
      text.replace(text.find("%@"), 2, KLDeviceManager::sharedInstance().getDeviceUID());
    }
    EXPECT_EQ(error->localizedDescription(), text);
  }
}

// The three page rows share code 10000 and differ in their text, with the unknown 999 falling back
// to the general one. At the access step the body matters for 403: a readable error gives its own
// 31, while an HTML body gives 20010. The 401 row sends the same body as the 403 row and still
// ends in 20012.
INSTANTIATE_TEST_SUITE_P(
    Answers, SignInStepTest,
    ::testing::Values(
        StepAnswer{"OtherSubscribersDevice", "OAUTH_AUTHORIZE_PATH", 200, pageWithError(211), "text/html", 10000,
                   "RAZIV_AUTH_FAILED_DEVICE_ALREADY_CONNECTED_TO_DIFFERENT_SUBSCRIBER"},
        StepAnswer{"PinPageCode53", "OAUTH_AUTHORIZE_PATH", 200, pageWithError(53), "text/html", 10000,
                   "RAZIV_PIN_VALIDATION_FAILED"},
        StepAnswer{"UnknownPageCode", "OAUTH_AUTHORIZE_PATH", 200, pageWithError(999), "text/html", 10000,
                   "RAZIV_GENERAL_ERROR"},
        StepAnswer{"JsonWithoutErrors", "OAUTH_AUTHORIZE_PATH", 200, "{\"state\":\"odd\"}", "application/json",
                   20010, nullptr},
        StepAnswer{"AccessTokenWithoutProfile", "OAUTH_ACCESS_TOKEN_PATH", 200,
                   "oauth_token=k&oauth_token_secret=s&region_id=1", "text/plain", 0, nullptr},
        StepAnswer{"AccessTokenRefused", "OAUTH_ACCESS_TOKEN_PATH", 403,
                   "{\"errors\":[{\"errorCode\":31,\"errorMessage\":\"Token expired\"}]}", "application/json", 31,
                   nullptr},
        // 401 is the executor's own error, whatever the body says.
        StepAnswer{"AccessTokenUnauthorised", "OAUTH_ACCESS_TOKEN_PATH", 401,
                   "{\"errors\":[{\"errorCode\":31,\"errorMessage\":\"Token expired\"}]}", "application/json",
                   20012, nullptr},
        StepAnswer{"AccessTokenRefusedWithoutABody", "OAUTH_ACCESS_TOKEN_PATH", 403, "<html>no</html>", "text/html",
                   20010, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A connection dropped before the access token's answer is a failure the
// user is told of in words: the platform's text travels with its code.
TEST_F(SignInFixture, ADroppedConnectionAtTheAccessStepSaysWhatHappened) {
  sim_.addFault("POST", "OAUTH_ACCESS_TOKEN_PATH", sim::Fault::closedConnection());
  ErrorPtr error;
  EXPECT_FALSE(signIn("482915", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), platform::net::kURLErrorNetworkConnectionLost);
  EXPECT_EQ(error->localizedDescription(), "The network connection was lost.");
}

TEST(KLErrorTransport, EveryTransportCodeOfThePlatformHasItsText) {
  for (long code : {platform::net::kURLErrorTimedOut, platform::net::kURLErrorCannotFindHost,
                    platform::net::kURLErrorCannotConnectToHost, platform::net::kURLErrorNetworkConnectionLost,
                    platform::net::kURLErrorNotConnectedToInternet, platform::net::kURLErrorBadServerResponse,
                    platform::net::kURLErrorDataLengthExceedsMaximum, platform::net::kURLErrorSecureConnectionFailed}) {
    EXPECT_EQ(KLError::errorWithCode(code)->localizedDescription(), platform::net::urlErrorDescription(code)) << code;
    // Equality alone would also hold if both sides were empty, so the text is required to exist as
    // well.
    EXPECT_FALSE(KLError::errorWithCode(code)->localizedDescription().empty()) << code;
  }
  // The app's own codes keep theirs.
  EXPECT_EQ(KLError::errorWithCode(20010)->localizedDescription(), "User authentication failed!");
}

// A step answered 200 without a body has no answer: the flow stops there.
struct EmptyStep {
  const char* name;
  const char* method;
  const char* route;
  long code;  // 0: no error handed out
  // 0 when the flow stops before the access token, 1 when that step itself gets the empty answer.
  std::size_t accessTokenRequests;
  const char* logLine;  // a line the stop leaves in the log (nullptr: none is given)
};

void PrintTo(const EmptyStep& e, std::ostream* os) { *os << e.name; }

class SignInEmptyAnswerTest : public SignInFixture, public ::testing::WithParamInterface<EmptyStep> {};

TEST_P(SignInEmptyAnswerTest, IsNoAnswerAndSignsNobodyIn) {
  const EmptyStep& e = GetParam();
  sim_.addFault(e.method, e.route, sim::Fault::withStatus(200));
  // Has to exist before the sign-in, since the lines checked below are written while the flow
  // runs.
  platform::testing::LogCapture log;
  ErrorPtr error;
  EXPECT_FALSE(signIn("482915", &error));
  if (e.code == 0) {
    EXPECT_FALSE(error) << error->localizedDescription();
  } else {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), e.code);
    EXPECT_EQ(error->localizedDescription(), "No data available!");
  }
  // The token counts as authorised only on the way to the access token.
  EXPECT_EQ(log.contains("Successfully authorized token."), e.accessTokenRequests > 0);
  if (e.logLine) {
    EXPECT_TRUE(log.contains(e.logLine));
  }
  EXPECT_EQ(requestsTo("OAUTH_ACCESS_TOKEN_PATH"), e.accessTokenRequests);
  // The profile is requested after the access token has been read, so none of the rows gets that
  // far.
  EXPECT_EQ(requestsTo("PROFILES_URL/{profileId}"), 0u);
  EXPECT_FALSE(manager().getCurrentUser());
  EXPECT_FALSE(manager().getAuthPin());
  EXPECT_EQ(countOf(KLEventUserLoggedIn), 0);
}

// An empty authorisation answer is the one row that ends without an error; the other two hand out
// 10009. The access token row is also the one in which the authorisation succeeded, so it expects
// one request and the line about the authorised token.
INSTANTIATE_TEST_SUITE_P(
    Steps, SignInEmptyAnswerTest,
    ::testing::Values(EmptyStep{"RequestToken", "GET", "OAUTH_REQUEST_TOKEN_PATH", 10009, 0,
                                "Error while requesting oauth request token!"},
                      EmptyStep{"Authorisation", "GET", "OAUTH_AUTHORIZE_PATH", 0, 0, nullptr},
                      EmptyStep{"AccessToken", "POST", "OAUTH_ACCESS_TOKEN_PATH", 10009, 1,
                                "Error while fetching access token! Error: No data available!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInTest, ARequestTokenWithoutALifetimeIsNotKept) {
  sim_.addFault("GET", "OAUTH_REQUEST_TOKEN_PATH",
                sim::Fault::withStatus(200, "oauth_token=t1&oauth_token_secret=s1&oauth_callback_confirmed=true",
                                       "text/plain"));
  EXPECT_FALSE(signIn("482915"));  // the middleware never issued t1
  EXPECT_FALSE(KLRestAPIManager::sharedInstance().validOauthTokenResponse());
  ErrorPtr error;
  // The planted fault has been spent on the first sign-in, so this one gets a token the simulator
  // did issue.
  ASSERT_TRUE(signIn("482915", &error)) << (error ? error->localizedDescription() : "");
  // A refused sign-in normally leaves its request token cached for the next attempt. Here the
  // answer named no lifetime, so t1 was used once and dropped, and a second request was needed.
  EXPECT_EQ(requestsTo("OAUTH_REQUEST_TOKEN_PATH"), 2u);
}

}  // namespace
}  // namespace lumidor::testing
