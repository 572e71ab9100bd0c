/*
 * Drives the parental lock of a signed-in profile against the simulated middleware: opening by
 * PIN, closing by timer, and the errors of PIN checks and of saving hidden channels. A case
 * unlocks through `unlock`, then moves the fixture's clock with `advanceMinutes`, so no real time
 * passes. Expectations read the lock state and the count of recorded events together, because a
 * closing can be reported again on a lock that is already closed.
 */
#include <functional>
#include "core/KLConfigurationManager.h"
#include "SignInTestSupport.h"

namespace lumidor::testing {
namespace {

using platform::base::Any;
using platform::base::ErrorPtr;

class ParentalLockTest : public SignInFixture {
 protected:
  void SetUp() override {
    SignInFixture::SetUp();
    ASSERT_TRUE(signIn("482915"));
    // The server configuration of the simulator opens the lock for 15 minutes.
    ASSERT_EQ(KLConfigurationManager::sharedInstance().PARENTAL_UNLOCK_DURATION(), 15);
    // Drops whatever signing in recorded, so a case can compare the whole event list.
    clearEvents();
  }

  bool unlock(const std::string& pin) {
    auto user = manager().getCurrentUser();
    return offMain<bool>([user, pin] { return user->unlockParentalControlWithPin(pin); });
  }

  // The clock counts seconds, so 14.5 minutes advance it by 870. Draining the main queue lets
  // closings that came due run before the caller checks.
  void advanceMinutes(double minutes) {
    clock_->advance(minutes * 60.0);
    platform::dispatch::drainMain();
  }
};

// The unlocks at minutes 0 and 1 give deadlines at 15 and 16. The checks fall at 15.5, still open,
// and at 16.5, closed with one event.
TEST_F(ParentalLockTest, ASecondUnlockExtendsTheOpenTimeAndTheLockClosesOnce) {
  auto user = manager().getCurrentUser();
  ASSERT_TRUE(user->isParentalyLocked());
  ASSERT_TRUE(unlock("4321"));
  EXPECT_FALSE(user->isParentalyLocked());
  EXPECT_EQ(events(), std::vector<long>{KLEventParentalControlUnLocked});

  advanceMinutes(1);
  ASSERT_TRUE(unlock("4321"));
  // The first unlock's deadline passes: the lock stays open.
  advanceMinutes(14.5);
  EXPECT_FALSE(user->isParentalyLocked());
  EXPECT_EQ(countOf(KLEventParentalControlLocked), 0);

  advanceMinutes(1);
  EXPECT_TRUE(user->isParentalyLocked());
  EXPECT_EQ(countOf(KLEventParentalControlLocked), 1);
  advanceMinutes(30);
  EXPECT_EQ(countOf(KLEventParentalControlLocked), 1);
}

// A closing once scheduled is never cancelled: after the lock was closed by
// hand or by a sign-out, the timer still closes it once more at its time.
TEST_F(ParentalLockTest, ALockClosedEarlyIsClosedOnceMoreWhenItsTimeComes) {
  const struct {
    const char* name;
    std::function<void()> closeEarly;
  } cases[] = {
      {"locked by hand", [] { KLUserManager::sharedInstance().resetParentalLock(); }},
      {"signed out", [] { ASSERT_TRUE(offMain<bool>([] { return KLUserManager::sharedInstance().logoutUserWithError(nullptr); })); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!manager().getCurrentUser()->isLoggedIn()) {
      ASSERT_TRUE(signIn("482915"));
    }
    // Held across the early closing, so the lock can still be read after a sign-out.
    auto user = manager().getCurrentUser();
    ASSERT_TRUE(unlock("4321"));
    clearEvents();
    advanceMinutes(5);
    c.closeEarly();
    EXPECT_TRUE(user->isParentalyLocked());
    EXPECT_EQ(countOf(KLEventParentalControlLocked), 1);
    // Minute 14 of the unlock: only the early closing has been reported. The next step reaches
    // minute 16, past the deadline, so no timer is left over for the next row.
    advanceMinutes(9);
    EXPECT_EQ(countOf(KLEventParentalControlLocked), 1);
    advanceMinutes(2);  // the unlock's 15 minutes are out
    EXPECT_TRUE(user->isParentalyLocked());
    EXPECT_EQ(countOf(KLEventParentalControlLocked), 2);
  }
}

TEST_F(ParentalLockTest, AWrongParentalPinChangesNothing) {
  auto user = manager().getCurrentUser();
  EXPECT_FALSE(unlock("1111"));
  EXPECT_TRUE(user->isParentalyLocked());
  EXPECT_TRUE(events().empty());
  // Longer than the 15 minutes of an unlock, so a closing scheduled by the refused PIN would show.
  advanceMinutes(20);
  EXPECT_TRUE(events().empty());
}

TEST_F(ParentalLockTest, TheTimerClosesTheLockOfTheProfileItWasOpenedFor) {
  auto marko = manager().getCurrentUser();
  ASSERT_TRUE(unlock("4321"));
  // Another profile becomes current while the first one's timer is still pending.
  ASSERT_TRUE(signIn("735204"));
  advanceMinutes(16);
  EXPECT_TRUE(marko->isParentalyLocked());
  EXPECT_EQ(countOf(KLEventParentalControlLocked), 1);
}

TEST_F(ParentalLockTest, PinChecksFailWithoutARequestWhereTheyCannotSucceed) {
  // Forgets the requests of the sign-in, so the final check covers the PIN calls alone.
  sim_.clearRequests();
  ErrorPtr error;
  // A profile of the subscriber that is not signed in on this device.
  EXPECT_FALSE(manager().validatePin("1234", KLPinTypeSystem, Any(1002), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20013);

  const long minimum = KLConfigurationManager::sharedInstance().MIN_PIN_SIZE();
  const long maximum = KLConfigurationManager::sharedInstance().MAX_PIN_SIZE();
  // One digit too few and one too many: limits of 4 and 6 would give 777 and 7777777.
  for (std::string pin : {std::string(minimum - 1, '7'), std::string(maximum + 1, '7')}) {
    SCOPED_TRACE(pin);
    error.reset();
    EXPECT_FALSE(manager().setPin(pin, KLPinTypeParental, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 20014);
  }
  EXPECT_TRUE(sim_.requests().empty());
}

TEST_F(ParentalLockTest, ValidationAsksTheMiddlewareWithTheProfilesToken) {
  ErrorPtr error;
  EXPECT_TRUE(offMain<bool>([] { return manager().validatePin("1234", KLPinTypeSystem, nullptr); }));
  // The parental PIN that opens the lock elsewhere is refused as a system PIN.
  EXPECT_FALSE(offMain<bool>([&error] { return manager().validatePin("4321", KLPinTypeSystem, &error); }));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20009);
}

TEST_F(ParentalLockTest, SavingHiddenChannelsReportsAFailure) {
  // The middleware is down for this list.
  sim_.addFault("POST", "USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}", sim::Fault::withStatus(503));
  ErrorPtr error;
  platform::base::Array channels{Any(11), Any(12)};
  EXPECT_FALSE(offMain<bool>(
      [&error, channels] { return manager().saveParentalHiddenChannels(channels, Any(1001), &error); }));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);
  // Exactly one request: the save did reach the middleware and was not repeated after the 503.
  EXPECT_EQ(requestsTo("USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}"), 1u);
}

}  // namespace
}  // namespace lumidor::testing
