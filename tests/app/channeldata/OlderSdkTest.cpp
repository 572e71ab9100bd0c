// The older SDK facade and the store's subscription filter of channels.
#include <gtest/gtest.h>

#include <string>

#include "app/channeldata/ChannelTestSupport.h"
#include "core/KLCacheManager.h"
#include "middleware/records/KLChannelInfo.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/KOLStore.h"

namespace lumidor {
namespace {

using platform::base::Any;

class OlderSdkTest : public testing::ChannelDataTest {
 protected:
  static KOLStore::ChannelInfoMap channels(std::initializer_list<std::int64_t> ids) {
    KOLStore::ChannelInfoMap map;
    for (auto id : ids) {
      auto info = std::make_shared<KLChannelInfo>();
      info->setId(Any(id));
      map.emplace(id, info);
    }
    return map;
  }
  static std::vector<std::int64_t> keysOf(const KOLStore::ChannelInfoMap& map) {
    std::vector<std::int64_t> keys;
    for (const auto& [id, info] : map) keys.push_back(id);
    return keys;
  }
};

TEST_F(OlderSdkTest, EachStoreIsANewStoreOverANewRequestManager) {
  auto a = KOLSdk::sharedInstance().store();
  auto b = KOLSdk::sharedInstance().store();
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(a, b);
  EXPECT_NE(a->restApiManager(), b->restApiManager());
  EXPECT_NE(a->restApiManager().get(), &KLRestAPIManager::sharedInstance());
}

TEST_F(OlderSdkTest, ChannelsOfAvailableSubscriptions) {
  const long long outside = sim::ChannelCatalogue::kFirstChannelId + sim::ChannelCatalogue::kChannelCount - 1;
  auto store = KOLSdk::sharedInstance().store();
  bool complete = false;
  // 101: the line-up of the held basic subscription; 7: a live product of the
  // public sport subscription, not held; the last channel: sold by nothing.
  const auto kept = store->channelsInAvailableSubscriptions(channels({7, 101, outside}), &complete);
  EXPECT_TRUE(complete);
  EXPECT_EQ(keysOf(kept), (std::vector<std::int64_t>{7, 101}));

  // Without the live products nothing is kept, and the answer says it is not complete.
  sim_.addFault("GET", "STORE_PRODUCTS_URL", sim::Fault::withStatus(500));
  EXPECT_TRUE(store->channelsInAvailableSubscriptions(channels({7, 101}), &complete).empty());
  EXPECT_FALSE(complete);
  // Without the region's subscriptions neither the held nor the public
  // ones are known: nothing is kept, and the answer says it is not complete.
  KLCacheManager::sharedInstance().clearCache();
  sim_.addFault("GET", "PURCHASE_SUBSCRIPTIONS_URL", sim::Fault::withStatus(503).everyTime());
  EXPECT_TRUE(store->channelsInAvailableSubscriptions(channels({7, 101}), &complete).empty());
  EXPECT_FALSE(complete);
}

TEST_F(OlderSdkTest, ACategoriesChangeDropsTheUserChannelsOfTheActiveProfile) {
  auto& cache = KLCacheManager::sharedInstance();
  for (const char* key : {"USER-1-1001", "USER-1-1002"}) cache.setObject(Any("settings"), key, KLCacheType::CHANNEL_LIST);
  postResourceChanged("CHANNELS");  // left to the channel manager
  KOLSdk::sharedInstance().onEventReceived(platform::foundation::Notification{});  // no message: ignored
  cache.setObject(Any("settings"), "USER-1-1001", KLCacheType::CHANNEL_LIST);
  postResourceChanged("CHANNEL_CATEGORIES");
  EXPECT_TRUE(cache.objectForKey("USER-1-1001", KLCacheType::CHANNEL_LIST).isNull());
  EXPECT_FALSE(cache.objectForKey("USER-1-1002", KLCacheType::CHANNEL_LIST).isNull());
}

}  // namespace
}  // namespace lumidor
