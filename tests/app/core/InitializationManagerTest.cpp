#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../middleware/SignInTestSupport.h"
#include "root/KLInitializationManager.h"
#include "support/LogCapture.h"

namespace lumidor::testing {
namespace {

TEST(InitializationManagerTest, MakesTheManagersInTheirFixedOrder) {
  platform::testing::LogCapture log;
  KLInitializationManager::sharedInstance();
  const std::vector<std::string> lines = log.lines();
  auto positionOf = [&lines](const std::string& text) {
    auto found = std::find_if(lines.begin(), lines.end(),
                              [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
  };
  const std::vector<std::string> order = {"Loaded InitializationManager.", "Loaded PurchaseManager.",
                                          "Loaded ChannelManager.",        "Loaded EpgManager.",
                                          "Loaded MovieManager.",          "Loaded RecordingManager."};
  int previous = -1;
  for (const auto& text : order) {
    const int at = positionOf(text);
    ASSERT_GE(at, 0) << text;
    EXPECT_GT(at, previous) << text;
    previous = at;
  }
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
    EXPECT_GT(requestsTo(route), 0u) << route;
  }
}

TEST_F(PostLoginFetchingTest, ReturnsWithoutAMiddlewareAndReportsNothing) {
  ASSERT_TRUE(signIn("482915"));
  sim_.stop();
  EXPECT_TRUE(offMain<bool>([] {
    KLInitializationManager::sharedInstance().postLoginFetching();
    return true;
  }));
}

}  // namespace
}  // namespace lumidor::testing
