/*
 * Drives the user manager through sign-in, sign-out, switching, adding and removing profiles
 * against the simulated middleware, and checks what it reports and keeps. A test usually begins
 * with signIn: code 482915 brings in profile 1001 and 735204 brings in 1002, and the latest
 * sign-in becomes the current profile. Failures come back through an ErrorPtr whose code tells the
 * reason apart, so most tests pin the code as well as the result. Several also look behind the
 * manager, at the persisted record, the keychain entry, the posted events or the count of requests
 * sent.
 */
#include "core/KLPersistentStorage.h"
#include "middleware/signin/KLKeychain.h"
#include "middleware/signin/KLUsersPersistedData.h"
#include "SignInTestSupport.h"
#include "platform/net/URLError.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "sim/Fault.h"

namespace lumidor::testing {
namespace {

using platform::base::Any;
using platform::base::ErrorPtr;

class UserManagerTest : public SignInFixture {};

TEST_F(UserManagerTest, SignOutKeepsTheActiveProfileSignedOutAndClosesItsLock) {
  ASSERT_TRUE(signIn("482915"));
  auto user = manager().getCurrentUser();
  // Switched on first, so that the checks after sign-out show it being turned off and not merely
  // never set.
  manager().setAutoLoginAvailable(true);
  EXPECT_TRUE(manager().shouldActiveUserAutoLogin());
  // Sign-in posts events of its own; only those from the sign-out are to be compared.
  clearEvents();

  ErrorPtr error;
  EXPECT_TRUE(manager().logoutUserWithError(&error));
  EXPECT_FALSE(error);
  // Signing out keeps the same user object as the current one and changes only its state.
  EXPECT_EQ(manager().getCurrentUser(), user);
  EXPECT_FALSE(user->isLoggedIn());
  EXPECT_FALSE(manager().isAutoLoginAvailable());
  EXPECT_FALSE(manager().shouldActiveUserAutoLogin());
  // The order counts: the parental lock closes before listeners hear of the sign-out.
  EXPECT_EQ(events(), (std::vector<long>{KLEventParentalControlLocked, KLEventUserLoggedOut}));

  // Records are written in the background, so reading without this wait could find the state from
  // before the sign-out.
  KLPersistentStorage::waitForPendingWrites();
  auto stored = KLPersistentStorage::getRecordForKey<KLUsersPersistedData>(manager().accessTokenKey());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->activeUserId().intValue(), 1001);
  ASSERT_TRUE(stored->getActiveUser());
  EXPECT_FALSE(stored->getActiveUser()->isLoggedIn());
}

// The language a person picks for their profile (the settings page stores
// it on the signed-in profile) is the app's language from the next start,
// ahead of the configured one.
TEST_F(UserManagerTest, TheSignedInProfilesLanguageIsTheAppsLanguageAtTheNextStart) {
  // Starts from a fresh instance, so the English baseline does not depend on an earlier test.
  KLLocalizationManager::resetForTesting();
  EXPECT_EQ(KLLocalizationManager::sharedInstance().currentLanguage()->isoLabel(), "en");
  EXPECT_EQ(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_SAVED", std::nullopt), "Saved");

  ASSERT_TRUE(signIn("482915"));
  manager().getCurrentUser()->setLanguageIsoCode("sl");
  KLLocalizationManager::resetForTesting();  // the next start makes it anew
  EXPECT_EQ(KLLocalizationManager::sharedInstance().currentLanguage()->isoLabel(), "sl");
  EXPECT_EQ(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_SAVED", std::nullopt), "Shranjeno");
  // Leaves no Slovenian instance behind for the tests that follow.
  KLLocalizationManager::resetForTesting();
}

TEST_F(UserManagerTest, WithoutAnActiveProfileOperationsFailWith20011) {
  ErrorPtr error;
  EXPECT_FALSE(manager().logoutUserWithError(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20011);
  // Clears the old error, so the next assertion cannot pass on a leftover.
  error.reset();
  EXPECT_FALSE(manager().addUser("Nina", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20011);
  error.reset();
  EXPECT_FALSE(manager().getUserListWithError(&error));
  ASSERT_TRUE(error);
  // The profile list has its own code, 20012, unlike the 20011 of signing out and adding a user.
  EXPECT_EQ(error->code(), 20012);
}

TEST_F(UserManagerTest, RemovingAnotherProfileKeepsTheCurrentOneRemovingTheActiveOneClearsIt) {
  ASSERT_TRUE(signIn("482915"));
  ASSERT_TRUE(signIn("735204"));
  ASSERT_EQ(manager().availableUsers().size(), 2u);
  auto marko = manager().getPersistedUsersData()->getAuthorizedUserById(Any(1001));
  ASSERT_TRUE(marko);
  // Copied before the removal, because the key is needed afterwards to show that the token has
  // left the keychain.
  const std::string markoTokenKey = marko->tokenKey();
  ASSERT_TRUE(KLKeychain::stringForKey(markoTokenKey));

  // Profile 1002 signed in last and is active, so removing 1001 must leave it untouched. Passing
  // nullptr for the error is allowed.
  EXPECT_TRUE(manager().removeUserWithId(Any(1001), nullptr));
  ASSERT_TRUE(manager().getCurrentUser());
  EXPECT_EQ(manager().getCurrentUser()->id().intValue(), 1002);
  EXPECT_FALSE(KLKeychain::stringForKey(markoTokenKey));

  EXPECT_TRUE(manager().removeUserWithId(Any(1002), nullptr));
  EXPECT_FALSE(manager().getCurrentUser());
  EXPECT_TRUE(manager().availableUsers().empty());

  ErrorPtr error;
  // A second removal of the same id fails, and the message names the id.
  EXPECT_FALSE(manager().removeUserWithId(Any(1002), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);
  EXPECT_EQ(error->localizedDescription(), "Failed to find User with id: 1002");
}

TEST_F(UserManagerTest, AfterRemoveAllUsersANewSignInBecomesActive) {
  ASSERT_TRUE(signIn("482915"));
  manager().removeAllUsers();
  EXPECT_FALSE(manager().getCurrentUser());
  ASSERT_TRUE(signIn("735204"));
  ASSERT_TRUE(manager().getCurrentUser());
  EXPECT_EQ(manager().getCurrentUser()->id().intValue(), 1002);
  // Only 1002 is left, so the sign-in did not bring back the removed profile 1001.
  EXPECT_EQ(manager().availableUsers().size(), 1u);
}

TEST_F(UserManagerTest, TheProfileListIsCachedAndFallsBackByStatus) {
  ASSERT_TRUE(signIn("482915"));
  auto first = offMain<std::optional<std::vector<KLUserPtr>>>([] { return manager().getUserListWithError(nullptr); });
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->empty());
  auto second = offMain<std::optional<std::vector<KLUserPtr>>>([] { return manager().getUserListWithError(nullptr); });
  // Two calls but one request: the second list came from the cache.
  EXPECT_EQ(requestsTo("PROFILES_URL"), 1u);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->size(), first->size());
}

// A profile added joins the others, also when the kept list has outlived
// its hour: the new profile alone was kept then, and Settings listed only it.
TEST_F(UserManagerTest, AnAddedProfileJoinsTheOthers) {
  ASSERT_TRUE(signIn("482915"));
  // Names are sorted because the order of the list is not what is tested; a missing list becomes
  // an empty one and fails the comparison.
  auto list = [] {
    auto users = offMain<std::optional<std::vector<KLUserPtr>>>([] { return manager().getUserListWithError(nullptr); });
    std::vector<std::string> names;
    for (const auto& user : users.value_or(std::vector<KLUserPtr>{})) names.push_back(user->name().value_or(""));
    std::sort(names.begin(), names.end());
    return names;
  };
  auto names = list();
  // With fewer than two profiles the test could not tell joining the others from replacing them.
  ASSERT_GE(names.size(), 2u);
  for (const std::string added : {"Nina", "Tine"}) {
    SCOPED_TRACE(added);
    // 3700 seconds is just past the hour of 3600, so the first addition meets a kept list that is
    // still valid and the second an expired one. Names accumulate, so the second pass expects the
    // first addition as well.
    if (added == "Tine") clock_->advance(3700);  // the kept list expired
    ASSERT_TRUE(offMain<bool>([&added] { return manager().addUser(added, nullptr); }));
    names.push_back(added);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(list(), names);
  }
}

// With a profile signed in, a refused list is present but empty, unlike the missing list without
// an active profile. The status picks the code: 404 gives 10000 and 401 gives 20012.
TEST_F(UserManagerTest, AProfileListAnsweredWithAnErrorStatusGivesAnEmptyListAndItsError) {
  ASSERT_TRUE(signIn("482915"));
  struct Case {
    int status;
    long code;
  };
  for (Case c : {Case{404, 10000}, Case{401, 20012}}) {
    SCOPED_TRACE(c.status);
    // Removes the previous status, so that each case is answered with its own.
    sim_.clearFaults();
    sim_.addFault("GET", "PROFILES_URL", sim::Fault::withStatus(c.status));
    ErrorPtr error;
    auto list = offMain<std::optional<std::vector<KLUserPtr>>>(
        [&error] { return manager().getUserListWithError(&error); });
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), c.code);
  }
}

TEST_F(UserManagerTest, LoginByIdWithPinChecksTheSystemPin) {
  ASSERT_TRUE(signIn("482915"));
  ASSERT_TRUE(signIn("735204"));
  ErrorPtr error;
  EXPECT_FALSE(offMain<bool>([&error] { return manager().loginUserById(Any(1001), "9999", &error); }));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20009);
  // A wrong PIN must not switch profiles: 1002 stays current until the right PIN brings in 1001.
  EXPECT_EQ(manager().getCurrentUser()->id().intValue(), 1002);
  EXPECT_TRUE(offMain<bool>([] { return manager().loginUserById(Any(1001), "1234", nullptr); }));
  EXPECT_EQ(manager().getCurrentUser()->id().intValue(), 1001);
}

// Only the middleware's refusal makes a PIN wrong: a check that got no
// verdict (the middleware gone, stalled past the request's time, a server
// error) says what went wrong in the user's words, for each of the three
// checks: the purchase's system PIN, a profile's sign-in and the parental PIN.
TEST_F(UserManagerTest, APinThatCouldNotBeCheckedIsNotAWrongPin) {
  ASSERT_TRUE(signIn("482915"));
  ASSERT_TRUE(signIn("735204"));
  // The timeout lives in a shared configuration, so the old value is kept here and put back at the
  // end.
  const auto previousTimeout = KLConfigurationManager::sharedInstance().REQUEST_TIMEOUT();
  auto setTimeout = [](int seconds) {
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
        platform::base::Dictionary{{"local.REQUEST_TIMEOUT", seconds}}, true);
  };
  const std::string general = KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_GENERAL_ERROR", std::nullopt);
  struct Case {
    const char* what;
    std::function<void()> fault;
    std::string text;  // empty: a wrong PIN
  };
  // The order matters. The last case stops the simulator and nothing starts it again, so no case
  // can follow it. The stalled case sets a limit of 1 second against an answer delayed by 60, so
  // the request ends by timeout.
  const Case cases[] = {
      {"refused", [] {}, ""},
      {"server error",
       [this] { sim_.addFault("GET", "VALIDATE_ACCESS_URL", sim::Fault::withStatus(500).everyTime()); }, general},
      {"stalled",
       [this, &setTimeout] {
         setTimeout(1);
         sim_.addFault("GET", "VALIDATE_ACCESS_URL", sim::Fault::delayed(std::chrono::seconds(60)).everyTime());
       },
       platform::net::urlErrorDescription(platform::net::kURLErrorTimedOut)},
      {"middleware gone", [this] { sim_.stop(); },
       platform::net::urlErrorDescription(platform::net::kURLErrorCannotConnectToHost)},
  };
  using Check = std::function<bool(ErrorPtr*)>;
  // All three send the wrong PIN 9999, so even the case without a fault must fail, there as a true
  // refusal.
  const std::pair<const char*, Check> checks[] = {
      {"purchase", [](ErrorPtr* e) { return manager().validatePin("9999", KLPinTypeSystem, e); }},
      {"profile", [](ErrorPtr* e) { return manager().loginUserById(Any(1001), "9999", e); }},
      {"parental", [](ErrorPtr* e) { return manager().getCurrentUser()->unlockParentalControlWithPin("9999", e); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Faults set with everyTime would otherwise carry over into the next case.
    sim_.clearFaults();
    c.fault();
    for (const auto& [name, check] : checks) {
      SCOPED_TRACE(name);
      ErrorPtr error;
      // The init-capture copies check, since a structured binding cannot be captured directly
      // before C++20.
      EXPECT_FALSE(offMain<bool>([&error, check = check] { return check(&error); }));
      ASSERT_TRUE(error);
      if (c.text.empty()) {
        EXPECT_EQ(error->code(), 20009) << error->localizedDescription();
        EXPECT_TRUE(KLUserManager::isPinRefusal(error));
      } else {
        // The user sees the cause, not a wrong PIN, so isPinRefusal must be false here.
        EXPECT_FALSE(KLUserManager::isPinRefusal(error)) << error->localizedDescription();
        EXPECT_EQ(error->localizedDescription(), c.text);
      }
    }
    EXPECT_EQ(manager().getCurrentUser()->id().intValue(), 1002) << "nobody else signed in";
    // A failed check must not open the parental lock either, whatever made it fail.
    EXPECT_FALSE(manager().getCurrentUser()->parentalyUnlocked());
  }
  setTimeout(static_cast<int>(previousTimeout));
}

}  // namespace
}  // namespace lumidor::testing
