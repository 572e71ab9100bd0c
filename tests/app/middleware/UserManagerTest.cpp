#include "core/KLPersistentStorage.h"
#include "middleware/signin/KLKeychain.h"
#include "middleware/signin/KLUsersPersistedData.h"
#include "SignInTestSupport.h"
#include "platform/net/URLError.h"

namespace lumidor::testing {
namespace {

using platform::base::Any;
using platform::base::ErrorPtr;

class UserManagerTest : public SignInFixture {};

TEST_F(UserManagerTest, SignOutKeepsTheActiveProfileSignedOutAndClosesItsLock) {
  ASSERT_TRUE(signIn("482915"));
  auto user = manager().getCurrentUser();
  manager().setAutoLoginAvailable(true);
  EXPECT_TRUE(manager().shouldActiveUserAutoLogin());
  clearEvents();

  ErrorPtr error;
  EXPECT_TRUE(manager().logoutUserWithError(&error));
  EXPECT_FALSE(error);
  EXPECT_EQ(manager().getCurrentUser(), user);
  EXPECT_FALSE(user->isLoggedIn());
  EXPECT_FALSE(manager().isAutoLoginAvailable());
  EXPECT_FALSE(manager().shouldActiveUserAutoLogin());
  EXPECT_EQ(events(), (std::vector<long>{KLEventParentalControlLocked, KLEventUserLoggedOut}));

  KLPersistentStorage::waitForPendingWrites();
  auto stored = KLPersistentStorage::getRecordForKey<KLUsersPersistedData>(manager().accessTokenKey());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->activeUserId().intValue(), 1001);
  ASSERT_TRUE(stored->getActiveUser());
  EXPECT_FALSE(stored->getActiveUser()->isLoggedIn());
}

TEST_F(UserManagerTest, WithoutAnActiveProfileOperationsFailWith20011) {
  ErrorPtr error;
  EXPECT_FALSE(manager().logoutUserWithError(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20011);
  error.reset();
  EXPECT_FALSE(manager().addUser("Nina", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20011);
  error.reset();
  EXPECT_FALSE(manager().getUserListWithError(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20012);
}

TEST_F(UserManagerTest, RemovingAnotherProfileKeepsTheCurrentOneRemovingTheActiveOneClearsIt) {
  ASSERT_TRUE(signIn("482915"));
  ASSERT_TRUE(signIn("735204"));
  ASSERT_EQ(manager().availableUsers().size(), 2u);
  auto marko = manager().getPersistedUsersData()->getAuthorizedUserById(Any(1001));
  ASSERT_TRUE(marko);
  const std::string markoTokenKey = marko->tokenKey();
  ASSERT_TRUE(KLKeychain::stringForKey(markoTokenKey));

  EXPECT_TRUE(manager().removeUserWithId(Any(1001), nullptr));
  ASSERT_TRUE(manager().getCurrentUser());
  EXPECT_EQ(manager().getCurrentUser()->id().intValue(), 1002);
  EXPECT_FALSE(KLKeychain::stringForKey(markoTokenKey));

  EXPECT_TRUE(manager().removeUserWithId(Any(1002), nullptr));
  EXPECT_FALSE(manager().getCurrentUser());
  EXPECT_TRUE(manager().availableUsers().empty());

  ErrorPtr error;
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
  EXPECT_EQ(manager().availableUsers().size(), 1u);
}

TEST_F(UserManagerTest, TheProfileListIsCachedAndFallsBackByStatus) {
  ASSERT_TRUE(signIn("482915"));
  auto first = offMain<std::optional<std::vector<KLUserPtr>>>([] { return manager().getUserListWithError(nullptr); });
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->empty());
  auto second = offMain<std::optional<std::vector<KLUserPtr>>>([] { return manager().getUserListWithError(nullptr); });
  EXPECT_EQ(requestsTo("PROFILES_URL"), 1u);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->size(), first->size());
}

TEST_F(UserManagerTest, AProfileListAnsweredWithAnErrorStatusGivesAnEmptyListAndItsError) {
  ASSERT_TRUE(signIn("482915"));
  struct Case {
    int status;
    long code;
  };
  for (Case c : {Case{404, 10000}, Case{401, 20012}}) {
    SCOPED_TRACE(c.status);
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
  EXPECT_EQ(manager().getCurrentUser()->id().intValue(), 1002);
  EXPECT_TRUE(offMain<bool>([] { return manager().loginUserById(Any(1001), "1234", nullptr); }));
  EXPECT_EQ(manager().getCurrentUser()->id().intValue(), 1001);
}

// Only the middleware's refusal makes a PIN wrong: a check that got no
// answer (the middleware gone, a server error) says what went wrong.
TEST_F(UserManagerTest, APinThatCouldNotBeCheckedIsNotAWrongPin) {
  ASSERT_TRUE(signIn("482915"));
  ASSERT_TRUE(signIn("735204"));
  struct Case {
    const char* what;
    std::function<void()> fault;
    bool wrongPin;
  };
  const Case cases[] = {
      {"refused", [] {}, true},
      {"server error",
       [this] { sim_.addFault("GET", "VALIDATE_ACCESS_URL", sim::Fault::withStatus(503).everyTime()); }, false},
      {"middleware gone", [this] { sim_.stop(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.fault();
    ErrorPtr checked, login;
    EXPECT_FALSE(offMain<bool>([&checked] {
      return manager().validatePin("9999", KLPinTypeSystem, Any(1001), &checked);
    }));
    EXPECT_FALSE(offMain<bool>([&login] { return manager().loginUserById(Any(1001), "9999", &login); }));
    for (const ErrorPtr& error : {checked, login}) {
      ASSERT_TRUE(error);
      if (c.wrongPin) {
        EXPECT_EQ(error->code(), 20009) << error->localizedDescription();
      } else {
        EXPECT_NE(error->code(), 20009) << error->localizedDescription();
      }
    }
    if (std::string(c.what) == "middleware gone") {
      EXPECT_EQ(login->code(), platform::net::kURLErrorCannotConnectToHost) << login->localizedDescription();
    }
    EXPECT_EQ(manager().getCurrentUser()->id().intValue(), 1002) << "nobody else signed in";
  }
}

}  // namespace
}  // namespace lumidor::testing
