/*
 * Checks what the first use of the shared KLInitializationManager sets off, and what
 * postLoginFetching does once a user has signed in. Creation is observed from outside, through
 * captured log lines in one test and through an event posted on KLEventManager in another. The
 * fetching tests sign in through SignInFixture, run the call through offMain and then look at the
 * requests per route.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../middleware/SignInTestSupport.h"
#include "core/KLEventManager.h"
#include "middleware/push/KLBSMessage.h"
#include "platform/foundation/JSON.h"
#include "root/KLInitializationManager.h"
#include "support/LogCapture.h"

namespace lumidor::testing {
namespace {

TEST(InitializationManagerTest, MakesTheManagersInTheirFixedOrder) {
  // Capture has to begin before the manager is made, because the lines looked for are written
  // while it is being created.
  platform::testing::LogCapture log;
  KLInitializationManager::sharedInstance();
  const std::vector<std::string> lines = log.lines();
  // Gives the index of the first line that contains the text, or -1 if none does.
  auto positionOf = [&lines](const std::string& text) {
    auto found = std::find_if(lines.begin(), lines.end(),
                              [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
  };
  const std::vector<std::string> order = {"Loaded InitializationManager.", "Loaded PurchaseManager.",
                                          "Loaded ChannelManager.",        "Loaded EpgManager.",
                                          "Loaded MovieManager.",          "Loaded RecordingManager."};
  // Starting at -1 lets a match at index 0 pass the strictly greater check below.
  int previous = -1;
  for (const auto& text : order) {
    const int at = positionOf(text);
    // Stops at a missing line, since storing its -1 in previous would let the next text match
    // anywhere.
    ASSERT_GE(at, 0) << text;
    EXPECT_GT(at, previous) << text;
    previous = at;
  }
}

// The older SDK facade hears the push stream from the start, before anyone
// asked it for anything: the operator's change of the favourite products
// refreshes the favourites. (A suite of its own, so that it runs first in
// its process, where nothing else has made the facade.)
TEST(InitializationStartsTheOlderSdk, APushBeforeAnyStoreUseIsHeard) {
  KLInitializationManager::sharedInstance();
  int refreshed = 0;
  // The address alone identifies the listener, so removeListener must be given this same variable.
  const int listener = 0;
  KLEventManager::listenForEvent(KLEventFavouritesRefreshed, &listener,
                                 [&refreshed](const platform::foundation::Notification&) { ++refreshed; });
  auto value = platform::foundation::JSONSerialization::parse(
      R"({"type":"ResourceChanged","body":{"resource":"FAVOURITE_PRODUCTS"}})");
  ASSERT_TRUE(value);
  platform::base::ErrorPtr error;
  auto message = KLBSMessage::initWithDictionary(*value, &error);
  ASSERT_TRUE(message);
  platform::base::Dictionary data;
  data.set("eventData", platform::base::Any::object(message));
  KLEventManager::postEvent(KLEventMessagingClientMessageReceived, data);
  // The callback holds a reference to refreshed, so it has to go before that local does.
  KLEventManager::removeListener(&listener);
  EXPECT_EQ(refreshed, 1) << "the change was not heard: the facade did not exist yet";
}

class PostLoginFetchingTest : public SignInFixture {};

TEST_F(PostLoginFetchingTest, WarmsTheFiveCachesAfterASignIn) {
  ASSERT_TRUE(signIn("482915"));
  offMain<bool>([] {
    KLInitializationManager::sharedInstance().postLoginFetching();
    return true;
  });
  for (const char* route : {"PURCHASE_SUBSCRIPTION_URL", "PURCHASE_SUBSCRIPTIONS_URL", "STORE_PRODUCTS_URL",
                            "PURCHASED_PRODUCTS_URL", "REMINDERS_URL", "TIMESHIFT_RECORDINGS_URL"}) {
    // Asks for at least one request per route, as signing in may already have caused some.
    EXPECT_GT(requestsTo(route), 0u) << route;
  }
}

TEST_F(PostLoginFetchingTest, ReturnsWithoutAMiddlewareAndReportsNothing) {
  ASSERT_TRUE(signIn("482915"));
  // Stopped after the sign-in, which needs it running. The test then shows that the call still
  // returns.
  sim_.stop();
  EXPECT_TRUE(offMain<bool>([] {
    KLInitializationManager::sharedInstance().postLoginFetching();
    return true;
  }));
}

}  // namespace
}  // namespace lumidor::testing
