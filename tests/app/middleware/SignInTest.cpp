#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLPersistentStorage.h"
#include "middleware/KLKeychain.h"
#include "middleware/KLOAuthSignIn.h"
#include "middleware/KLUsersPersistedData.h"
#include "SignInTestSupport.h"

namespace lumidor::testing {
namespace {

using platform::base::ErrorPtr;

class SignInTest : public SignInFixture {};

TEST_F(SignInTest, PinSignInActivatesTheProfileAndPersistsTheServerConfiguration) {
  const double start = clock_->now().timeIntervalSince1970();
  ErrorPtr error;
  ASSERT_TRUE(signIn("482915", &error));
  EXPECT_FALSE(error);

  auto user = manager().getCurrentUser();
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
  auto stored = KLPersistentStorage::getRecordForKey<KLUsersPersistedData>(manager().accessTokenKey());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->activeUserId().intValue(), 1001);
}

struct FailureCase {
  const char* name;
  const char* pin;
  bool jsonPinErrors;
  long code;
  const char* textKey;  // nullptr: the code's own text
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SignInFailureTest : public SignInFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SignInFailureTest, FailsWithTheErrorOfTheAnswerAndLeavesNothingBehind) {
  const FailureCase& c = GetParam();
  if (c.jsonPinErrors) sim_.setPinErrorStyle(sim::Middleware::PinErrorStyle::JsonErrors);
  ErrorPtr error;
  EXPECT_FALSE(signIn(c.pin, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), c.code);
  if (c.textKey) {
    EXPECT_EQ(error->localizedDescription(),
              KLLocalizationManager::sharedInstance().getLocalisationForKey(c.textKey, std::nullopt));
  }
  EXPECT_FALSE(manager().getCurrentUser());
  EXPECT_FALSE(manager().getAuthPin());
  EXPECT_EQ(requestsTo("OAUTH_ACCESS_TOKEN_PATH"), 0u);
  EXPECT_EQ(countOf(KLEventUserLoggedIn), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SignInFailureTest,
    ::testing::Values(FailureCase{"WrongPinPage", "000000", false, 10000, "RAZIV_PIN_VALIDATION_FAILED"},
                      FailureCase{"WrongPinJson", "000000", true, 20009, nullptr},
                      FailureCase{"HouseholdFull", "604418", false, 10000, "RAZIV_DEVICE_LIMIT_REACHED_ERROR"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInTest, ASecondSignInAsksForANewRequestTokenOnceTheFirstWasExchanged) {
  ASSERT_TRUE(signIn("482915"));
  EXPECT_FALSE(KLOAuthSignIn::sharedInstance().validOauthTokenResponse());
  ErrorPtr error;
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
  EXPECT_EQ(requestsTo("OAUTH_REQUEST_TOKEN_PATH"), 1u);
  EXPECT_GE(clock_->now().timeIntervalSince1970() - before, 1.0);
}

TEST_F(SignInTest, AClientErrorAnswerThatIsNotTextIsAFailureNotASignIn) {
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
  EXPECT_EQ(error->code(), 77);
  EXPECT_EQ(error->localizedDescription(), "Forbidden here");
}

}  // namespace
}  // namespace lumidor::testing
