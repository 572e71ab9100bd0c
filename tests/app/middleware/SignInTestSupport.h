#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "sim/Middleware.h"

#include <nlohmann/json.hpp>
#include "support/OffMain.h"

namespace lumidor::testing {

using platform::testing::offMain;

// The simulated middleware with the app pointed at it, a manual clock (the
// sign-in's pauses advance it) and a record of the events the user manager
// posts. The user manager is made after the address is set, so its store
// key names this simulator.
class SignInFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::base::ManualClock>();
    platform::base::Clock::setCurrent(clock_);
    port_ = sim_.start();
    KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port_), "");
    for (long event : {4L, 5L, 21L, 22L, 23L}) {
      KLEventManager::listenForEvent(event, this, [this, event](const platform::foundation::Notification&) {
        std::lock_guard lock(eventsMutex_);
        events_.push_back(event);
      });
    }
  }

  void TearDown() override {
    KLEventManager::removeListener(this);
    platform::base::Clock::setCurrent(nullptr);
  }

  static KLUserManager& manager() { return KLUserManager::sharedInstance(); }


  bool signIn(const std::string& pin, platform::base::ErrorPtr* error = nullptr) {
    return offMain<bool>([pin, error] { return KLUserManager::sharedInstance().authorizeUserWithPin(pin, error); });
  }

  std::vector<long> events() {
    std::lock_guard lock(eventsMutex_);
    return events_;
  }
  long countOf(long event) {
    auto all = events();
    return std::count(all.begin(), all.end(), event);
  }
  void clearEvents() {
    std::lock_guard lock(eventsMutex_);
    events_.clear();
  }

  size_t requestsTo(const std::string& route) { return sim_.requestsTo(route).size(); }

  std::shared_ptr<platform::base::ManualClock> clock_;
  sim::Middleware sim_;
  int port_ = 0;
  std::mutex eventsMutex_;
  std::vector<long> events_;
};

}  // namespace lumidor::testing
