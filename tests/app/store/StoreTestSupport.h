#pragma once
// The older SDK store against the simulated middleware: a signed-in
// profile of the demo region, the store catalogue of the middleware, and
// helpers to wait for completions on the main queue.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/middleware/MiddlewareTestSupport.h"
#include "store/KOLSdk.h"
#include "core/KLCacheManager.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "sim/StoreCatalogue.h"
#include "store/KOLStore.h"
#include "support/OffMain.h"

namespace lumidor::testing {

class StoreTest : public MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    KOLSdk::sharedInstance();
  }
  void TearDown() override { platform::base::Clock::setCurrent(nullptr); }

  std::shared_ptr<KOLStore> newStore() { return KOLSdk::sharedInstance().store(); }
  sim::StoreCatalogue& catalogue() { return sim::storeCatalogue(sim_); }

  // Makes another profile of region 1 the active one, with its own token.
  std::shared_ptr<KLUser> signInAs(long long profileId) {
    auto access = sim_.signIn(profileId);
    auto user = std::make_shared<KLUser>(platform::base::Any(profileId), platform::base::Any(1));
    user->setAccessToken(std::make_shared<KLOAuthToken>(access.key, access.secret));
    KLUserManager::sharedInstance().activateUser(user);
    return user;
  }

  std::shared_ptr<platform::base::ManualClock> manualClock() {
    auto clock = std::make_shared<platform::base::ManualClock>(platform::base::Clock::currentDate());
    platform::base::Clock::setCurrent(clock);
    return clock;
  }

  // Products of either road, or seen through the product interface.
  template <class P>
  static std::vector<std::string> groupIds(const std::vector<std::shared_ptr<P>>& products) {
    std::vector<std::string> ids;
    for (const auto& product : products) ids.push_back(product ? product->purchaseGroupId().value_or("?") : "null");
    return ids;
  }
  template <class P>
  static std::vector<std::string> groupIds(const std::optional<std::vector<std::shared_ptr<P>>>& products) {
    return products ? groupIds(*products) : std::vector<std::string>{"<nothing>"};
  }

  static std::string describe(const ErrorPtr& error) { return error ? error->localizedDescription() : "no error"; }

  // Runs the main run loop until `done` holds.
  static void waitFor(const std::function<bool()>& done) {
    EXPECT_TRUE(platform::dispatch::runMainUntil(done, 120.0)) << "the completion never came";
  }

  template <class T>
  static T offMain(std::function<T()> work) {
    return platform::testing::offMain<T>(std::move(work));
  }
};

}  // namespace lumidor::testing
