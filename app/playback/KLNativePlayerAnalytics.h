#pragma once
#include <memory>
#include <string>

#include "platform/base/Any.h"

namespace platform::media {
class Player;
}

namespace lumidor {

// Attaches the QoE analytics client to the native player for one asset,
// described by the analytics data the player manager builds, and detaches it.
class KLNativePlayerAnalytics {
 public:
  // The customer id the client is registered with.
  static constexpr const char* kCustomerId = "100524713";

  static void integrateAnalyticsTo(const std::shared_ptr<platform::media::Player>& player, const std::string& url,
                                   const platform::base::Dictionary& data);
  static void cleanAnalytics();
};

}  // namespace lumidor
