// The channel manager against the simulated middleware: profile 1001 of
// region 1 signed in, a manual clock so cache lifetimes can run out, and
// the keys and push messages the channel tests share.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/middleware/MiddlewareTestSupport.h"
#include "channeldata/KLChannelManager.h"
#include "store/KOLSdk.h"
#include "core/KLCacheManager.h"
#include "core/KLEventManager.h"
#include "middleware/push/KLBSMessage.h"
#include "platform/base/Clock.h"
#include "platform/foundation/JSON.h"
#include "sim/ChannelCatalogue.h"

namespace lumidor::testing {

inline platform::base::Any jsonAny(const std::string& text) {
  return *platform::foundation::JSONSerialization::parse(text);
}

class ChannelDataTest : public MiddlewareTest {
 protected:
  // Channels the store's line-up sells (every catalogue channel but the last ten).
  static constexpr std::size_t kSoldChannels = sim::ChannelCatalogue::kChannelCount - 10;
  static constexpr double kChannelListLifetime = 3600;

  void SetUp() override {
    MiddlewareTest::SetUp();
    platform::base::Clock::setCurrent(clock_);
    signInProfile();
    // Made before any push is posted, so both listen.
    KLChannelManager::sharedInstance();
    KOLSdk::sharedInstance();
  }
  void TearDown() override { platform::base::Clock::setCurrent(nullptr); }

  KLCacheManager& cache() { return KLCacheManager::sharedInstance(); }
  bool hasFresh(const std::string& key, std::string_view type = KLCacheType::CHANNEL_LIST) {
    return !cache().objectForKey(key, type).isNull();
  }

  // Makes another profile of region 1 the active one, with its own token.
  void switchToProfile(long long profileId) {
    auto access = sim_.signIn(profileId);
    auto user = std::make_shared<KLUser>(platform::base::Any(profileId), platform::base::Any(1));
    user->setAccessToken(std::make_shared<KLOAuthToken>(access.key, access.secret));
    KLUserManager::sharedInstance().activateUser(user);
  }

  // A ResourceChanged message for `resource` ("CHANNELS", ...), posted as
  // the push client does.
  static void postResourceChanged(const std::string& resource) {
    auto message = KLBSMessage::initWithDictionary(
        jsonAny(R"({"id":"m1","type":"ResourceChanged","body":{"resource":")" + resource + R"("}})"), nullptr);
    ASSERT_TRUE(message);
    KLEventManager::postEvent(KLEventMessagingClientMessageReceived,
                              platform::base::Dictionary{{"eventData", platform::base::Any::object(message)}});
  }

  static sim::Fault body(int status, const std::string& text) {
    return sim::Fault::withStatus(status, text, "application/json");
  }

  std::shared_ptr<platform::base::ManualClock> clock_ =
      std::make_shared<platform::base::ManualClock>(platform::base::Clock::currentDate());
};

}  // namespace lumidor::testing
